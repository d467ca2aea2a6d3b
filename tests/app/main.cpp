// Runs the main-window tests inside one QApplication.
#include <QApplication>

#include "SilentServerChild.h"
#include "Sound.h"

#include <gtest/gtest.h>

#include "PrivateHome.h"

int main(int argc, char** argv) {
  // These tests never need a display or a sound device, whoever runs them.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The tests run from a folder of their own: they name the build's sound module.
  VexaSetSoundModule(QStringLiteral(VEXA_SOUND_MODULE_PATH));
  if (qEnvironmentVariableIsSet(kSilentServerGameVar)) return RunSilentServerGame();
  ::testing::InitGoogleTest(&argc, argv);
  TPrivateHomePerTest::Install();
  return RUN_ALL_TESTS();
}

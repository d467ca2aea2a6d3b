// One QCoreApplication for all tests: the players need an event loop.
#include "AudioSettings.h"
#include "MixSettingsChild.h"
#include "NoAudioChild.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // As in the program: the sound's settings before the application object and any thread.
  vexa_audio::UseOwnMixSettings();
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kNoAudioChildVar)) return RunNoAudioChild();
  if (qEnvironmentVariableIsSet(kSilentServerChildVar)) return RunSilentServerChild();
  if (qEnvironmentVariableIsSet(kLateOutputChildVar)) return RunLateOutputChild();
  if (qEnvironmentVariableIsSet(kMixChildVar)) return RunMixChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// One QCoreApplication for all tests: the players need an event loop.
#include "NoAudioChild.h"
#include "Sound.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The build's module, unless a child is to try another (a missing one, one that is no module).
  VexaSetSoundModule(qEnvironmentVariableIsSet(kSoundModuleVar) ? qEnvironmentVariable(kSoundModuleVar)
                                                                : QStringLiteral(VEXA_SOUND_MODULE_PATH));
  if (qEnvironmentVariableIsSet(kNoAudioChildVar)) return RunNoAudioChild();
  if (qEnvironmentVariableIsSet(kSilentServerChildVar)) return RunSilentServerChild();
  if (qEnvironmentVariableIsSet(kLateOutputChildVar)) return RunLateOutputChild();
  if (qEnvironmentVariableIsSet(kServerComesBackChildVar)) return RunServerComesBackChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// One QCoreApplication for all tests: the players need an event loop.
#include "NoAudioChild.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kNoAudioChildVar)) return RunNoAudioChild();
  if (qEnvironmentVariableIsSet(kSilentServerChildVar)) return RunSilentServerChild();
  if (qEnvironmentVariableIsSet(kLateOutputChildVar)) return RunLateOutputChild();
  if (qEnvironmentVariableIsSet(kServerComesBackChildVar)) return RunServerComesBackChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

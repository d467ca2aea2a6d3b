// Runs the window-manager suite inside one QApplication on the X server named by DISPLAY.
#include <QApplication>

#include <gtest/gtest.h>

#include "PrivateHome.h"

#include "Program.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  TVexaProgram::SetUpApplication();
  ::testing::InitGoogleTest(&argc, argv);
  TPrivateHomePerTest::Install();
  return RUN_ALL_TESTS();
}

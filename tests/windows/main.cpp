// Runs the side-window tests inside one QApplication.
#include <QApplication>

#include <gtest/gtest.h>

#include "NewsView.h"

int main(int argc, char** argv) {
  // These tests never need a display, whoever runs them.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The news program as built, wherever the tests run from.
  NewsView::setDefaultProgram(QStringLiteral(VEXA_NEWS_PROGRAM_PATH));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

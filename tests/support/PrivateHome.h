// Every test starts as on a player's first run: the program's config and data locations point
// into a fresh folder of the test's own, so that no choice or record kept by one test (or by the
// developer's own games) reaches another.
#pragma once

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

class TPrivateHome {
 public:
  TPrivateHome() {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
#ifdef _WIN32
    // Windows' locations come from the profile, not the environment: Qt's test locations (a
    // qttest folder of their own, never the player's), emptied for each test.
    QStandardPaths::setTestModeEnabled(true);
    Empty();
#endif
  }
#ifdef _WIN32
  ~TPrivateHome() { Empty(); }
#endif
  TPrivateHome(const TPrivateHome&) = delete;
  TPrivateHome& operator=(const TPrivateHome&) = delete;
  QString Path() const { return dir_.path(); }

 private:
#ifdef _WIN32
  static void Empty() {
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation})
      QDir(QStandardPaths::writableLocation(location)).removeRecursively();
  }
#endif
  QTemporaryDir dir_;
};

// Gives each test of a binary a private home of its own.
class TPrivateHomePerTest final : public ::testing::EmptyTestEventListener {
 public:
  static void Install() { ::testing::UnitTest::GetInstance()->listeners().Append(new TPrivateHomePerTest); }

 private:
  void OnTestStart(const ::testing::TestInfo&) override { home_ = std::make_unique<TPrivateHome>(); }
  void OnTestEnd(const ::testing::TestInfo&) override { home_.reset(); }
  std::unique_ptr<TPrivateHome> home_;
};

// Opening with the desktop: a real opener process found on PATH; only what it answers soon is
// taken as its verdict.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "DesktopOpener.h"

namespace {

struct OpenerCase {
  const char* name;
  const char* script;  // the opener on PATH; it touches "ended" in its folder as it leaves
  bool reported;
};

class OpenerVerdict : public ::testing::TestWithParam<OpenerCase> {};

}  // namespace

TEST_P(OpenerVerdict, FailuresCountOnlyWithinTheVerdictWindow) {
  const OpenerCase& param = GetParam();
  QTemporaryDir bin;
  QFile script(bin.filePath(QStringLiteral("xdg-open")));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QByteArray("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n") + param.script);
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", bin.path().toLocal8Bit() + ":/usr/bin:/bin");

  TDesktopOpener opener;
  opener.verdictWindowMs = 1000;
  QSignalSpy failed(&opener, &TDesktopOpener::failed);
  opener.Open(QUrl(QStringLiteral("https://example.org/")));
  qputenv("PATH", oldPath);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(bin.filePath(QStringLiteral("ended"))); }, 5000));
  QTest::qWait(200);  // its exit reaches the program
  EXPECT_EQ(failed.count(), param.reported ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Opener, OpenerVerdict,
                         ::testing::Values(OpenerCase{"Opens", "touch ended\nexit 0\n", false},
                                           OpenerCase{"FailsAtOnce", "touch ended\nexit 3\n", true},
                                           // An opener that waits for the browser and then fails: long forgotten.
                                           OpenerCase{"FailsLate", "sleep 1.5\ntouch ended\nexit 3\n", false},
                                           OpenerCase{"CrashesLate", "sleep 1.5\ntouch ended\nkill -9 $$\n", false}),
                         [](const auto& test) { return std::string(test.param.name); });

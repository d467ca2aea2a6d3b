// Opening with the desktop: a real opener process found on PATH; only what it answers soon is
// taken as its verdict.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "DesktopOpener.h"

// The desktop's opener is a program on PATH on Linux; Windows' is the shell's own call
// (PlayerPlaces.TheOpenerRefusesWhatItCannotOpen).
#ifndef _WIN32
namespace {

struct OpenerCase {
  const char* name;
  const char* script;  // how the opener on PATH ends
  bool late;           // it ends only once the test says so, after the verdict window
  bool reported;
};

class OpenerVerdict : public ::testing::TestWithParam<OpenerCase> {};

}  // namespace

TEST_P(OpenerVerdict, FailuresCountOnlyWithinTheVerdictWindow) {
  const OpenerCase& param = GetParam();
  QTemporaryDir bin;
  QFile script(bin.filePath(QStringLiteral("xdg-open")));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QByteArray("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n") +
               (param.late ? "while [ ! -e go ]; do sleep 0.05; done\n" : "") + param.script);
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", bin.path().toLocal8Bit() + ":/usr/bin:/bin");

  // Long enough for a shell to start and answer on a busy machine; a late opener is held until
  // the window has passed for certain, whatever the machine's speed.
  TDesktopOpener opener;
  opener.verdictWindowMs = 2000;
  QSignalSpy failed(&opener, &TDesktopOpener::failed);
  opener.Open(QUrl(QStringLiteral("https://example.org/")));
  qputenv("PATH", oldPath);
  if (param.late) {
    QTest::qWait(opener.verdictWindowMs + 100);
    QFile go(bin.filePath(QStringLiteral("go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
  }
  // The opener's process is gone once its end has been judged.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opener.findChildren<QProcess*>().isEmpty(); }, 20000));
  EXPECT_EQ(failed.count(), param.reported ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Opener, OpenerVerdict,
                         ::testing::Values(OpenerCase{"Opens", "exit 0\n", false, false},
                                           OpenerCase{"FailsAtOnce", "exit 3\n", false, true},
                                           // An opener that waits for the browser and then fails: long forgotten.
                                           OpenerCase{"FailsLate", "exit 3\n", true, false},
                                           OpenerCase{"CrashesLate", "kill -9 $$\n", true, false}),
                         [](const auto& test) { return std::string(test.param.name); });
#endif

// The program's own mixing periods: written and used unless the player chose OpenAL Soft's
// periods, and the file gone once the output has read it; checked in child copies of the test
// program (OpenAL Soft reads its configuration once per process) against the real sound server.
#include "AudioSettings.h"
#include "MixSettingsChild.h"
#include "Sound.h"
#include "SoundFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soundtest;

namespace {

// What a child saw once its output was open.
struct ChildReport {
  QString conf;         // ALSOFT_CONF
  QByteArray confText;  // that file's text before the output opened
  bool kept = true;     // that file still there once the output was open
  int frequency = 0;
  int refresh = 0;  // mixing periods a second
};

ChildReport RunChild(const QProcessEnvironment& env) {
  QProcess child;
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  ChildReport report;
  if (!child.waitForFinished(30000) || child.exitCode() != 0) {
    ADD_FAILURE() << "the child failed: " << child.readAllStandardError().toStdString();
    return report;
  }
  const QByteArray out = child.readAllStandardOutput();
  const qsizetype textAt = out.indexOf("\n---\n");
  for (const QByteArray& line : out.left(textAt).split('\n')) {
    if (line.startsWith("conf=")) report.conf = QFile::decodeName(line.mid(5));
    if (line.startsWith("kept=")) report.kept = line.mid(5) == "1";
    if (line.startsWith("frequency=")) report.frequency = line.mid(10).toInt();
    if (line.startsWith("refresh=")) report.refresh = line.mid(8).toInt();
  }
  if (textAt >= 0) report.confText = out.mid(textAt + 5);
  return report;
}

TEST(MixSettings, OursUnlessThePlayerChoseThePeriods) {
  if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output; run the tests through scripts/with-pulse.sh";
  const QByteArray players = "[general]\nperiod_size = 2048\n";
  const QByteArray others = "# not ours\nchannels = stereo\n[pulse]\nperiod_size = 2048\n[general]\nperiods =\n";
  struct Case {
    const char* what;
    QByteArray alsoftConf;  // the player's ALSOFT_CONF file, when set
    QByteArray alsoftrc;    // the player's ~/.alsoftrc, when there is one
    bool ours;
  };
  const Case cases[] = {
      {"no configuration of the player's", {}, {}, true},
      {"the player's ALSOFT_CONF", players, {}, false},
      {"periods in the player's ~/.alsoftrc", {}, players, false},
      {"other settings in ~/.alsoftrc", {}, others, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kMixChildVar), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.remove(QStringLiteral("ALSOFT_CONF"));
    const QString playerConf = home.filePath(QStringLiteral("player.conf"));
    if (!c.alsoftConf.isEmpty()) {
      ASSERT_TRUE(WriteFile(playerConf, c.alsoftConf));
      env.insert(QStringLiteral("ALSOFT_CONF"), playerConf);
    }
    if (!c.alsoftrc.isEmpty()) {
      ASSERT_TRUE(WriteFile(home.filePath(QStringLiteral(".alsoftrc")), c.alsoftrc));
    }

    const ChildReport report = RunChild(env);
    ASSERT_GT(report.frequency, 0);
    if (c.ours) {
      EXPECT_TRUE(report.conf.startsWith(home.filePath(QStringLiteral("run/")))) << report.conf.toStdString();
      EXPECT_EQ(report.confText.toStdString(), vexa_audio::MixConfig(vexa_audio::kMixPeriods).toStdString());
      EXPECT_EQ(report.refresh, report.frequency / vexa_audio::kMixPeriods.frames);
      EXPECT_FALSE(report.kept) << "the file stayed after the output had read it";
      EXPECT_FALSE(QFile::exists(report.conf)) << "the file outlived the program";
    } else {
      EXPECT_EQ(report.conf, c.alsoftConf.isEmpty() ? QString() : playerConf);
      if (!c.alsoftConf.isEmpty()) {
        EXPECT_TRUE(report.kept) << "the player's own file was removed";
      }
      EXPECT_EQ(report.refresh, report.frequency / 2048) << "the player's periods were not used";
    }
  }
}

}  // namespace

// Behaviour that needs no sound server: bookkeeping, a machine without any audio output (checked
// in a child process whose PulseAudio server address leads nowhere) and one whose sound server
// accepts and never answers (a child process pointed at a socket nobody reads).
#include "NoAudioChild.h"
#include "Sound.h"
#include "SoundFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soundtest;

namespace {

TEST(EffectPlayer, ReportsKnownNamesOnlyAndOnlyAfterLoad) {
  // No resources are linked into this test: every effect fails to load, which must not
  // matter to the caller.
  TEffectPlayer effects;
  QSignalSpy played(&effects, &TEffectPlayer::played);
  effects.Play(u"turn");
  EXPECT_EQ(played.count(), 0) << "played before Load()";

  effects.Load();
  QStringList asked = TEffectPlayer::Names();
  asked << QStringLiteral("bogus") << QString() << QStringLiteral("Turn") << QStringLiteral("turn ");
  StallMeter stall;
  for (const QString& name : asked) effects.Play(name);
  Spin(200);
  QStringList got;
  for (const QList<QVariant>& args : played) got << args.at(0).toString();
  EXPECT_EQ(got, TEffectPlayer::Names());
  EXPECT_LT(stall.MaxGapMs(), kHeldMs);
}

TEST(MusicPlayer, PlayAndStopWithoutATrackDoNothing) {
  TMusicPlayer music;
  QSignalSpy failed(&music, &TMusicPlayer::failed);
  QSignalSpy finished(&music, &TMusicPlayer::playFinished);
  music.Play();
  music.Stop();
  EXPECT_FALSE(music.Open(QString()));
  music.Play();
  Spin(100);
  EXPECT_FALSE(music.IsOpen());
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_EQ(music.Position(), 0);
  EXPECT_EQ(failed.count() + finished.count(), 0);
}

// No output, whatever the reason: no server to reach, or the sound's module missing or not one
// (then even with a server there). The program is told once why, and goes on silently.
struct NoAudioCase {
  const char* name;
  const char* module;  // "" for the build's, "missing", "not-a-module"
};

class NoAudioOutput : public ::testing::TestWithParam<NoAudioCase> {};

TEST_P(NoAudioOutput, MusicIsRefusedAndEffectsStayQuiet) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kNoAudioChildVar), QStringLiteral("1"));
  // The message where the test reads it, also on Windows, where Qt otherwise sends it to the
  // debugger when there is no console.
  env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
  const QString module = QString::fromLatin1(GetParam().module);
#ifdef VEXA_SOUND_LINKED
  if (!module.isEmpty()) GTEST_SKIP() << "the sound is linked into this build (no VEXA_SOUND_MODULE)";
#endif
  if (module.isEmpty()) {
    // A server address that cannot exist: the client library finds no server and no output.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/vexa-no-server"));
  } else {
    const QString path = dir.filePath(QStringLiteral("vexa-sound.so"));
    if (module == QLatin1String("not-a-module")) {
      ASSERT_TRUE(WriteFile(path, QByteArrayLiteral("not a library\n")));
    }
    env.insert(QString::fromLatin1(kSoundModuleVar), path);
  }
  const ChildRun child = RunThisProgram(env, 30000);
  ASSERT_TRUE(child.finished) << "the child hung";
  EXPECT_EQ(child.status, QProcess::NormalExit) << child.out.toStdString();
  EXPECT_EQ(child.code, 0) << child.out.toStdString();
  EXPECT_TRUE(child.out.contains(QStringLiteral("no-audio child: ok"))) << child.out.toStdString();
  EXPECT_EQ(child.out.count(QStringLiteral("No sound:")), module.isEmpty() ? 0 : 1) << child.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Why, NoAudioOutput,
                         ::testing::Values(NoAudioCase{"NoServer", ""}, NoAudioCase{"NoModule", "missing"},
                                           NoAudioCase{"NotAModule", "not-a-module"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The game goes on without sound and ends when it likes: the child quits while the output is
// still opening, or once it has been given up; the opening thread, held by the server for good,
// is never waited for. A child that waited for it would never end.
class SilentServerChild : public ::testing::TestWithParam<const char*> {};

TEST_P(SilentServerChild, PlaysSilentlyAndEndsWithoutWaitingForTheServer) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoServerOnWindows;
#endif
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SilentServer server;
  QString error;
  ASSERT_TRUE(server.Start(dir.filePath(QStringLiteral("native")), &error)) << error.toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kSilentServerChildVar), QString::fromLatin1(GetParam()));
  env.insert(QStringLiteral("PULSE_SERVER"), server.Address());
  const ChildRun child = RunThisProgram(env, 60000);
  ASSERT_TRUE(child.finished) << "the child hung";
  EXPECT_EQ(child.status, QProcess::NormalExit) << child.out.toStdString();
  EXPECT_EQ(child.code, 0) << child.out.toStdString();
  EXPECT_TRUE(child.out.contains(QStringLiteral("silent-server child: ok"))) << child.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, SilentServerChild, ::testing::Values("quit-while-opening", "play-on"),
                         [](const auto& param) {
                           return std::string(param.param) == "play-on" ? "AfterGivingUp" : "WhileOpening";
                         });

}  // namespace

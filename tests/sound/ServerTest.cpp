// The players against a sound server that goes away and comes back, and a music file whose
// reads stall (label "audio").
#include "NoAudioChild.h"
#include "Sound.h"
#include "SoundFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace soundtest;

TEST(ServerComesBack, EffectsAndMusicAreHeardAgainOnANewServer) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoServerOnWindows;
#endif
  if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output; run the tests through scripts/with-pulse.sh";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kServerComesBackChildVar), QStringLiteral("1"));
  const ChildRun child = RunThisProgram(env, 60000);
  ASSERT_TRUE(child.finished) << "the child hung";
  EXPECT_EQ(child.code, 0) << child.out.toStdString();
  EXPECT_TRUE(child.out.contains(QStringLiteral("server-comes-back child: ok"))) << child.out.toStdString();
}

// Reads of the music that never return (a disk that stopped answering): stopping, playing on
// and closing the player all return at once, and the UI thread never waits.
TEST(StalledMusicRead, HoldsNoKeyAndNoQuit) {
  if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output; run the tests through scripts/with-pulse.sh";
  QTemporaryDir dir;
  const QString track = dir.filePath(QStringLiteral("bg.wav"));
  ASSERT_TRUE(WriteFile(track, SineWav(10, 440, 0.3)));
  auto music = std::make_unique<TMusicPlayer>();
  ASSERT_TRUE(music->Open(track));
  music->Play();
  Spin(200);

  VexaHoldMusicReads(true);
  StallMeter stall;
  // The feeder soon sits in a read; the channel's reserve drains meanwhile.
  Spin(2500);
  qint64 longestCallMs = 0;
  auto timed = [&longestCallMs](const std::function<void()>& call) {
    QElapsedTimer clock;
    clock.start();
    call();
    longestCallMs = std::max(longestCallMs, clock.elapsed());
  };
  for (int i = 0; i < 3; ++i) {
    timed([&] { music->Stop(); });  // F3, F6
    timed([&] { music->Play(); });  // and back
    Spin(50);
  }
  timed([&] { (void)music->Position(); });
  timed([&] { music.reset(); });  // quitting
  EXPECT_LT(longestCallMs, kHeldMs) << "a call waited for the stalled read";
  EXPECT_LT(stall.MaxGapMs(), kHeldMs) << "the UI thread stalled";
  VexaHoldMusicReads(false);  // the feeder left behind ends now
}

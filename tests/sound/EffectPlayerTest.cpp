// The effect player against the real sound server (label "audio").
#include "Sound.h"
#include "SoundFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soundtest;

namespace {

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output; run the tests through scripts/with-pulse.sh";
    ASSERT_TRUE(m_dir.isValid());
  }
  // "start" is a long tone so that being cut off shows; the others are short blips.
  bool WriteEffects(const QString& except = {}) {
    for (const QString& name : TEffectPlayer::Names()) {
      if (name == except) continue;
      const double seconds = name == QLatin1String("start") ? 3.0 : 0.15;
      if (!WriteFile(m_dir.filePath(name + QStringLiteral(".wav")), SineWav(seconds, 660))) return false;
    }
    return true;
  }
  QString Prefix() const { return m_dir.path() + QLatin1Char('/'); }

  QTemporaryDir m_dir;
};

TEST_F(EffectTest, IsHeardAndANewEffectCutsOffTheOneStillPlaying) {
  ASSERT_TRUE(WriteEffects());
  TEffectPlayer effects(nullptr, Prefix());
  StallMeter stall;
  effects.Load();
  ASSERT_TRUE(WaitFor([&] { return effects.IsReady(); }, 5000));

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  effects.Play(u"start");
  Spin(600);
  EXPECT_GT(sink.PeakRms(0, sink.Mark()), 0.1) << "the effect never reached the sink";

  // "start" has more than two seconds to go; "turn" replaces it and is over in 0.15 s.
  effects.Play(u"turn");
  Spin(400);
  const qint64 quietFrom = sink.Mark();
  Spin(700);
  EXPECT_LT(sink.PeakRms(quietFrom, sink.Mark()), 0.01) << "the first effect went on playing";
  EXPECT_LT(stall.MaxGapMs(), 300);
}

// A QSoundEffect that failed to load stays silent for good unless it is rebuilt.
TEST_F(EffectTest, AnEffectThatFailedToLoadIsRebuiltOnPlay) {
  ASSERT_TRUE(WriteEffects(QStringLiteral("xc")));
  TEffectPlayer effects(nullptr, Prefix());
  effects.Load();
  Spin(1000);  // xc.wav is missing: that effect ends in error
  EXPECT_FALSE(effects.IsReady());
  ASSERT_TRUE(WriteFile(m_dir.filePath(QStringLiteral("xc.wav")), SineWav(1.5, 660)));

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  effects.Play(u"xc");
  Spin(800);
  EXPECT_GT(sink.PeakRms(0, sink.Mark()), 0.1) << "the broken effect stayed silent";
}

// Qt caches a failed load by URL: another player on the same files then waits on that load
// for good. After a while in Loading the effect is rebuilt too.
TEST_F(EffectTest, AnEffectStuckLoadingIsRebuiltOnPlay) {
  ASSERT_TRUE(WriteEffects(QStringLiteral("xc")));
  TEffectPlayer first(nullptr, Prefix());
  first.Load();
  Spin(1000);
  ASSERT_TRUE(WriteFile(m_dir.filePath(QStringLiteral("xc.wav")), SineWav(1.5, 660)));
  TEffectPlayer second(nullptr, Prefix());
  second.Load();
  Spin(3500);

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  second.Play(u"xc");
  Spin(800);
  EXPECT_GT(sink.PeakRms(0, sink.Mark()), 0.1) << "the stuck effect stayed silent";
}

}  // namespace

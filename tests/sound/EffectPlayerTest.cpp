// The effect player against the real sound server (label "audio"), heard on the null sink.
#include "Sound.h"
#include "SoundFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soundtest;

namespace {

// Lengths of the generated effects. "start" is long so that being cut off shows.
constexpr double kStartSeconds = 3.0;
constexpr double kTurnSeconds = 0.12;
constexpr double kDownSeconds = 0.20;
constexpr double kOtherSeconds = 0.15;

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output; run the tests through scripts/with-pulse.sh";
    ASSERT_TRUE(m_dir.isValid());
  }
  bool WriteEffects(const QString& except = {}) {
    for (const QString& name : TEffectPlayer::Names()) {
      if (name == except) continue;
      const double seconds = name == QLatin1String("start")  ? kStartSeconds
                             : name == QLatin1String("turn") ? kTurnSeconds
                             : name == QLatin1String("down") ? kDownSeconds
                                                             : kOtherSeconds;
      if (!WriteFile(m_dir.filePath(name + QStringLiteral(".wav")), SineWav(seconds, 660))) return false;
    }
    return true;
  }
  QString Prefix() const { return m_dir.path() + QLatin1Char('/'); }

  QTemporaryDir m_dir;
};

// Rotations and landings in quick succession, each given time to finish: every one comes out
// of the sink, and each for as long as its sample lasts (not lost, not cut short).
TEST_F(EffectTest, EveryEffectOfABurstIsHeardInFull) {
  ASSERT_TRUE(WriteEffects());
  TEffectPlayer effects(nullptr, Prefix());
  effects.Load();
  ASSERT_TRUE(effects.IsReady());

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  StallMeter stall;
  const qint64 from = sink.Mark();
  constexpr int kPlays = 20;
  for (int i = 0; i < kPlays; ++i) {
    effects.Play(i % 2 == 0 ? u"turn" : u"down");
    Spin(300);
  }
  Spin(300);
  const std::vector<SinkRecorder::Run> runs = sink.Runs(from, sink.Mark());

  ASSERT_EQ(runs.size(), static_cast<std::size_t>(kPlays)) << "effects were lost or broken up";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const double expectedMs = 1000 * (i % 2 == 0 ? kTurnSeconds : kDownSeconds);
    EXPECT_NEAR(runs[i].Ms(), expectedMs, 12) << "effect " << i << " was not heard at its full length";
  }
  EXPECT_LT(stall.MaxGapMs(), 300);
}

TEST_F(EffectTest, ANewEffectCutsOffTheOneStillPlaying) {
  ASSERT_TRUE(WriteEffects());
  TEffectPlayer effects(nullptr, Prefix());
  effects.Load();

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  const qint64 from = sink.Mark();
  effects.Play(u"start");
  Spin(400);
  // "start" has more than two seconds to go; "turn" replaces it, plays in full and ends.
  effects.Play(u"turn");
  Spin(1200);
  const std::vector<SinkRecorder::Run> runs = sink.Runs(from, sink.Mark());

  // One stretch of sound: the cut-off "start" runs straight into "turn", and then silence.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_GT(runs[0].Ms(), 1000 * kTurnSeconds + 200);
  EXPECT_LT(runs[0].Ms(), 1000 * kStartSeconds / 2) << "the first effect went on playing";
}

// An effect whose file could not be read is read again when it is played.
TEST_F(EffectTest, AnEffectThatFailedToDecodeIsDecodedAgainOnPlay) {
  ASSERT_TRUE(WriteEffects(QStringLiteral("xc")));
  TEffectPlayer effects(nullptr, Prefix());
  effects.Load();
  EXPECT_FALSE(effects.IsReady());
  ASSERT_TRUE(WriteFile(m_dir.filePath(QStringLiteral("xc.wav")), SineWav(0.5, 660)));

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  const qint64 from = sink.Mark();
  effects.Play(u"xc");
  Spin(800);
  EXPECT_TRUE(effects.IsReady());
  const std::vector<SinkRecorder::Run> runs = sink.Runs(from, sink.Mark());
  ASSERT_EQ(runs.size(), 1u) << "the effect stayed silent";
  EXPECT_NEAR(runs[0].Ms(), 500, 12);
}

}  // namespace

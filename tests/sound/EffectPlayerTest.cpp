// The effect player against the real sound server (label "audio"), heard on the null sink.
#include "Sound.h"
#include "SoundFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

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
#ifdef _WIN32
    GTEST_SKIP() << soundtest::kNoRecorderOnWindows;
#endif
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
  void EveryEffectOfABurst();
  void ANewEffectCutsOff();
  void DecodedAgainOnPlay();

  QTemporaryDir m_dir;
};

// The sound heard in samples [from, to): its onsets (where a stretch of sound begins) and how long
// it lasted in all, whatever broke it up.
struct Heard {
  int onsets = 0;
  double ms = 0;
};

Heard HeardIn(const SinkRecorder& sink, qint64 from, qint64 to) {
  Heard heard;
  for (const SinkRecorder::Run& run : sink.Runs(from, to)) {
    ++heard.onsets;
    heard.ms += run.Ms();
  }
  return heard;
}

// Rotations and landings in quick succession, each given time to finish: every one comes out
// of the sink, and each for as long as its sample lasts (not lost, not cut short). An effect is
// counted by the sound that begins between its Play() and the next one's: a dropout may break an
// effect in two, but only a lost effect leaves its stretch silent.
TEST_F(EffectTest, EveryEffectOfABurstIsHeardInFull) {
  OnceMoreAfterAnUnderrun([this] { EveryEffectOfABurst(); });
}

void EffectTest::EveryEffectOfABurst() {
  ASSERT_TRUE(WriteEffects());
  TEffectPlayer effects(nullptr, Prefix());
  effects.Load();
  ASSERT_TRUE(effects.IsReady());

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  StallMeter stall;
  constexpr int kPlays = 20;
  std::vector<qint64> playedAt;
  for (int i = 0; i < kPlays; ++i) {
    playedAt.push_back(sink.Mark());
    effects.Play(i % 2 == 0 ? u"turn" : u"down");
    Spin(300);
  }
  Spin(300);
  playedAt.push_back(sink.Mark());

  int heard = 0;
  for (int i = 0; i < kPlays; ++i) {
    const Heard h = HeardIn(sink, playedAt[static_cast<std::size_t>(i)], playedAt[static_cast<std::size_t>(i) + 1]);
    if (h.onsets == 0) continue;
    ++heard;
    const double expectedMs = 1000 * (i % 2 == 0 ? kTurnSeconds : kDownSeconds);
    EXPECT_NEAR(h.ms, expectedMs, 12) << "effect " << i << " was not heard at its full length";
  }
  EXPECT_EQ(heard, kPlays) << "effects were lost";
  EXPECT_LT(stall.MaxGapMs(), kHeldMs);
}

TEST_F(EffectTest, ANewEffectCutsOffTheOneStillPlaying) {
  OnceMoreAfterAnUnderrun([this] { ANewEffectCutsOff(); });
}

void EffectTest::ANewEffectCutsOff() {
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

  // The cut-off "start" runs straight into "turn", and then silence.
  ASSERT_FALSE(runs.empty());
  const double spanMs = SinkRecorder::Ms(runs.back().end - runs.front().begin);
  EXPECT_GT(spanMs, 1000 * kTurnSeconds + 200);
  EXPECT_LT(spanMs, 1000 * kStartSeconds / 2) << "the first effect went on playing";
}

// An effect whose file could not be read is read again when it is played.
TEST_F(EffectTest, AnEffectThatFailedToDecodeIsDecodedAgainOnPlay) {
  OnceMoreAfterAnUnderrun([this] { DecodedAgainOnPlay(); });
}

void EffectTest::DecodedAgainOnPlay() {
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
  const Heard heard = HeardIn(sink, from, sink.Mark());
  ASSERT_GT(heard.onsets, 0) << "the effect stayed silent";
  EXPECT_NEAR(heard.ms, 500, 12);
}

}  // namespace

// The music player against the real back end and sound server (label "audio").
#include "NoAudioChild.h"
#include "Sound.h"
#include "SoundFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <functional>
#include <string>

using namespace soundtest;

namespace {

// How long sound was heard in all, whatever broke it up.
double HeardMs(const std::vector<SinkRecorder::Run>& runs) {
  double ms = 0;
  for (const SinkRecorder::Run& run : runs) ms += run.Ms();
  return ms;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output; run the tests through scripts/with-pulse.sh";
    ASSERT_TRUE(m_dir.isValid());
  }
  QString Path(const QString& name) const { return m_dir.filePath(name); }
  void IsHeardAndStopSilencesIt();
  void StartsAtOnceFromTheBeginningAfter(int idleSeconds);
  void ResumesFromThePosition();
  void LoopsWithoutAGap();
  QString Mp3(double seconds) { return Mp3(SineWav(seconds, 440)); }
  QString Mp3(const QByteArray& wav) {
    QString error;
    QString path = MakeMp3(m_dir.path(), QStringLiteral("bg.mp3"), wav, &error);
    if (path.isEmpty()) ADD_FAILURE() << error.toStdString();
    return path;
  }

  QTemporaryDir m_dir;
};

TEST_F(MusicTest, IsHeardOnTheSinkAndStopSilencesIt) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoRecorderOnWindows;
#endif
  OnceMoreAfterAnUnderrun([this] { IsHeardAndStopSilencesIt(); });
}

void MusicTest::IsHeardAndStopSilencesIt() {
  const QString file = Mp3(4);
  ASSERT_FALSE(file.isEmpty());
  TMusicPlayer music;
  QSignalSpy failed(&music, &TMusicPlayer::failed);
  ASSERT_TRUE(music.Open(file));

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  Spin(400);
  const qint64 playAt = sink.Mark();
  EXPECT_LT(sink.PeakRms(0, playAt), 0.01) << "the sink is not silent before anything plays";

  music.Play();
  ASSERT_TRUE(WaitFor([&] { return music.Position() >= 1000; }, 5000));
  EXPECT_GT(sink.PeakRms(playAt, sink.Mark()), 0.1) << "the music never reached the sink";

  music.Stop();
  Spin(300);
  const qint64 quietFrom = sink.Mark();
  Spin(500);
  EXPECT_LT(sink.PeakRms(quietFrom, sink.Mark()), 0.01) << "still heard after Stop()";
  EXPECT_EQ(failed.count(), 0);
}

// A track of one second of tone and then silence: how long the tone is heard shows where in
// the track the playing began, and a pause that loses or repeats a stretch shows too.
QByteArray ToneThenSilence() { return SineWav(1.0, 440, 0.5, 44100, 1.5); }

// The first Play() is heard at once and from the start of the track, also when the player
// has sat idle for a while after Open().
class FirstPlay : public MusicTest, public ::testing::WithParamInterface<int> {};

TEST_P(FirstPlay, StartsAtOnceFromTheBeginning) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoRecorderOnWindows;
#endif
  OnceMoreAfterAnUnderrun([this] { StartsAtOnceFromTheBeginningAfter(GetParam()); });
}

void MusicTest::StartsAtOnceFromTheBeginningAfter(int idleSeconds) {
  const QString file = Mp3(ToneThenSilence());
  ASSERT_FALSE(file.isEmpty());
  TMusicPlayer music;
  ASSERT_TRUE(music.Open(file));
  Spin(idleSeconds * 1000);

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  const qint64 playAt = sink.Mark();
  music.Play();
  Spin(1700);
  const std::vector<SinkRecorder::Run> runs = sink.Runs(playAt, sink.Mark());

  // How much of the tone is heard tells where the playing began: all of it, from the start.
  ASSERT_FALSE(runs.empty()) << "nothing was heard";
  EXPECT_LT(SinkRecorder::Ms(runs[0].begin - playAt), 200) << "the music started late";
  EXPECT_NEAR(HeardMs(runs), 1000, 50) << "the music did not start at the beginning of the track";
}

INSTANTIATE_TEST_SUITE_P(Idle, FirstPlay, ::testing::Values(0, 20),
                         [](const auto& param) { return "After" + std::to_string(param.param) + "s"; });

TEST_F(MusicTest, StopKeepsThePositionAndPlayResumesFromIt) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoRecorderOnWindows;
#endif
  OnceMoreAfterAnUnderrun([this] { ResumesFromThePosition(); });
}

void MusicTest::ResumesFromThePosition() {
  const QString file = Mp3(ToneThenSilence());
  ASSERT_FALSE(file.isEmpty());
  TMusicPlayer music;
  QSignalSpy finished(&music, &TMusicPlayer::playFinished);
  ASSERT_TRUE(music.Open(file));

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  const qint64 from = sink.Mark();
  StallMeter stall;
  music.Play();
  ASSERT_TRUE(WaitFor([&] { return music.Position() >= 400; }, 3000));
  music.Stop();
  const qint64 stoppedAt = music.Position();
  EXPECT_FALSE(music.IsPlaying());
  Spin(600);
  EXPECT_NEAR(static_cast<double>(music.Position()), static_cast<double>(stoppedAt), 20);

  // Read at once: how far the track then gets depends on how soon this thread runs again.
  music.Play();
  const qint64 resumedAt = music.Position();
  EXPECT_GE(resumedAt, stoppedAt) << "resumed from elsewhere";
  EXPECT_LT(resumedAt, stoppedAt + 100) << "resumed from elsewhere";
  Spin(1200);
  const std::vector<SinkRecorder::Run> runs = sink.Runs(from, sink.Mark());

  // The tone with the pause in it, adding up to the whole second.
  ASSERT_GE(runs.size(), 2u);
  EXPECT_NEAR(HeardMs(runs), 1000, 100) << "the pause lost or repeated part of the track";
  double longestSilence = 0;
  for (std::size_t i = 1; i < runs.size(); ++i)
    longestSilence = std::max(longestSilence, SinkRecorder::Ms(runs[i].begin - runs[i - 1].end));
  EXPECT_GT(longestSilence, 500) << "the pause was not heard";
  EXPECT_EQ(finished.count(), 0);
  EXPECT_LT(stall.MaxGapMs(), kHeldMs);
}

// The gaps heard at the loop points of a track that opens softly and ends loudly: a seam is where
// a loud stretch is followed by a soft one, and its gap the silence between them. A dropout
// elsewhere (loud, silence, loud) is the machine's and does not count as a seam's.
std::vector<double> SeamGapsMs(const std::vector<double>& rms) {
  // Heard on the sink at about 0.24 and 0.06 RMS. A window that straddles the end of the loud
  // stretch can look soft: the soft opening counts once three windows in a row are soft.
  constexpr double kSilent = 0.02, kLoud = 0.18, kSoftAtMost = 0.12;
  constexpr int kSoftWindows = 3;
  std::vector<double> gaps;
  bool afterLoud = false;
  int silentWindows = 0;
  int softWindows = 0;
  for (const double level : rms) {
    if (level >= kLoud) {
      afterLoud = true;
      silentWindows = 0;
      softWindows = 0;
    } else if (level < kSilent) {
      if (afterLoud) ++silentWindows;
      softWindows = 0;
    } else if (level < kSoftAtMost && afterLoud && ++softWindows == kSoftWindows) {
      gaps.push_back(SinkRecorder::Ms(silentWindows * SinkRecorder::kRmsWindow));
      afterLoud = false;
    }
  }
  return gaps;
}

// A short track played over and over: its soft opening must follow its loud end at once at
// every loop point.
TEST_F(MusicTest, LoopsWithoutAGapUntilStopped) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoRecorderOnWindows;
#endif
  OnceMoreAfterAnUnderrun([this] { LoopsWithoutAGap(); });
}

void MusicTest::LoopsWithoutAGap() {
  constexpr double kTrackMs = 300;
  constexpr double kSoftMs = 60;
  constexpr int kLoops = 20;
  // 440 Hz repeats itself every 300 ms: the wave runs on across the seam.
  const QString file =
      Mp3(ShapedSineWav(kTrackMs / 1000, 440, [](double t) { return t < kSoftMs / 1000 ? 0.15 : 0.6; }));
  ASSERT_FALSE(file.isEmpty());
  TMusicPlayer music;
  QSignalSpy finished(&music, &TMusicPlayer::playFinished);
  QSignalSpy failed(&music, &TMusicPlayer::failed);
  ASSERT_TRUE(music.Open(file));

  QString error;
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  const qint64 from = sink.Mark();
  music.Play();
  ASSERT_TRUE(WaitFor([&] { return music.Loops() >= kLoops; }, 15000)) << "the loop stopped";
  EXPECT_TRUE(music.IsPlaying());
  music.Stop();
  Spin(300);

  const std::vector<double> gaps = SeamGapsMs(sink.WindowRms(from, sink.Mark()));
  // The last loop point may have come just before the stop.
  EXPECT_GE(gaps.size(), static_cast<std::size_t>(kLoops - 1)) << "the loop points were not heard";
  for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_LT(gaps[i], 20) << "a gap at loop point " << i + 1;
  EXPECT_EQ(finished.count() + failed.count(), 0);
}

// The file gives out under a playing track (here it is emptied): the player gives up once.
TEST_F(MusicTest, ATrackThatStopsYieldingSoundFailsOnce) {
  const QString file = Path(QStringLiteral("bg.mp3"));
  ASSERT_TRUE(WriteFile(file, SineWav(3, 440)));
  TMusicPlayer music;
  QSignalSpy failed(&music, &TMusicPlayer::failed);
  QSignalSpy finished(&music, &TMusicPlayer::playFinished);
  ASSERT_TRUE(music.Open(file));
  StallMeter stall;
  music.Play();
  Spin(200);
  ASSERT_TRUE(QFile::resize(file, 0));

  ASSERT_TRUE(WaitFor([&] { return failed.count() > 0; }, 3000)) << "no failure reported";
  Spin(300);
  EXPECT_EQ(failed.count(), 1);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_FALSE(music.IsOpen());
  EXPECT_FALSE(music.IsPlaying());
  music.Play();  // harmless
  EXPECT_LT(stall.MaxGapMs(), kHeldMs);
}

// Music and an effect asked for while the output is still opening, in a fresh process (the
// opening is once per process): the effect is not heard, the music starts when the output comes,
// from the beginning of the track.
TEST(LateOutput, MusicAskedForMeanwhileStartsFromTheBeginning) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoRecorderOnWindows;
#endif
  if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output; run the tests through scripts/with-pulse.sh";
  OnceMoreAfterAnUnderrun([] {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLateOutputChildVar), QStringLiteral("1"));
    const ChildRun child = RunThisProgram(env, 60000);
    ASSERT_TRUE(child.finished) << "the child hung";
    EXPECT_EQ(child.code, 0) << child.out.toStdString();
    EXPECT_TRUE(child.out.contains(QStringLiteral("late-output child: ok"))) << child.out.toStdString();
  });
}

// --- Unusable "bg.mp3" files --------------------------------------------------------------

enum class Outcome {
  Refused,  // Open() false at once, nothing reported later
  Plays,    // the decoder takes it: it plays, and loops, without a failure
};

struct BadFile {
  const char* name;
  Outcome outcome;
  // Creates the file (or whatever stands under the name) at path; dir holds other material.
  std::function<bool(const QString& path, const QString& dir)> make;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

QByteArray Mp3Bytes(const QString& dir, double seconds) {
  QString error;
  const QString path = MakeMp3(dir, QStringLiteral("src.mp3"), seconds, 440, &error);
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Garbage(int size) {
  QByteArray out(size, '\0');
  quint32 x = 2463534242u;  // xorshift: the same bytes on every run
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xff);
  }
  return out;
}

const BadFile kBadFiles[] = {
    {"missing", Outcome::Refused, [](const QString&, const QString&) { return true; }},
    {"empty", Outcome::Refused, [](const QString& p, const QString&) { return WriteFile(p, {}); }},
    {"directory", Outcome::Refused, [](const QString& p, const QString&) { return QDir().mkdir(p); }},
// Pipes, devices and symbolic links as POSIX has them; Windows has none of them in a folder.
#ifndef _WIN32
    {"named_pipe", Outcome::Refused,
     [](const QString& p, const QString&) { return ::mkfifo(QFile::encodeName(p), 0644) == 0; }},
    {"link_to_dev_zero", Outcome::Refused,
     [](const QString& p, const QString&) { return QFile::link(QStringLiteral("/dev/zero"), p); }},
    {"link_to_dev_urandom", Outcome::Refused,
     [](const QString& p, const QString&) { return QFile::link(QStringLiteral("/dev/urandom"), p); }},
    {"link_loop", Outcome::Refused,
     [](const QString& p, const QString& d) {
       const QString other = QDir(d).filePath(QStringLiteral("other.mp3"));
       return QFile::link(p, other) && QFile::link(other, p);
     }},
    {"dangling_link", Outcome::Refused,
     [](const QString& p, const QString& d) { return QFile::link(QDir(d).filePath(QStringLiteral("gone.mp3")), p); }},
#endif
    {"mp3_cut_inside_the_first_frame", Outcome::Refused,
     [](const QString& p, const QString& d) {
       const QByteArray mp3 = Mp3Bytes(d, 2);
       return !mp3.isEmpty() && WriteFile(p, mp3.left(300));
     }},
    {"garbage_bytes", Outcome::Refused,
     [](const QString& p, const QString&) { return WriteFile(p, Garbage(64 * 1024)); }},
    {"text", Outcome::Refused,
     [](const QString& p, const QString&) { return WriteFile(p, QByteArray("not music at all\n").repeated(200)); }},
    // Sparse, so it costs no disk: no track is that large.
    {"larger_than_any_track", Outcome::Refused,
     [](const QString& p, const QString&) {
       QFile f(p);
       return f.open(QIODevice::WriteOnly) && f.resize(300LL << 20);
     }},
    // What survives of a cut MP3 is still music: it plays to where the file stops.
    {"mp3_cut_in_half", Outcome::Plays,
     [](const QString& p, const QString& d) {
       const QByteArray mp3 = Mp3Bytes(d, 2);
       return !mp3.isEmpty() && WriteFile(p, mp3.left(mp3.size() / 2));
     }},
    // Recognised by content: the user chose this file as their music, so it plays.
    {"wav_named_mp3", Outcome::Plays, [](const QString& p, const QString&) { return WriteFile(p, SineWav(1, 440)); }},
};

class BadMusicFile : public MusicTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadMusicFile, ReportsOnceWithoutStallingTheUi) {
  const BadFile& c = GetParam();
  const QString path = Path(QStringLiteral("bg.mp3"));
  ASSERT_TRUE(c.make(path, m_dir.path())) << "cannot prepare " << c.name;

  TMusicPlayer music;
  QSignalSpy failed(&music, &TMusicPlayer::failed);
  QSignalSpy finished(&music, &TMusicPlayer::playFinished);
  StallMeter stall;
  const bool opened = music.Open(path);
  music.Play();

  switch (c.outcome) {
    case Outcome::Refused:
      EXPECT_FALSE(opened);
      Spin(500);
      EXPECT_EQ(failed.count() + finished.count(), 0);
      break;
    case Outcome::Plays:
      // Past the end of the one-second track: it goes round again.
      EXPECT_TRUE(opened);
      EXPECT_TRUE(WaitFor([&] { return music.Loops() >= 1; }, 5000));
      EXPECT_TRUE(music.IsPlaying());
      EXPECT_EQ(failed.count() + finished.count(), 0);
      break;
  }
  music.Play();  // harmless whatever happened
  music.Stop();
  Spin(100);
  EXPECT_LT(stall.MaxGapMs(), kHeldMs);
}

INSTANTIATE_TEST_SUITE_P(Files, BadMusicFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

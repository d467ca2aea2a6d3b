// The music player against the real back end and sound server (label "audio").
#include "Sound.h"
#include "SoundFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace soundtest;

namespace {

// A longer UI stall than this is a hang as far as the player is concerned.
constexpr qint64 kMaxStallMs = 300;

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output; run the tests through scripts/with-pulse.sh";
    ASSERT_TRUE(m_dir.isValid());
  }
  QString Path(const QString& name) const { return m_dir.filePath(name); }
  QString Mp3(double seconds, const QString& name = QStringLiteral("bg.mp3")) {
    QString error;
    QString path = MakeMp3(m_dir.path(), name, seconds, 440, &error);
    if (path.isEmpty()) ADD_FAILURE() << error.toStdString();
    return path;
  }

  QTemporaryDir m_dir;
};

TEST_F(MusicTest, IsHeardOnTheSinkAndStopSilencesIt) {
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
  // The sink can take most of a second to get going: the position shows when it has.
  ASSERT_TRUE(WaitFor([&] { return music.Position() >= 1000; }, 5000));
  EXPECT_GT(sink.PeakRms(playAt, sink.Mark()), 0.1) << "the music never reached the sink";

  music.Stop();
  Spin(300);
  const qint64 quietFrom = sink.Mark();
  Spin(500);
  EXPECT_LT(sink.PeakRms(quietFrom, sink.Mark()), 0.01) << "still heard after Stop()";
  EXPECT_EQ(failed.count(), 0);
}

// The owner loops the track by calling Play() from playFinished(true), as the game does.
TEST_F(MusicTest, ReplayOnFinishLoopsFromTheStart) {
  const QString file = Mp3(1);
  ASSERT_FALSE(file.isEmpty());
  TMusicPlayer music;
  int finishes = 0;
  QList<qint64> positionsAfterReplay;
  QObject::connect(&music, &TMusicPlayer::playFinished, [&](bool ok) {
    ASSERT_TRUE(ok);
    ++finishes;
    music.Play();
    positionsAfterReplay << music.Position();
  });
  ASSERT_TRUE(music.Open(file));
  music.Play();

  ASSERT_TRUE(WaitFor([&] { return finishes >= 1; }, 8000)) << "the track never ended";
  // Playing again from the start: the position moves on from near zero.
  ASSERT_TRUE(WaitFor([&] { return music.Position() >= 300; }, 3000));
  EXPECT_LT(music.Position(), 950);
  ASSERT_TRUE(WaitFor([&] { return finishes >= 2; }, 15000)) << "the loop stopped";
  for (qint64 p : positionsAfterReplay) EXPECT_LT(p, 200);
  EXPECT_TRUE(music.IsPlaying());
}

TEST_F(MusicTest, StopKeepsThePositionAndPlayResumesFromIt) {
  const QString file = Mp3(4);
  ASSERT_FALSE(file.isEmpty());
  TMusicPlayer music;
  QSignalSpy finished(&music, &TMusicPlayer::playFinished);
  ASSERT_TRUE(music.Open(file));
  music.Play();
  ASSERT_TRUE(WaitFor([&] { return music.Position() >= 1000; }, 5000));

  StallMeter stall;
  music.Stop();
  const qint64 stoppedAt = music.Position();
  EXPECT_GE(stoppedAt, 1000) << "Stop() lost the position";
  EXPECT_FALSE(music.IsPlaying());
  Spin(600);
  EXPECT_NEAR(static_cast<double>(music.Position()), static_cast<double>(stoppedAt), 100);

  music.Play();
  Spin(100);
  EXPECT_GE(music.Position(), stoppedAt - 50) << "resumed from the start instead";
  ASSERT_TRUE(WaitFor([&] { return music.Position() >= stoppedAt + 300; }, 3000));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_LT(stall.MaxGapMs(), kMaxStallMs);
}

// Stopped shortly before the end, the track must stay stopped: no finish notice that would
// make the owner restart it. Resumed, it plays out and reports the end once.
TEST_F(MusicTest, StopNearTheEndNeverReportsAFinish) {
  const QString file = Mp3(1);
  ASSERT_FALSE(file.isEmpty());
  TMusicPlayer music;
  QSignalSpy finished(&music, &TMusicPlayer::playFinished);
  ASSERT_TRUE(music.Open(file));
  music.Play();
  ASSERT_TRUE(WaitFor([&] { return music.Position() >= 750; }, 5000));
  music.Stop();
  Spin(1500);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_FALSE(music.IsPlaying());

  music.Play();
  ASSERT_TRUE(WaitFor([&] { return finished.count() > 0; }, 4000));
  Spin(300);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_TRUE(finished.at(0).at(0).toBool());
}

// --- Unusable "bg.mp3" files --------------------------------------------------------------

enum class Outcome {
  Refused,    // Open() false at once, nothing reported later
  FailsOnce,  // Open() true, then failed() exactly once and the player is closed
  Plays,      // the decoder takes it: it plays to its end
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
    {"mp3_cut_inside_the_first_frame", Outcome::FailsOnce,
     [](const QString& p, const QString& d) {
       const QByteArray mp3 = Mp3Bytes(d, 2);
       return !mp3.isEmpty() && WriteFile(p, mp3.left(300));
     }},
    {"garbage_bytes", Outcome::FailsOnce,
     [](const QString& p, const QString&) { return WriteFile(p, Garbage(64 * 1024)); }},
    {"text", Outcome::FailsOnce,
     [](const QString& p, const QString&) { return WriteFile(p, QByteArray("not music at all\n").repeated(200)); }},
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
      EXPECT_EQ(failed.count(), 0);
      break;
    case Outcome::FailsOnce:
      EXPECT_TRUE(opened);
      EXPECT_TRUE(WaitFor([&] { return failed.count() > 0; }, 5000)) << "no failure reported";
      Spin(1000);  // the back end reports a bad file twice: the second must be swallowed
      EXPECT_EQ(failed.count(), 1);
      EXPECT_FALSE(music.IsOpen());
      // The Play() in effect ended unsuccessfully.
      ASSERT_EQ(finished.count(), 1);
      EXPECT_FALSE(finished.at(0).at(0).toBool());
      break;
    case Outcome::Plays:
      EXPECT_TRUE(opened);
      EXPECT_TRUE(WaitFor([&] { return finished.count() > 0; }, 6000)) << "never ended";
      EXPECT_EQ(failed.count(), 0);
      ASSERT_GE(finished.count(), 1);
      EXPECT_TRUE(finished.at(0).at(0).toBool());
      break;
  }
  music.Play();  // harmless whatever happened
  music.Stop();
  Spin(100);
  EXPECT_LT(stall.MaxGapMs(), kMaxStallMs);
}

INSTANTIATE_TEST_SUITE_P(Files, BadMusicFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

// The main window with real sound: the music follows the game, effects are heard until F5 turns
// them off, and a missing or bad "bg.mp3" or a machine without audio output gives one message,
// music off, and a playable game.
// Run under scripts/with-pulse.sh for a real (null) audio output.
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <QFile>
#include <QLabel>

#include "AppFixture.h"
#include "PlayerData.h"
#include "Sound.h"
#include "SoundFixture.h"

namespace {

class MusicTest : public ::testing::Test {
 protected:
  // Builds the window with sound after `prepare` has laid out the current directory, and waits
  // until the effects and the music have been built after the first frame.
  void Open(const std::function<void(const QString&)>& prepare) {
    prepare(cwd.Path(QStringLiteral("bg.mp3")));
    window = std::make_unique<TMainFram>(TMainFram::Options{&clock, true});
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->Music() != nullptr; }, 5000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  int MusicMessages() const {
    return static_cast<int>(window->findChildren<QMessageBox*>(QStringLiteral("musicMessage")).size());
  }

  void Press(Qt::Key key) {
    if (QApplication::activeWindow() != window.get()) {
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QTest::keyClick(window.get(), key);
  }

  TCurrentDir cwd;
  TVirtualClock clock;
  std::unique_ptr<TMainFram> window;
};

void CopySample(const QString& to) { ASSERT_TRUE(QFile::copy(QStringLiteral(VEXA_SAMPLES_DIR "/bg.mp3"), to)); }

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

TEST_F(MusicTest, TheTrackFollowsTheGameAndGoesOnFromWhereItStood) {
  if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output: run under scripts/with-pulse.sh";
  Open(CopySample);
  EXPECT_FALSE(window->MusicMessageShown());
  EXPECT_FALSE(window->Music()->IsPlaying()) << "music waits for the first game";

  Press(Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->Music()->Position() > 300; }, 5000));

  Press(Qt::Key_F3);  // pause
  EXPECT_FALSE(window->Music()->IsPlaying());
  const qint64 paused = window->Music()->Position();
  QTest::qWait(400);
  EXPECT_NEAR(static_cast<double>(window->Music()->Position()), static_cast<double>(paused), 60.0);
  Press(Qt::Key_F3);  // resume
  EXPECT_TRUE(window->Music()->IsPlaying());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Music()->Position() > paused + 200; }, 5000));

  // Game over stops the track; the next game goes on from where it stood. Every column but one
  // is filled up to the second row, so that the next piece (a square) cannot appear, whichever
  // piece is falling now.
  for (int i = 1; i <= kSequenceLength; ++i) Sequence[static_cast<std::size_t>(i)] = 25;
  SequencePos = 0;
  window->Game->ClearBoard();
  SetBottom(*window->Game, std::vector<std::string>(20, "OOOOOOOOOOO."));
  window->Game->NewPiece();
  ASSERT_TRUE(window->labelover->isVisible());
  EXPECT_FALSE(window->Music()->IsPlaying());
  const qint64 over = window->Music()->Position();
  Press(Qt::Key_F2);
  EXPECT_TRUE(window->Music()->IsPlaying());
  QTest::qWait(200);
  EXPECT_GE(window->Music()->Position(), over) << "a new game never restarts the track";

  // F6 switches it off and on again, wherever a game stands.
  Press(Qt::Key_F6);
  EXPECT_FALSE(window->MainPopupMenu->N9->isChecked());
  EXPECT_FALSE(window->Music()->IsPlaying());
  Press(Qt::Key_F6);
  EXPECT_TRUE(window->Music()->IsPlaying());
}

// Heard on the sink: the pause command's effect with F5 on, nothing at all with F5 off.
TEST_F(MusicTest, EffectsAreHeardUntilF5TurnsThemOff) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoRecorderOnWindows;
#endif
  if (!VexaHasAudioOutput()) GTEST_SKIP() << "no audio output: run under scripts/with-pulse.sh";
  Open(CopySample);
  Press(Qt::Key_F6);  // no music: only effects may sound
  ASSERT_FALSE(window->MainPopupMenu->N9->isChecked());
  QString error;
  soundtest::SinkRecorder sink;
  ASSERT_TRUE(sink.Start(&error)) << error.toStdString();
  Press(Qt::Key_F2);
  QTest::qWait(1000);

  qint64 from = sink.Mark();
  Press(Qt::Key_F3);  // pause, with its effect
  QTest::qWait(800);
  EXPECT_GT(sink.PeakRms(from, sink.Mark()), 0.05) << "the effect was not heard";

  Press(Qt::Key_F5);
  ASSERT_FALSE(window->MainPopupMenu->N10->isChecked());
  QTest::qWait(300);  // the last effect dies away
  from = sink.Mark();
  Press(Qt::Key_F3);  // resume
  QTest::qWait(200);
  Press(Qt::Key_F3);  // pause
  QTest::qWait(800);
  EXPECT_LT(sink.PeakRms(from, sink.Mark()), 0.01) << "an effect was heard with F5 off";
}

class BadMusicTest : public MusicTest, public ::testing::WithParamInterface<int> {};

namespace {

struct BadTrack {
  const char* name;
  std::function<void(const QString&)> prepare;
};

const std::vector<BadTrack>& BadTracks() {
  static const std::vector<BadTrack> tracks = {
      {"Missing", [](const QString&) {}},
      {"Empty", [](const QString& f) { Write(f, {}); }},
      {"Garbage", [](const QString& f) { Write(f, QByteArray(64 * 1024, '\x5a')); }},
      {"Directory", [](const QString& f) { ASSERT_TRUE(QDir().mkdir(f)); }},
  // A pipe and a device as POSIX has them; Windows has neither in a folder.
#ifndef _WIN32
      {"NamedPipe", [](const QString& f) { ASSERT_EQ(::mkfifo(f.toLocal8Bit().constData(), 0600), 0); }},
      {"LinkToEndlessDevice", [](const QString& f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), f)); }},
#endif
      // A good track on a machine without audio output: run with no sound server.
      {"GoodTrackWithoutAudio", CopySample},
  };
  return tracks;
}

}  // namespace

TEST_P(BadMusicTest, GivesOneMessageTurnsMusicOffAndTheGamePlays) {
  const BadTrack& track = BadTracks()[static_cast<std::size_t>(GetParam())];
  const bool withoutAudio = std::string_view(track.name) == "GoodTrackWithoutAudio";
  if (withoutAudio && VexaHasAudioOutput()) GTEST_SKIP() << "needs a machine without audio output";
  Open(track.prepare);

  // Most bad files are refused at once; one the decoder gives up on later reports then: wait,
  // then make sure the message came once.
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->MusicMessageShown(); }, 5000)) << track.name;
  QTest::qWait(1000);
  EXPECT_EQ(MusicMessages(), 1);
  EXPECT_EQ(window->findChild<QMessageBox*>(QStringLiteral("musicMessage"))->text(), QString::fromUtf8(kMusicMessage));
  EXPECT_FALSE(window->MainPopupMenu->N9->isChecked());
  EXPECT_FALSE(window->MainPopupMenu->N9->isEnabled());

  // F6 then does nothing, quietly; the game plays on without music.
  for (QMessageBox* box : window->findChildren<QMessageBox*>()) box->close();
  QTest::qWait(50);
  Press(Qt::Key_F6);
  EXPECT_FALSE(window->MainPopupMenu->N9->isChecked());
  EXPECT_EQ(MusicMessages(), 0);
  Press(Qt::Key_F2);
  ASSERT_TRUE(window->Game->Active);
  const int row = window->Game->PosY;
  clock.Advance(1000);
  EXPECT_EQ(window->Game->PosY, row + 2);
  EXPECT_FALSE(window->Music()->IsPlaying());
  // The music went off for want of a track, not by the player's choice: the next run tries again.
  window->MainPopupMenu->Choices().Flush();
  EXPECT_TRUE(TChoices().Load().music);
}

INSTANTIATE_TEST_SUITE_P(Tracks, BadMusicTest, ::testing::Range(0, static_cast<int>(BadTracks().size())),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(BadTracks()[static_cast<std::size_t>(param.param)].name);
                         });

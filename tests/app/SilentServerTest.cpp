// The whole program with a sound server that accepts and never answers (a socket nobody reads),
// in a child copy of the test program built as main() builds the game: the window comes, the
// keys move the piece, F1 opens the help page, and Ctrl+X with Enter ends the process at once,
// while the output is still opening or after it was given up. A program that waited for the
// server anywhere would stall here for good.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "Program.h"
#include "SilentServerChild.h"
#include "Sound.h"
#include "SoundFixture.h"
#include "WarmStart.h"

namespace {

// The names travel to the parent as text after "state-at-quit=" and are compared there with
// GameCase::stateAtQuit. They are literals, so the caller may keep the pointer.
const char* StateName(TAudioOutput::State state) {
  switch (state) {
    case TAudioOutput::State::NotStarted: return "not-started";
    case TAudioOutput::State::Opening: return "opening";
    case TAudioOutput::State::Ready: return "ready";
    case TAudioOutput::State::Absent: return "absent";
  }
  return "?";
}

// Answers the next modal box with Enter, as a player does.
void PressEnterOnNextBox() {
  // Returns at once and polls every 10 ms from the event loop, so it has to be called before the
  // action that opens the box. A box that blocks its caller still runs timers in its own loop.
  auto* poll = new QTimer(qApp);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      // The deletion is deferred until control is back in the event loop, so the timer and this
      // handler outlive the key press below.
      poll->deleteLater();
      QTest::keyClick(box, Qt::Key_Return);
    }
  });
  poll->start();
}

}  // namespace

// The child's side of both tests. It builds the program, runs a script of key presses once the
// first frame is shown, and reports on stdout in lines the parent parses. Any mode other than
// "quit-at-once" and "stopped-mid-game" runs the play script. Returns 0 if every check held,
// otherwise 1.
int RunSilentServerGame() {
  const bool quitAtOnce = qgetenv(kSilentServerGameVar) == "quit-at-once";
  // A real server that the parent stops (SIGSTOP) once the game plays with sound.
  const bool stoppedMidGame = qgetenv(kSilentServerGameVar) == "stopped-mid-game";
  int errors = 0;
  // Counts a failure and carries on instead of returning, so the script still gets to Ctrl+X,
  // which ends the event loop.
  auto check = [&errors](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "silent-server game: FAILED: %s\n", what);
      ++errors;
    }
  };
  // As main() does: the fonts' thread ends before the application object.
  const std::jthread fonts = warm_start::Begin();
  TVexaProgram::SetUpApplication();
  TVexaProgram program;
  TMainFram& window = program.MainFram();
  auto activate = [&window] {
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
  };
  soundtest::StallMeter stall;
  // Stays invalid until the script starts it just before quitting, which is how the check after
  // exec() knows that the script got that far.
  QElapsedTimer quitClock;
  const char* stateAtQuit = "";

  // Captures the locals by reference. That holds because it runs inside exec() below, while this
  // function is still on the stack.
  auto script = [&] {
    if (stoppedMidGame) {
      check(QTest::qWaitFor([] { return TAudioOutput::CurrentState() == TAudioOutput::State::Ready; }, 10000),
            "no output on the real server");
      activate();
      QTest::keyClick(&window, Qt::Key_F2);
      check(window.Game->Active, "F2 started no game");
      QTest::qWait(500);
      // The empty file in the working directory is the signal to the parent, which then stops the
      // server and answers with the file "stopped".
      QFile playing(QStringLiteral("playing"));
      check(playing.open(QIODevice::WriteOnly), "cannot tell the parent");
      playing.close();
      check(QTest::qWaitFor([] { return QFile::exists(QStringLiteral("stopped")); }, 20000),
            "the server was not stopped");
    } else if (!quitAtOnce) {
      activate();
      QTest::keyClick(&window, Qt::Key_F2);
      check(window.Game->Active, "F2 started no game");
      // Read after F2, since the column belongs to the piece of the new game. Left must then lower
      // it by exactly one.
      const int column = window.Game->PosX;
      activate();
      QTest::keyClick(&window, Qt::Key_Left);
      check(window.Game->PosX == column - 1, "Left did not move the piece");
      activate();
      QTest::keyClick(&window, Qt::Key_F1);
      check(QTest::qWaitFor([] { return QFile::exists(QStringLiteral("opened")); }, 10000), "F1 started no opener");
      // Once the output is given up: the message a missing device gives, once.
      check(QTest::qWaitFor([&window] { return window.MusicMessageShown(); }, 10000), "no music message");
      // Started before the wait below, because that wait runs the events that let the polling
      // timer fire.
      PressEnterOnNextBox();
      check(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000), "the message stayed");
      check(!window.MainPopupMenu->N9->isChecked() && !window.MainPopupMenu->N9->isEnabled(),
            "the music option is still on");
    }
    // Taken before Ctrl+X, because quitting closes the output and would change the state.
    stateAtQuit = StateName(TAudioOutput::CurrentState());
    // Armed before Ctrl+X, so the box that asks about quitting finds its answer even if it holds
    // up the key press.
    PressEnterOnNextBox();
    quitClock.start();
    activate();
    QTest::keyClick(&window, Qt::Key_X, Qt::ControlModifier);
  };
  // The zero timer starts the script from the event loop, after the signal's emitter has returned.
  // The single-shot connection keeps a second signal from running it again. Connected before
  // show(), so the first frame cannot be missed.
  QObject::connect(
      &window, &TMainFram::firstFrameShown, &window, [&] { QTimer::singleShot(0, &window, script); },
      Qt::SingleShotConnection);
  window.show();
  const int code = QApplication::exec();
  check(code == 0, "the event loop ended with an error");
  check(quitClock.isValid(), "the script never ran");
  // Printed after the last check, so "ok" covers all of them. Field() reads the key=value lines,
  // so the keys must match those in the tests.
  std::printf("silent-server game: %s\nstate-at-quit=%s\nquit-ms=%lld\nstall-ms=%lld\n", errors ? "failed" : "ok",
              stateAtQuit, static_cast<long long>(quitClock.elapsed()), static_cast<long long>(stall.MaxGapMs()));
  std::fflush(stdout);
  return errors ? 1 : 0;
}

namespace {

// One run of the child: the suffix of the test's name, the value of the mode variable, and the
// output state expected when it quits, spelled as StateName() spells it.
struct GameCase {
  const char* name;
  const char* mode;
  const char* stateAtQuit;
};

class SilentSoundServer : public ::testing::TestWithParam<GameCase> {};

// Returns what follows "key=" on the first line that starts with it: "quit-ms=42" gives "42" for
// "quit-ms". Without such a line the result is empty.
QString Field(const QString& out, const QString& key) {
  for (const QString& line : out.split(QLatin1Char('\n')))
    if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
  return {};
}

TEST_P(SilentSoundServer, TheGamePlaysAndQuitsAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoServerOnWindows;
#endif
  const GameCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir root(dir.path());
  // "game" is the child's working directory, "bin" holds the opener, and "home" and "run" keep the
  // user's own settings and sound server out of the test.
  ASSERT_TRUE(root.mkpath(QStringLiteral("game")) && root.mkpath(QStringLiteral("bin")) &&
              root.mkpath(QStringLiteral("home")) && root.mkpath(QStringLiteral("run")));
  const QString game = root.filePath(QStringLiteral("game"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VEXA_SAMPLES_DIR "/bg.mp3"), game + QStringLiteral("/bg.mp3")));
  ASSERT_TRUE(soundtest::WriteFile(game + QStringLiteral("/help.htm"), "<html><body>help</body></html>"));
  // The desktop's opener: notes what it was asked to open.
  const QString opener = root.filePath(QStringLiteral("bin/xdg-open"));
  // Writes to a temporary name and renames it, so the child, which waits for "opened" to exist,
  // cannot see it half written.
  ASSERT_TRUE(soundtest::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" > opened.tmp && mv opened.tmp opened\n"));
  QFile(opener).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // A runtime directory is expected to be open to its owner only.
  QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  soundtest::SilentServer server;
  QString error;
  ASSERT_TRUE(server.Start(root.filePath(QStringLiteral("run/native")), &error)) << error.toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kSilentServerGameVar), QString::fromLatin1(c.mode));
  env.insert(QStringLiteral("PULSE_SERVER"), server.Address());
  // The test's own directory comes first, so its xdg-open is found before an installed one.
  env.insert(QStringLiteral("PATH"), root.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
  env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
  // The limit of 60 s is well above the play script's own waits of 10, 10 and 5 s, so a failed
  // wait is reported by name before the parent gives up.
  const soundtest::ChildRun child = soundtest::RunThisProgram(env, 60000, game);
  ASSERT_TRUE(child.finished) << "the game never ended";
  const QString& out = child.out;
  EXPECT_EQ(child.status, QProcess::NormalExit) << out.toStdString();
  EXPECT_EQ(child.code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("silent-server game: ok"))) << out.toStdString();
  EXPECT_EQ(Field(out, QStringLiteral("state-at-quit")), QString::fromLatin1(c.stateAtQuit));
  // Far less than the server holds the output's opening (for good): nothing waited for it.
  EXPECT_LT(Field(out, QStringLiteral("quit-ms")).toLongLong(), 5000);
  EXPECT_LT(Field(out, QStringLiteral("stall-ms")).toLongLong(), 1000) << "the UI thread stalled";

  // Compared as a string_view, since == on two char pointers would compare addresses.
  if (std::string_view(c.mode) == "play") {
    QFile opened(game + QStringLiteral("/opened"));
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = opened.readAll().split('\n');
    EXPECT_EQ(QFile::decodeName(lines[0]), game + QStringLiteral("/help.htm"));
  }
}

// A real server that answered, stopped mid-game: Ctrl+X and Enter still end the process at once
// (the output is closed at quit, and closing never waits for the server).
TEST(StoppedSoundServer, CtrlXAndEnterEndTheProcessAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << soundtest::kNoServerOnWindows;
#endif
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir root(dir.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("game")) && root.mkpath(QStringLiteral("run")) &&
              root.mkpath(QStringLiteral("home")));
  QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  soundtest::PrivateServer server(root.filePath(QStringLiteral("run")));
  QString error;
  // A machine where the real server cannot be started skips the test instead of failing it.
  if (!server.Start(&error)) GTEST_SKIP() << error.toStdString();
  const QString game = root.filePath(QStringLiteral("game"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VEXA_SAMPLES_DIR "/bg.mp3"), game + QStringLiteral("/bg.mp3")));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kSilentServerGameVar), QStringLiteral("stopped-mid-game"));
  env.insert(QStringLiteral("PULSE_SERVER"), server.Address());
  env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/.local/share")));
  // Run by hand rather than through RunThisProgram(), because the parent has to act while the
  // child is still running.
  QProcess child;
  child.setProcessEnvironment(env);
  child.setWorkingDirectory(game);
  // Failed checks go to stderr, so merging the channels brings them into the text shown with a
  // failure.
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(child.waitForStarted(10000));
  // Only noted here and asserted after the cleanup: returning now would leave the server paused
  // and the child running.
  const bool playing = QTest::qWaitFor([&] { return QFile::exists(game + QStringLiteral("/playing")); }, 30000);
  server.Pause(true);
  // Written after the pause, so the child goes on to quit only once the server has stopped.
  soundtest::WriteFile(game + QStringLiteral("/stopped"), "");
  QElapsedTimer ending;
  ending.start();
  const bool ended = child.waitForFinished(10000);
  const qint64 endedMs = ending.elapsed();
  // Resumed before any assertion can leave the test, so the server is not left stopped when it is
  // torn down.
  server.Pause(false);
  if (!ended) child.kill();
  child.waitForFinished(5000);
  const QString out = QString::fromLocal8Bit(child.readAll());
  std::printf("%s", out.toLocal8Bit().constData());
  ASSERT_TRUE(playing) << out.toStdString();
  ASSERT_TRUE(ended) << "the game waited for the stopped server";
  EXPECT_LT(endedMs, 2000) << "from the server's stop to the process's end";
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("silent-server game: ok"))) << out.toStdString();
  // Stopping the server does not change the state: the output had opened before, so it still
  // counts as ready when the game quits.
  EXPECT_EQ(Field(out, QStringLiteral("state-at-quit")), QStringLiteral("ready"));
}

// The first case quits without waiting for the output, which is still opening. The second waits
// for the music message, by which time the output was given up and is absent.
INSTANTIATE_TEST_SUITE_P(Game, SilentSoundServer,
                         ::testing::Values(GameCase{"QuitWhileTheOutputOpens", "quit-at-once", "opening"},
                                           GameCase{"PlayThenQuit", "play", "absent"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

// The program under a real window manager: the news window never takes the keys, questions and
// messages hold the game, minimising and F1 pause, and the side windows belong to the main
// window. Keys and clicks are real X events (XTest through xdotool); the window manager's view
// of the windows is read back with xprop.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "AboutUint.h"
#include "DesktopOpener.h"
#include "EngineRig.h"
#include "Program.h"
#include "RecordsBox.h"
#include "Sound.h"
#include "Unit1.h"

namespace {

// How long the tests wait for what must come (a window manager's answer, a key's effect): a
// bound for a broken case only, generous because a busy machine (a sanitized build beside
// others) can take seconds where a quiet one takes milliseconds.
constexpr int kWaitMs = 15000;

QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A real key press and release, sent to whichever window has the X focus.
void Key(const char* keysym) {
  RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keysym)});
}

void ClickAt(QPoint global) {
  RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                      QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void ClickOn(const QWidget* widget) { ClickAt(widget->mapToGlobal(widget->rect().center())); }

WId ActiveXWindow() { return RunTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong(); }

QString Property(WId window, const char* name) {
  return RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
}

// The title the desktop shows (task bar, window switcher, the frame).
QString Title(WId window) {
  const QString text = Property(window, "_NET_WM_NAME");
  const qsizetype quote = text.indexOf(QLatin1Char('"'));
  return quote < 0 ? QString() : text.mid(quote + 1).chopped(1);
}

bool Iconic(WId window) { return Property(window, "WM_STATE").contains(QStringLiteral("Iconic")); }

WId TransientFor(WId window) {
  const QString text = Property(window, "WM_TRANSIENT_FOR");
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("# (0x[0-9a-f]+)")).match(text);
  return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : 0;
}

// The windows a task bar lists, by the rules task bars follow: managed, not marked to be
// skipped, a normal window (or untyped) that is no other window's transient.
QList<WId> TaskBarEntries() {
  QList<WId> entries;
  const QString list = RunTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
  const auto ids = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(list.section(QLatin1Char('#'), 1));
  for (auto it = ids; it.hasNext();) {
    const WId id = it.next().captured(0).toULongLong(nullptr, 16);
    const QString type = Property(id, "_NET_WM_WINDOW_TYPE");
    const bool normal = type.contains(QStringLiteral("not found")) || type.contains(QStringLiteral("_NORMAL"));
    if (normal && TransientFor(id) == 0 && !Property(id, "_NET_WM_STATE").contains(QStringLiteral("SKIP_TASKBAR")))
      entries << id;
  }
  return entries;
}

class WindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    for (const char* name : {"bg.mp3", "actor.gif"})
      QFile::copy(QStringLiteral(VEXA_SAMPLES_DIR "/") + QLatin1String(name), dir_.filePath(QLatin1String(name)));
    program_ = std::make_unique<TVexaProgram>();
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main(), kWaitMs));
    AnswerTheMusicMessage();
  }

  // On a machine without audio the music message comes up over the window just after the first
  // frame; the player answers it with Enter before playing, and so do the tests.
  void AnswerTheMusicMessage() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main().Music() != nullptr; }, kWaitMs));
    // The output opens beside the game: the message, if any, comes once it has settled.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
          const TAudioOutput::State state = TAudioOutput::CurrentState();
          return state == TAudioOutput::State::Ready || state == TAudioOutput::State::Absent;
        },
        TAudioOutput::kOpenBoundMs + 3000));
    QTest::qWait(300);
    if (!Main().MusicMessageShown()) return;
    const auto messageOpen = [] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("musicMessage") && top->isVisible()) return true;
      return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageOpen() && QApplication::activeWindow() != &Main(); }, kWaitMs));
    Key("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messageOpen(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main(), kWaitMs));
  }

  void TearDown() override {
    program_.reset();
    QDir::setCurrent(previous_);
  }

  TMainFram& Main() { return program_->MainFram(); }

  // Quits as the player does (Ctrl+X, Enter) and starts the program again in the same folder.
  void QuitAndStartAgain() {
    bool quit = false;
    Main().terminate = [&quit] { quit = true; };
    ASSERT_TRUE(WhenABoxIsOpen([](QMessageBox&) { Key("Return"); }, [] { Key("ctrl+x"); }));
    ASSERT_TRUE(quit);
    program_.reset();
    program_ = std::make_unique<TVexaProgram>();
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main(), kWaitMs));
    AnswerTheMusicMessage();
  }
  std::string Board() { return Picture(*Main().Game); }

  // The news window pops up about a second after start; give the window manager time to act.
  void WaitForNews() {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return program_->NewsWindow() != nullptr && program_->NewsWindow()->isVisible(); }, kWaitMs));
    QTest::qWait(300);
  }

  // The window manager gives the keyboard back to the main window: the game still waits, the
  // board as it was, `settleMs` later; F3 resumes it.
  void ComeBackAndResume(const std::string& board, int settleMs) {
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(Main().winId())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Main(); }, kWaitMs));
    QTest::qWait(settleMs);
    EXPECT_TRUE(Paused);
    EXPECT_EQ(Board(), board);
    Key("F3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Paused; }, kWaitMs));
  }

  void StartGame() {
    Key("F2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main().Game->Active; }, kWaitMs));
  }

  // Runs `whileOpen` once the next message box is open and has the keyboard (inside the box's
  // own event loop); `whileOpen` must close it. Returns whether it came.
  bool WhenABoxIsOpen(const std::function<void(QMessageBox&)>& whileOpen, const std::function<void()>& open) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box == nullptr || !box->isVisible() || QApplication::activeWindow() != box) continue;
        poll.stop();
        seen = true;
        whileOpen(*box);
        return;
      }
    });
    poll.start(20);
    open();
    const bool closed = QTest::qWaitFor(
        [&] {
          if (!seen) return false;
          for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) != nullptr && top->isVisible()) return false;
          return true;
        },
        10000);
    return seen && closed;
  }

 private:
  QTemporaryDir dir_;
  QString previous_;
  std::unique_ptr<TVexaProgram> program_;

 protected:
  TVexaProgram& Program() { return *program_; }
};

TEST_F(WindowManager, TheNewsWindowLeavesTheKeysWithTheGame) {
  StartGame();  // within the first second, before the news window comes
  WaitForNews();
  EXPECT_EQ(QApplication::activeWindow(), &Main());
  EXPECT_EQ(ActiveXWindow(), Main().winId());
  const int column = Main().Game->PosX;
  Key("Left");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Main().Game->PosX == column - 1; }, kWaitMs));

  // A player may click the news window to read it: the game waits for them, and a click back
  // on the game returns the keys; F3 goes on.
  ClickOn(Program().NewsWindow());
  EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveXWindow() == Program().NewsWindow()->winId(); }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Paused; }, kWaitMs));
  ClickOn(Main().Panel1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Main(); }, kWaitMs));
  EXPECT_TRUE(Paused);
  Key("F3");
  Key("Right");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Main().Game->PosX == column; }, kWaitMs));
}

// Another program takes the keyboard (a window of another X client, as after Alt-Tab or a
// click on it): the game pauses as F3 pauses it, a held ↓ ends with the keyboard, and coming
// back leaves the resume to the player.
TEST_F(WindowManager, AnotherProgramTakingTheKeyboardPausesTheGame) {
  WaitForNews();
  StartGame();
  RunTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Down")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main().Game->DropTimer.Interval() == 20; }, kWaitMs));

  QProcess other;
  other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("other"), QStringLiteral("x")});
  ASSERT_TRUE(other.waitForStarted());
  WId otherWindow = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        otherWindow = RunTool(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("other")})
                          .section(QLatin1Char('\n'), 0, 0)
                          .toULongLong();
        return otherWindow != 0;
      },
      kWaitMs));
  RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(otherWindow)});
  EXPECT_TRUE(QTest::qWaitFor([&] { return Paused; }, kWaitMs));
  EXPECT_EQ(Main().Speedzanting->text(), QStringLiteral("继续"));
  RunTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Down")});
  EXPECT_EQ(Main().Game->DropTimer.Interval(), Main().Game->DropInterval) << "the held key ended with the keyboard";
  const std::string board = Board();
  QTest::qWait(1000);
  EXPECT_EQ(Board(), board);

  other.kill();
  other.waitForFinished();
  ASSERT_NO_FATAL_FAILURE(ComeBackAndResume(board, 500));
  // At the speed of gravity, not of the ↓ held before: one row in about half a second.
  const int row = Main().Game->PosY;
  QTest::qWait(300);
  EXPECT_LE(Main().Game->PosY, row + 1);
}

TEST_F(WindowManager, QuestionsHoldTheGameCancelGoesOnAndOkRestarts) {
  WaitForNews();
  StartGame();
  QTest::qWait(700);
  std::string atOpen;
  std::string afterWait;
  ASSERT_TRUE(WhenABoxIsOpen(
      [&](QMessageBox& box) {
        EXPECT_EQ(Title(box.winId()), QStringLiteral("游戏提示"));
        atOpen = Board();
        QTest::qWait(1500);  // three rows' worth at 500 ms a row
        afterWait = Board();
        Key("Escape");
      },
      [] { Key("F2"); }));
  EXPECT_EQ(afterWait, atOpen);
  EXPECT_EQ(Board(), atOpen);
  EXPECT_FALSE(Paused);
  const int row = Main().Game->PosY;
  EXPECT_TRUE(QTest::qWaitFor([&] { return Main().Game->PosY == row + 1; }, kWaitMs));

  // The exit question, by its button, holds the game too, under its whole caption.
  std::string beforeExitQuestion;
  std::string afterExitQuestion;
  ASSERT_TRUE(WhenABoxIsOpen(
      [&](QMessageBox& box) {
        EXPECT_EQ(Title(box.winId()), QStringLiteral("游戏安全退出提示"));
        beforeExitQuestion = Board();
        QTest::qWait(1200);
        afterExitQuestion = Board();
        Key("Escape");
      },
      [&] { ClickOn(Main().Speedclose); }));
  EXPECT_EQ(afterExitQuestion, beforeExitQuestion);

  Main().Game->Score = 1234;
  ASSERT_TRUE(WhenABoxIsOpen([](QMessageBox&) { Key("Return"); }, [] { Key("F2"); }));
  EXPECT_EQ(Main().Game->Score, 0);
  EXPECT_EQ(SequencePos, 1);
  EXPECT_TRUE(Main().Game->Active);
}

TEST_F(WindowManager, MinimisingPausesAndTakesTheNewsWindowAlong) {
  WaitForNews();
  StartGame();
  ClickOn(Main().SpeedButtonmin);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Paused; }, kWaitMs));
  EXPECT_EQ(Main().Speedzanting->text(), QStringLiteral("继续"));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Iconic(Main().winId()) && Iconic(Program().NewsWindow()->winId()); }, kWaitMs));
  const std::string board = Board();
  QTest::qWait(1200);
  EXPECT_EQ(Board(), board);

  // Restored by the window manager: the game waits for F3.
  ASSERT_NO_FATAL_FAILURE(ComeBackAndResume(board, 700));

  // Minimised by the window manager itself (as from a task bar).
  RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(Main().winId())});
  EXPECT_TRUE(QTest::qWaitFor([&] { return Paused; }, kWaitMs));
}

TEST_F(WindowManager, F1PausesAndSaysWhenThePageCannotBeOpened) {
  WaitForNews();
  StartGame();
  // No help.htm in the player's folder.
  ASSERT_TRUE(WhenABoxIsOpen(
      [&](QMessageBox& box) {
        EXPECT_TRUE(Paused);
        EXPECT_EQ(Title(box.winId()), QStringLiteral("帮助说明"));
        EXPECT_EQ(ActiveXWindow(), box.winId());
        Key("Return");
      },
      [] { Key("F1"); }));
  EXPECT_TRUE(Paused);
  EXPECT_EQ(Main().Speedzanting->text(), QStringLiteral("继续"));

  // A help.htm, but nothing on this desktop to open it with: the real xdg-open says so.
  const bool handler = !RunTool(QStringLiteral("xdg-mime"),
                                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")})
                            .isEmpty() ||
                       !QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).isEmpty() ||
                       !QStandardPaths::findExecutable(QStringLiteral("www-browser")).isEmpty();
  if (handler || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return;
  QFile::copy(QStringLiteral(VEXA_SAMPLES_DIR "/help.htm"), QStringLiteral("help.htm"));
  // The real xdg-open is a long shell script: on a busy machine it fails after seconds, not
  // within the game's usual verdict window.
  Main().findChild<TDesktopOpener*>()->verdictWindowMs = kWaitMs;
  ClickOn(Main().Panel1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Main(); }, kWaitMs));
  EXPECT_TRUE(WhenABoxIsOpen([](QMessageBox&) { Key("Return"); }, [] { Key("F1"); }));
}

TEST_F(WindowManager, OneTaskBarEntryAndTheSideWindowsBelongToTheMainWindow) {
  WaitForNews();
  EXPECT_EQ(TaskBarEntries(), QList<WId>{Main().winId()});
  // Titles as they are, without a suffix of the program's name.
  EXPECT_EQ(Title(Main().winId()), QStringLiteral("单机 Vexa"));
  EXPECT_EQ(Title(Program().NewsWindow()->winId()), QStringLiteral("游戏秘籍"));
  // Framed by the window manager, it keeps its margins from the screen's lower right corner.
  const TForm1* news = Program().NewsWindow();
  const QRect screen = news->screen()->geometry();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QRect frame = news->frameGeometry();
        return frame.size() != news->size() && screen.right() - frame.right() == 15 &&
               screen.bottom() - frame.bottom() == 35;
      },
      kWaitMs))
      << "frame " << news->frameGeometry().x() << "," << news->frameGeometry().y() << " "
      << news->frameGeometry().width() << "x" << news->frameGeometry().height();
  EXPECT_EQ(TransientFor(Program().NewsWindow()->winId()), Main().winId());

  // The About box runs its own event loop: look at it from in there.
  bool aboutSeen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!Program().AboutBox()->isVisible()) return;
    poll.stop();
    aboutSeen = true;
    QTest::qWait(300);
    EXPECT_EQ(TransientFor(Program().AboutBox()->winId()), Main().winId());
    EXPECT_EQ(TaskBarEntries(), QList<WId>{Main().winId()});
    Program().AboutBox()->accept();
  });
  poll.start(20);
  Main().N18Click();
  EXPECT_TRUE(aboutSeen);

  // Closing the news window only hides it.
  Program().NewsWindow()->close();
  EXPECT_FALSE(Program().NewsWindow()->isVisible());
  EXPECT_EQ(TaskBarEntries(), QList<WId>{Main().winId()});
}

// The news window pops up without hiding any of the game, frames included: in its corner where
// that is clear of the main window, else beside it (1024 x 768 has room for both side by side;
// the wm.x11_1024x768 run shows it). Also after the player moved the game into the corner.
TEST_F(WindowManager, TheNewsWindowNeverCoversTheGame) {
  WaitForNews();
  const TForm1* news = Program().NewsWindow();
  const QRect screen = news->screen()->geometry();
  const auto clearOfTheGame = [&] {
    const QRect frame = news->frameGeometry();
    return frame.size() != news->size() && screen.contains(frame) && !frame.intersects(Main().frameGeometry());
  };
  const auto where = [&] {
    std::ostringstream text;
    const QRect n = news->frameGeometry();
    const QRect m = Main().frameGeometry();
    text << "news " << n.x() << "," << n.y() << " " << n.width() << "x" << n.height() << ", game " << m.x() << ","
         << m.y() << " " << m.width() << "x" << m.height() << ", screen " << screen.width() << "x" << screen.height();
    return text.str();
  };
  EXPECT_TRUE(QTest::qWaitFor(clearOfTheGame, 3000)) << where();

  // The player drags the game into the corner and asks for the news again.
  Program().NewsWindow()->close();
  const QRect corner = TForm1::CornerFrame(screen, news->frameGeometry().size());
  Main().move(std::min(corner.left(), screen.right() - Main().width() - 15), screen.bottom() - Main().height() - 20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main().frameGeometry().intersects(corner); }, 3000));
  Main().NewsItemClick();
  EXPECT_TRUE(QTest::qWaitFor(clearOfTheGame, 3000)) << where();
}

TEST_F(WindowManager, MusicTurnedOffStaysOffAfterARestart) {
  ASSERT_TRUE(Main().MainPopupMenu->N9->isChecked() || Main().MusicMessageShown());
  if (Main().MusicMessageShown()) GTEST_SKIP() << "no audio output: the music is off for another reason";
  Key("F6");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Main().MainPopupMenu->N9->isChecked(); }, kWaitMs));
  Main().MainPopupMenu->N31->trigger();
  QuitAndStartAgain();
  EXPECT_FALSE(Main().MainPopupMenu->N9->isChecked());
  EXPECT_TRUE(Main().MainPopupMenu->N31->isChecked());
  StartGame();
  QTest::qWait(500);
  EXPECT_FALSE(Main().Music()->IsPlaying());
  EXPECT_EQ(Main().Game->DropInterval, 300);
}

TEST_F(WindowManager, TheRecordsWindowTakesTheKeysAndHoldsTheGame) {
  StartGame();
  bool seen = false;
  std::string board;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TRecordsBox* box = Main().RecordsBox();
    if (box == nullptr || !box->isVisible() || QApplication::activeWindow() != box) return;
    poll.stop();
    seen = true;
    // Qt may learn of the activation before the X server's own record says so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveXWindow() == box->winId(); }, kWaitMs));
    EXPECT_EQ(Title(box->winId()), QStringLiteral("最高纪录"));
    EXPECT_EQ(TransientFor(box->winId()), Main().winId());
    EXPECT_TRUE(Main().GameHeld());
    board = Board();
    QTest::qWait(1200);
    EXPECT_EQ(Board(), board);  // nothing falls while the player reads
    Key("Return");
  });
  poll.start(20);
  Main().MainPopupMenu->RecordsItem->trigger();
  EXPECT_TRUE(seen);
  // The keys come back to the game, not to the news window that popped up meanwhile.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::activeWindow() == &Main() && ActiveXWindow() == Main().winId(); }, kWaitMs));
  QTest::qWait(500);
  EXPECT_EQ(Title(ActiveXWindow()), QStringLiteral("单机 Vexa"));
  EXPECT_EQ(QApplication::activeWindow(), &Main());
  EXPECT_FALSE(Paused);
  EXPECT_FALSE(Main().GameHeld());
  const int column = Main().Game->PosX;
  Key("Left");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Main().Game->PosX == column - 1; }, kWaitMs));
}

// A question opened just before the news window pops up: answered, it gives the keys back to
// the game, not to the news window that came meanwhile.
TEST_F(WindowManager, AQuestionAnsweredAfterTheNewsCameGivesTheKeysBackToTheGame) {
  StartGame();
  ASSERT_TRUE(WhenABoxIsOpen(
      [&](QMessageBox&) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Program().NewsWindow() != nullptr && Program().NewsWindow()->isVisible(); }, kWaitMs));
        QTest::qWait(300);
        Key("Escape");
      },
      [] { Key("F2"); }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveXWindow() == Main().winId(); }, kWaitMs));
  QTest::qWait(500);
  EXPECT_EQ(ActiveXWindow(), Main().winId());
  EXPECT_FALSE(Paused);
  const int column = Main().Game->PosX;
  Key("Left");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Main().Game->PosX == column - 1; }, kWaitMs));
}

}  // namespace

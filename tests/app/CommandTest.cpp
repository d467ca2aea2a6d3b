// The commands: start and restart with their question, pause, exit, help, minimise, speeds and
// the advanced pieces.
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "AppFixture.h"

namespace {

// Drives the main window by keys, buttons and menu items, and checks what becomes of the board,
// the pause caption, the effects played and the boxes shown. Time is the fixture's clock, moved by
// hand, except in the one test on Qt's own timers. A TBoxAnswerer must exist before the command
// that asks, since its checks follow directly on the command. A hold (GameHeld) and a pause
// (Paused) are told apart throughout: both stop the board, but a hold leaves the caption at 暂停 and
// ends with its box or menu.
const QString kRestartCaption = QStringLiteral("游戏提示");
const QString kRestartText = QStringLiteral("游戏还未结束，你确定重新开始游戏吗？");

using Commands = TAppTest;

TEST_F(Commands, F2WithoutAGameStartsAtOnce) {
  TBoxAnswerer answerer(QMessageBox::Cancel);
  Press(Qt::Key_F2);
  EXPECT_FALSE(answerer.seen);
  EXPECT_EQ(EffectNames(), QStringList{"start"});
  EXPECT_TRUE(window->Labelxinxi->isHidden());
  EXPECT_TRUE(window->StarImages[1]->Visible());
  for (int i = 2; i <= 10; ++i) EXPECT_FALSE(window->StarImages[static_cast<std::size_t>(i)]->Visible());
  EXPECT_EQ(window->Labelsoure->text(), "0");
  EXPECT_TRUE(window->ActionList1.topause->isEnabled());
  EXPECT_TRUE(window->Speedzanting->isEnabled());
  EXPECT_FALSE(window->MainPopupMenu->N22->isEnabled());
  EXPECT_TRUE(window->Game->Active);
  // The first piece has been taken from the sequence. Later tests use the same value to show that
  // no further piece has come, or that a new game began again from the first.
  EXPECT_EQ(SequencePos, 1);
  // An empty board is made only of dots and line ends, so any other character is a piece.
  EXPECT_NE(Board().find_first_not_of(".\n"), std::string::npos);  // the first piece is on the board
}

// The question, as asked both during a game and during a pause.
void ExpectRestartQuestion(const TBoxAnswerer& answerer, const TMainFram* window) {
  EXPECT_TRUE(answerer.seen);
  EXPECT_EQ(answerer.title, kRestartCaption);
  EXPECT_EQ(answerer.text, kRestartText);
  EXPECT_EQ(answerer.icon, QMessageBox::Information);
  EXPECT_EQ(answerer.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(answerer.parent, window);
}

// Both questions hold a game in play still, the way a pause does but without its caption, and
// Cancel goes on from exactly where the game stood: gravity, and a wipe at its step.
// (The exit question by its button: Ctrl on its way to Ctrl+X would drop the piece first.)
struct QuestionCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  // True asks by the close button, false by F2.
  bool exit;
};

class HeldByQuestion : public TAppTest, public ::testing::WithParamInterface<QuestionCase> {
 protected:
  // The answerer has to be in place before this is called; the tests look at what it saw as soon
  // as this returns.
  void Ask() {
    if (GetParam().exit)
      window->Speedclose->click();
    else
      Press(Qt::Key_F2);
  }
};

TEST_P(HeldByQuestion, GravityWaitsAndCancelGoesOnFromThere) {
  StartGame();
  // A new game sets the score to 0, so an odd value shows that Cancel did not start one.
  window->Game->Score = 1234;
  clock.Advance(1000);
  const int rowBefore = window->Game->PosY;
  const std::string boardBefore = Board();
  std::string boardWhileAsking;
  QString captionWhileAsking;
  TBoxAnswerer answerer(QMessageBox::Cancel, [&](QMessageBox&) {
    // Ten intervals pass while the box is open, enough to bring the piece down ten rows if gravity
    // were running.
    clock.Advance(10 * window->Game->DropInterval);
    boardWhileAsking = Board();
    captionWhileAsking = window->Speedzanting->text();
  });
  Ask();
  ASSERT_TRUE(answerer.seen);
  EXPECT_EQ(boardWhileAsking, boardBefore);
  EXPECT_EQ(captionWhileAsking, "暂停");
  EXPECT_EQ(Board(), boardBefore);
  EXPECT_EQ(window->Game->Score, 1234);
  EXPECT_EQ(SequencePos, 1);
  EXPECT_FALSE(Paused);
  EXPECT_TRUE(window->Game->Active);
  EXPECT_FALSE(window->GameHeld());

  // One interval gives exactly one row: the ticks that fell due during the question are not made
  // up afterwards.
  clock.Advance(window->Game->DropInterval);
  EXPECT_EQ(window->Game->PosY, rowBefore + 1);
}

TEST_P(HeldByQuestion, AWipeWaitsAtItsStep) {
  StartGame();
  StartAWipe();
  const std::string board = Board();
  std::string boardWhileAsking;
  TBoxAnswerer answerer(QMessageBox::Cancel, [&](QMessageBox&) {
    // A wipe ends within 300 ms once it may run, as checked below, so 10000 would finish it many
    // times over.
    clock.Advance(10000);
    boardWhileAsking = Board();
  });
  Ask();
  ASSERT_TRUE(answerer.seen);
  EXPECT_EQ(boardWhileAsking, board);
  EXPECT_EQ(window->Game->Score, 0);
  clock.Advance(300);
  // The score comes with the end of the wipe: it is 0 while held and 150 for the one row
  // afterwards. The upper half of the block then drops into the bottom row.
  EXPECT_EQ(window->Game->Score, 150);
  EXPECT_EQ(Bottom(*window->Game, 2), "............\n.....OO.....\n");
}

INSTANTIATE_TEST_SUITE_P(Questions, HeldByQuestion,
                         ::testing::Values(QuestionCase{"Restart", false}, QuestionCase{"Exit", true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Commands, RestartCancelledAsksAsSpecified) {
  StartGame();
  TBoxAnswerer answerer(QMessageBox::Cancel);
  Press(Qt::Key_F2);
  ExpectRestartQuestion(answerer, window.get());
  EXPECT_EQ(EffectNames(), QStringList{"start"});
}

TEST_F(Commands, RestartConfirmedStartsANewGame) {
  StartGame();
  // Leaves a row with one gap at the bottom. It is not complete, so it would stay there if the
  // restart did not clear the board.
  Script({1}, {"OOOOOOOOOOO."});
  window->Game->Score = 5000;
  // Score was set directly, so the display is brought up to date here; the "0" expected below is
  // then the work of the restart.
  window->UpdateScoreDisplay();
  TBoxAnswerer answerer(QMessageBox::Ok);
  Press(Qt::Key_F2);
  ExpectRestartQuestion(answerer, window.get());
  EXPECT_EQ(window->Game->Score, 0);
  EXPECT_EQ(window->Labelsoure->text(), "0");
  EXPECT_EQ(window->name->text(), "Quib小宝贝");
  EXPECT_EQ(SequencePos, 1);
  EXPECT_EQ(Bottom(*window->Game, 1), "............\n");  // the old stack is gone
  EXPECT_FALSE(window->StarImages[2]->Visible());
  EXPECT_EQ(EffectNames(), QStringList({"start", "start"}));
}

TEST_F(Commands, F2DuringAPauseAsksAndCancelKeepsThePause) {
  StartGame();
  Press(Qt::Key_F3);
  ASSERT_TRUE(Paused);
  const std::string board = Board();
  {
    // The pause and the question both stop the game here. Cancel must lift only the question's
    // hold, or the game would run on under a pause the player never ended.
    TBoxAnswerer answerer(QMessageBox::Cancel, [&](QMessageBox&) { clock.Advance(5000); });
    Press(Qt::Key_F2);
    ExpectRestartQuestion(answerer, window.get());
  }
  EXPECT_TRUE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "继续");
  EXPECT_EQ(Board(), board);
  {
    TBoxAnswerer answerer(QMessageBox::Ok);
    Press(Qt::Key_F2);
    EXPECT_TRUE(answerer.seen);
  }
  // OK starts a new game, which also ends the old one's pause. The caption goes back, and gravity
  // runs again.
  EXPECT_FALSE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "暂停");
  const int row = window->Game->PosY;
  clock.Advance(window->Game->DropInterval);
  EXPECT_EQ(window->Game->PosY, row + 1);
}

// Qt's own timers, a real modal loop: gravity keeps ticking behind the open question.
TEST(CommandsOnQtTimers, GravityWaitsBehindTheOpenQuestion) {
  // There is no fixture in this test, so it makes its own current directory and window.
  TCurrentDir cwd;
  TMainFram window(TMainFram::Options{nullptr, false});
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_F2);
  ASSERT_TRUE(window.Game->Active);

  // Both start at -1 and would compare equal if no box had come up, which is why seen is asserted
  // before they are compared.
  int rowAtOpen = -1;
  int rowAfterWait = -1;
  TBoxAnswerer answerer(QMessageBox::Cancel, [&](QMessageBox&) {
    rowAtOpen = window.Game->PosY;
    QTest::qWait(1200);  // more than two rows' worth at 500 ms a row
    rowAfterWait = window.Game->PosY;
  });
  QTest::keyClick(&window, Qt::Key_F2);
  ASSERT_TRUE(answerer.seen);
  EXPECT_EQ(rowAfterWait, rowAtOpen);
  // Gravity goes on once the box is answered; on a busy machine its ticks may come late.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.Game->PosY - rowAfterWait >= 2; }, 10000));
}

TEST_F(Commands, PauseHoldsTheBoardAndResumesWhereItStopped) {
  StartGame();
  clock.Advance(1000);
  Press(Qt::Key_F3);
  EXPECT_TRUE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "继续");
  EXPECT_EQ(EffectNames(), QStringList({"start", "pause"}));
  const std::string board = Board();
  const int row = window->Game->PosY;
  clock.Advance(10000);
  // Moves and the drop must be refused too; holding back gravity alone would let the player place
  // the piece during a pause.
  Press(Qt::Key_Left);
  Press(Qt::Key_Space);
  EXPECT_EQ(Board(), board);

  Press(Qt::Key_F3);
  EXPECT_FALSE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "暂停");
  // The same effect is played on pausing and on resuming.
  EXPECT_EQ(EffectNames(), QStringList({"start", "pause", "pause"}));
  EXPECT_EQ(window->Game->PosY, row);
  clock.Advance(window->Game->DropInterval);
  EXPECT_EQ(window->Game->PosY, row + 1);
}

TEST_F(Commands, PauseHoldsARowClearingWipe) {
  StartGame();
  StartAWipe();
  // The wipe is under way: the bottom row was full, and its two middle cells are already gone. The
  // pause falls between two steps.
  ASSERT_EQ(Bottom(*window->Game, 2), ".....OO.....\nOOOOO..OOOOO\n");
  Press(Qt::Key_F3);
  const std::string board = Board();
  clock.Advance(10000);
  EXPECT_EQ(Board(), board);
  EXPECT_EQ(window->Game->Score, 0);

  Press(Qt::Key_F3);
  // Time spent in the pause does not count, so the wipe still needs its own time after the resume.
  clock.Advance(300);
  EXPECT_EQ(window->Game->Score, 150);
  EXPECT_EQ(window->Labelsoure->text(), "150");
  EXPECT_EQ(Bottom(*window->Game, 2), "............\n.....OO.....\n");
}

TEST_F(Commands, ALandedPieceTakesNoMovesAfterResume) {
  StartGame();
  // Piece 25 is the two by two block; Space drops it to the floor, as the rows below show.
  Script({25});
  Press(Qt::Key_Space);
  const std::string landed = ".....OO.....\n.....OO.....\n";
  ASSERT_EQ(Bottom(*window->Game, 2), landed);
  // Pauses and resumes between the landing and the next piece. Resuming must not make the landed
  // piece active again, or the keys that follow would move it.
  Press(Qt::Key_F3);
  Press(Qt::Key_F3);
  Press(Qt::Key_Left);
  Press(Qt::Key_Up);
  Press(Qt::Key_Space);
  EXPECT_EQ(Bottom(*window->Game, 2), landed);
  EXPECT_FALSE(window->Game->Active);
  clock.Advance(window->Game->DropInterval);  // the next piece comes with the next tick
  EXPECT_TRUE(window->Game->Active);
  EXPECT_EQ(Bottom(*window->Game, 2), landed);
}

TEST_F(Commands, F3DoesNothingWithoutAGame) {
  Press(Qt::Key_F3);
  EXPECT_FALSE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "暂停");
  EXPECT_TRUE(EffectNames().isEmpty());
}

TEST_F(Commands, F3DoesNothingAfterGameOver) {
  StartGame();
  // Every column filled but one, up to the second row: the next piece cannot appear.
  std::vector<std::string> stack(20, "OOOOOOOOOOO.");
  // The last column stays open in all twenty rows, so no row is complete and none is wiped to make
  // room.
  Script({25}, stack);
  ASSERT_TRUE(window->labelover->isVisible());
  // Forgets the effects played so far, so the empty list below speaks for F3 alone.
  effects->clear();
  Press(Qt::Key_F3);
  EXPECT_FALSE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "暂停");
  EXPECT_TRUE(EffectNames().isEmpty());
}

TEST_F(Commands, ExitAsksAndOnlyOkEnds) {
  int terminations = 0;
  // Counts instead of ending the process, which would take the test run with it.
  window->terminate = [&] { ++terminations; };
  {
    TBoxAnswerer answerer(QMessageBox::Cancel);
    // No game has been started here: leaving asks all the same, by key and by button.
    Press(Qt::Key_X, Qt::ControlModifier);
    ASSERT_TRUE(answerer.seen);
    EXPECT_EQ(answerer.title, QStringLiteral("游戏安全退出提示"));
    EXPECT_EQ(answerer.text, QStringLiteral("你确定退出游戏吗？"));
    EXPECT_EQ(answerer.icon, QMessageBox::Information);
    EXPECT_EQ(answerer.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(answerer.parent, window.get());
  }
  EXPECT_EQ(terminations, 0);
  EXPECT_TRUE(window->isVisible());
  {
    TBoxAnswerer answerer(QMessageBox::Ok);
    window->Speedclose->click();
    EXPECT_TRUE(answerer.seen);
  }
  EXPECT_EQ(terminations, 1);
}

TEST_F(Commands, HelpPausesAGameAndOpensTheLocalPageByItsAbsoluteUrl) {
  // An empty file will do, since only its address is looked at.
  QFile help(cwd.Path("help.htm"));
  ASSERT_TRUE(help.open(QIODevice::WriteOnly));
  help.close();
  std::vector<QUrl> opened;
  // Takes the address instead of handing it to the desktop, so no browser opens during the test.
  window->openDocument = [&](const QUrl& url) { opened.push_back(url); };
  StartGame();
  Press(Qt::Key_F1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(cwd.Path("help.htm")));
  EXPECT_TRUE(QDir::isAbsolutePath(opened[0].toLocalFile()));
  EXPECT_TRUE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "继续");
  EXPECT_EQ(EffectNames(), QStringList({"start", "pause"}));

  Press(Qt::Key_F1);  // already paused: stays so
  EXPECT_TRUE(Paused);
  // The second F1 opens the page again, though the pause is left alone.
  EXPECT_EQ(opened.size(), 2u);
}

// The help page could not be opened: the player is told, in a box that waits for them. The
// desktop's opener is a real process found on PATH; an entry that names no absolute folder,
// such as ".", never supplies it.
struct HelpFailure {
  const char* name;
  // Whether help.htm is there in the current directory.
  bool helpFile;
  const char* opener;  // the script found on PATH as xdg-open, or null for none
};

class HelpFails : public TAppTest, public ::testing::WithParamInterface<HelpFailure> {};

TEST_P(HelpFails, ThePlayerIsToldInChinese) {
  const HelpFailure& param = GetParam();
  if (param.helpFile) {
    QFile help(cwd.Path("help.htm"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
  }
  QTemporaryDir bin;
  const QString opener = bin.filePath(QStringLiteral("xdg-open"));
  // The script is closed before its permissions are set and before it is run, so its text is
  // complete on disk by then.
  if (param.opener != nullptr) {
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(param.opener);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // A planted opener in the current directory would announce itself by writing a file.
  QFile planted(cwd.Path("xdg-open"));
  ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
  // Leaves a file behind if it is ever run. The last check of the test looks for that file.
  planted.write("#!/bin/sh\ntouch planted-ran\n");
  planted.close();
  planted.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray oldPath = qgetenv("PATH");
  // Both "." and the empty entry stand for the current directory, where the planted opener waits.
  // The test's own folder comes before /usr/bin, so its script is found ahead of an installed
  // xdg-open. With no opener the system folders are left out, so that an installed one is not
  // found.
  qputenv("PATH", ".::" + bin.path().toLocal8Bit() + (param.opener != nullptr ? ":/usr/bin:/bin" : ""));

  StartGame();
  bool seen = false;
  QString caption;
  QString text;
  bool heldWhileOpen = false;
  QTimer poll;
  // Looks for the box every 5 ms, because it comes up in its own time and not necessarily before
  // the key press returns. The texts and the hold are read before OK is clicked, since answering
  // it lets go of the game.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = window->findChild<QMessageBox*>(QStringLiteral("helpMessage"));
    if (box == nullptr || !box->isVisible()) return;
    seen = true;
    caption = box->windowTitle();
    text = box->text();
    heldWhileOpen = window->GameHeld();
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(5);
  Press(Qt::Key_F1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 5000));
  // PATH belongs to the whole process, so it is put back for later tests, but only after the wait:
  // the opener is looked up by it.
  qputenv("PATH", oldPath);
  EXPECT_EQ(caption, "帮助说明");
  EXPECT_TRUE(text.contains("help.htm")) << text.toStdString();
  EXPECT_TRUE(heldWhileOpen);
  EXPECT_TRUE(Paused);  // F1 paused the game before the desktop was asked
  EXPECT_FALSE(QFile::exists(cwd.Path("planted-ran")));
}

// Each case fails at another point. The first has an opener that reports success, so only the
// missing file can bring the message; the others have the file, and their opener returns 3, is
// killed by a signal, or is not there.
INSTANTIATE_TEST_SUITE_P(Help, HelpFails,
                         ::testing::Values(HelpFailure{"NoHelpFile", false, "#!/bin/sh\nexit 0\n"},
                                           HelpFailure{"NoProgramForIt", true, "#!/bin/sh\nexit 3\n"},
                                           HelpFailure{"OpenerCrashes", true, "#!/bin/sh\nkill -9 $$\n"},
                                           HelpFailure{"NoOpenerAtAll", true, nullptr}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Commands, MinimisingPausesAndRestoringDoesNotResume) {
  StartGame();
  window->SpeedButtonmin->click();
  // Lets the change of window state be delivered before it is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isMinimized());
  EXPECT_TRUE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "继续");
  const std::string board = Board();
  clock.Advance(5000);
  EXPECT_EQ(Board(), board);

  // Restoring the window does not resume: after another 5000 ms the board is the same, and the
  // player has to press F3.
  window->showNormal();
  QCoreApplication::processEvents();
  clock.Advance(5000);
  EXPECT_TRUE(Paused);
  EXPECT_EQ(Board(), board);

  // Minimised by anything else (the window manager, the task bar): the same.
  Press(Qt::Key_F3);
  ASSERT_FALSE(Paused);
  window->setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(Paused);
  // Minimised while paused: the pause stays as it is.
  window->showNormal();
  // A handler that merely toggled the pause would end it here.
  window->showMinimized();
  EXPECT_TRUE(Paused);
}

TEST_F(Commands, TheOpenMenuHoldsTheGameAndAStartFromItStillAsks) {
  StartGame();
  const std::string board = Board();
  window->MainPopupMenu->popup(window->mapToGlobal(QPoint(50, 50)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->MainPopupMenu));
  // Ten rows' worth of time at 500 ms a row passes under the open menu. The caption stays at 暂停,
  // so this is a hold and not a pause.
  clock.Advance(5000);
  EXPECT_EQ(Board(), board);
  EXPECT_EQ(window->Speedzanting->text(), "暂停");
  window->MainPopupMenu->hide();
  EXPECT_FALSE(window->GameHeld());
  const int row = window->Game->PosY;
  clock.Advance(window->Game->DropInterval);
  EXPECT_EQ(window->Game->PosY, row + 1);

  // Choosing "开始新一局" from the open menu: the menu lets go before the question holds.
  window->MainPopupMenu->popup(window->mapToGlobal(QPoint(50, 50)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->MainPopupMenu));
  // Checked while the question is open: the menu letting go must not leave the game running behind
  // the box.
  TBoxAnswerer answerer(QMessageBox::Ok, [&](QMessageBox&) { EXPECT_TRUE(window->GameHeld()); });
  QTest::keyClick(window->MainPopupMenu, Qt::Key_Down);
  QTest::keyClick(window->MainPopupMenu, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.seen; }, 2000));
  // Both holds have to be given back. One left over would keep the new game still for good.
  EXPECT_FALSE(window->GameHeld());
  EXPECT_TRUE(window->Game->Active);
  EXPECT_FALSE(Paused);
}

TEST_F(Commands, MessagesOverARunningGameHoldItUntilTheLastIsAnswered) {
  StartGame();
  const std::string board = Board();
  // Any of the game's messages: they share one path with the music's. Two at once here.
  window->HelpFailed();
  window->HelpFailed();
  const QList<QMessageBox*> boxes = window->findChildren<QMessageBox*>(QStringLiteral("helpMessage"));
  ASSERT_EQ(boxes.size(), 2);
  clock.Advance(5000);
  EXPECT_EQ(Board(), board);
  EXPECT_FALSE(Paused);
  // Only one of the two is answered, so the hold has to last as long as a box remains; letting go
  // at the first answer would start gravity behind the second.
  boxes[0]->button(QMessageBox::Ok)->click();
  QCoreApplication::processEvents();
  clock.Advance(5000);
  EXPECT_EQ(Board(), board);  // the other one is still open
  boxes[1]->button(QMessageBox::Ok)->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->GameHeld());
  const int row = window->Game->PosY;
  clock.Advance(window->Game->DropInterval);
  EXPECT_EQ(window->Game->PosY, row + 1);
}

TEST_F(Commands, AFixedSpeedOutlivesNewGamesUntilNormalSpeedReturns) {
  window->MainPopupMenu->N51->trigger();
  // The level takes effect at once, even with no game started yet.
  EXPECT_EQ(window->Game->DropInterval, 100);
  StartGame();
  EXPECT_EQ(window->Game->DropInterval, 100);
  // The timer is checked beside the game's own value, since it is the timer that sets the pace of
  // the fall.
  EXPECT_EQ(window->Game->DropTimer.Interval(), 100);
  const int row = window->Game->PosY;
  clock.Advance(100);
  EXPECT_EQ(window->Game->PosY, row + 1);
  {
    TBoxAnswerer answerer(QMessageBox::Ok);
    Press(Qt::Key_F2);
  }
  EXPECT_EQ(window->Game->DropInterval, 100);

  window->MainPopupMenu->N14->trigger();
  EXPECT_EQ(window->Game->DropInterval, 100);  // only the next start changes it
  {
    TBoxAnswerer answerer(QMessageBox::Ok);
    Press(Qt::Key_F2);
  }
  // Normal speed was chosen during the last game, and this restart is the first start since then,
  // so 100 goes back to 500 in the value and in the timer.
  EXPECT_EQ(window->Game->DropInterval, 500);
  EXPECT_EQ(window->Game->DropTimer.Interval(), 500);
}

TEST_F(Commands, SpeedLevelsSetTheirIntervals) {
  const std::pair<QAction*, int> levels[] = {{window->MainPopupMenu->N15, 500},
                                             {window->MainPopupMenu->N21, 400},
                                             {window->MainPopupMenu->N31, 300},
                                             {window->MainPopupMenu->N41, 200},
                                             {window->MainPopupMenu->N51, 100}};
  // No level has an interval of 1. The first level's 500 is also the default, so without this it
  // would pass even if N15 did nothing.
  window->Game->DropInterval = 1;
  for (const auto& [item, interval] : levels) {
    item->trigger();
    EXPECT_EQ(window->Game->DropInterval, interval) << item->text().toStdString();
  }
}

// Looks through the whole sequence and not just the pieces already played. Entry 0 is left out,
// and a type above 28 counts as advanced: 28 does not, 29 does.
bool HasAdvancedPieces() {
  return std::any_of(Sequence.begin() + 1, Sequence.end(), [](int type) { return type > 28; });
}

TEST_F(Commands, TheAdvancedOptionIsReadAtStartAndLockedDuringAGame) {
  StartGame();
  EXPECT_FALSE(HasAdvancedPieces());
  EXPECT_FALSE(window->MainPopupMenu->N22->isEnabled());

  Script({25}, std::vector<std::string>(20, "OOOOOOOOOOO."));  // game over
  ASSERT_TRUE(window->labelover->isVisible());
  // The end of the game unlocks the option. Ticking it takes effect with the F2 below, which draws
  // up a sequence that holds advanced types and locks the option again.
  EXPECT_TRUE(window->MainPopupMenu->N22->isEnabled());
  window->MainPopupMenu->N22->trigger();
  ASSERT_TRUE(window->MainPopupMenu->N22->isChecked());
  Press(Qt::Key_F2);  // no question after game over
  EXPECT_TRUE(HasAdvancedPieces());
  EXPECT_FALSE(window->MainPopupMenu->N22->isEnabled());
  EXPECT_FALSE(window->labelover->isVisible());
}

}  // namespace

// The commands: start and restart with their question, pause, exit, help, minimise, speeds and
// the advanced pieces.
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "AppFixture.h"

namespace {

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
  EXPECT_FALSE(window->N22->isEnabled());
  EXPECT_TRUE(window->Game->Active);
  EXPECT_EQ(SequencePos, 1);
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

TEST_F(Commands, RestartCancelledLeavesTheGameAsItWasAndGravityRunsBehindTheQuestion) {
  StartGame();
  window->Game->Score = 1234;
  clock.Advance(1000);
  const int rowBefore = window->Game->PosY;
  int rowWhileAsking = -1;
  std::string boardWhileAsking;
  TBoxAnswerer answerer(QMessageBox::Cancel, [&](QMessageBox&) {
    clock.Advance(window->Game->DropInterval);
    rowWhileAsking = window->Game->PosY;
    boardWhileAsking = Board();
  });
  Press(Qt::Key_F2);
  ExpectRestartQuestion(answerer, window.get());
  EXPECT_EQ(rowWhileAsking, rowBefore + 1);
  EXPECT_EQ(Board(), boardWhileAsking);
  EXPECT_EQ(window->Game->Score, 1234);
  EXPECT_EQ(SequencePos, 1);
  EXPECT_EQ(EffectNames(), QStringList{"start"});
  EXPECT_TRUE(window->Game->Active);
}

TEST_F(Commands, RestartConfirmedStartsANewGame) {
  StartGame();
  Script({1}, {"OOOOOOOOOOO."});
  window->Game->Score = 5000;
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
  EXPECT_FALSE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "暂停");
  const int row = window->Game->PosY;
  clock.Advance(window->Game->DropInterval);
  EXPECT_EQ(window->Game->PosY, row + 1);
}

// Qt's own timers, a real modal loop: gravity keeps ticking behind the open question.
TEST(CommandsOnQtTimers, GravityTicksBehindTheOpenQuestion) {
  TCurrentDir cwd;
  TMainFram window(TMainFram::Options{nullptr, false});
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_F2);
  ASSERT_TRUE(window.Game->Active);

  int rowAtOpen = -1;
  int rowAfterWait = -1;
  bool stillOpen = false;
  TBoxAnswerer answerer(QMessageBox::Cancel, [&](QMessageBox& box) {
    rowAtOpen = window.Game->PosY;
    QTest::qWait(1200);
    rowAfterWait = window.Game->PosY;
    stillOpen = box.isVisible();
  });
  QTest::keyClick(&window, Qt::Key_F2);
  ASSERT_TRUE(answerer.seen);
  EXPECT_TRUE(stillOpen);
  EXPECT_GE(rowAfterWait - rowAtOpen, 2);  // 500 ms a row
  EXPECT_LE(rowAfterWait - rowAtOpen, 3);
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
  Press(Qt::Key_Left);
  Press(Qt::Key_Space);
  EXPECT_EQ(Board(), board);

  Press(Qt::Key_F3);
  EXPECT_FALSE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "暂停");
  EXPECT_EQ(EffectNames(), QStringList({"start", "pause", "pause"}));
  EXPECT_EQ(window->Game->PosY, row);
  clock.Advance(window->Game->DropInterval);
  EXPECT_EQ(window->Game->PosY, row + 1);
}

TEST_F(Commands, PauseHoldsARowClearingWipe) {
  StartGame();
  Script({25}, {"OOOOO..OOOOO"});  // the square fills the gap in the bottom row
  Press(Qt::Key_Space);
  clock.Advance(60);  // the wipe's first step (51 ms) has opened the middle
  ASSERT_EQ(Bottom(*window->Game, 2), ".....OO.....\nOOOOO..OOOOO\n");
  Press(Qt::Key_F3);
  const std::string board = Board();
  clock.Advance(10000);
  EXPECT_EQ(Board(), board);
  EXPECT_EQ(window->Game->Score, 0);

  Press(Qt::Key_F3);
  clock.Advance(300);
  EXPECT_EQ(window->Game->Score, 150);
  EXPECT_EQ(window->Labelsoure->text(), "150");
  EXPECT_EQ(Bottom(*window->Game, 2), "............\n.....OO.....\n");
}

TEST_F(Commands, ALandedPieceTakesNoMovesAfterResume) {
  StartGame();
  Script({25});
  Press(Qt::Key_Space);
  const std::string landed = ".....OO.....\n.....OO.....\n";
  ASSERT_EQ(Bottom(*window->Game, 2), landed);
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
  Script({25}, stack);
  ASSERT_TRUE(window->labelover->isVisible());
  effects->clear();
  Press(Qt::Key_F3);
  EXPECT_FALSE(Paused);
  EXPECT_EQ(window->Speedzanting->text(), "暂停");
  EXPECT_TRUE(EffectNames().isEmpty());
}

TEST_F(Commands, ExitAsksAndOnlyOkEnds) {
  int terminations = 0;
  window->terminate = [&] { ++terminations; };
  {
    TBoxAnswerer answerer(QMessageBox::Cancel);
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

TEST_F(Commands, HelpOpensTheLocalPageByItsAbsoluteUrl) {
  std::vector<QUrl> opened;
  window->openDocument = [&](const QUrl& url) { opened.push_back(url); };
  Press(Qt::Key_F1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].isLocalFile());
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(cwd.Path("help.htm")));
  EXPECT_TRUE(QDir::isAbsolutePath(opened[0].toLocalFile()));
}

TEST_F(Commands, MinimiseMinimises) {
  window->SpeedButtonmin->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isMinimized());
}

TEST_F(Commands, AFixedSpeedOutlivesNewGamesUntilNormalSpeedReturns) {
  window->N51->trigger();
  EXPECT_EQ(window->Game->DropInterval, 100);
  StartGame();
  EXPECT_EQ(window->Game->DropInterval, 100);
  EXPECT_EQ(window->Game->DropTimer.Interval(), 100);
  const int row = window->Game->PosY;
  clock.Advance(100);
  EXPECT_EQ(window->Game->PosY, row + 1);
  {
    TBoxAnswerer answerer(QMessageBox::Ok);
    Press(Qt::Key_F2);
  }
  EXPECT_EQ(window->Game->DropInterval, 100);

  window->N14->trigger();
  EXPECT_EQ(window->Game->DropInterval, 100);  // only the next start changes it
  {
    TBoxAnswerer answerer(QMessageBox::Ok);
    Press(Qt::Key_F2);
  }
  EXPECT_EQ(window->Game->DropInterval, 500);
  EXPECT_EQ(window->Game->DropTimer.Interval(), 500);
}

TEST_F(Commands, SpeedLevelsSetTheirIntervals) {
  const std::pair<QAction*, int> levels[] = {
      {window->N15, 500}, {window->N21, 400}, {window->N31, 300}, {window->N41, 200}, {window->N51, 100}};
  window->Game->DropInterval = 1;
  for (const auto& [item, interval] : levels) {
    item->trigger();
    EXPECT_EQ(window->Game->DropInterval, interval) << item->text().toStdString();
  }
}

bool HasAdvancedPieces() {
  return std::any_of(Sequence.begin() + 1, Sequence.end(), [](int type) { return type > 28; });
}

TEST_F(Commands, TheAdvancedOptionIsReadAtStartAndLockedDuringAGame) {
  StartGame();
  EXPECT_FALSE(HasAdvancedPieces());
  EXPECT_FALSE(window->N22->isEnabled());

  Script({25}, std::vector<std::string>(20, "OOOOOOOOOOO."));  // game over
  ASSERT_TRUE(window->labelover->isVisible());
  EXPECT_TRUE(window->N22->isEnabled());
  window->N22->trigger();
  ASSERT_TRUE(window->N22->isChecked());
  Press(Qt::Key_F2);  // no question after game over
  EXPECT_TRUE(HasAdvancedPieces());
  EXPECT_FALSE(window->N22->isEnabled());
  EXPECT_FALSE(window->labelover->isVisible());
}

}  // namespace

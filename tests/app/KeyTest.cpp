// Keys on the engine: the arrows, Space and Ctrl, the numeric pad, keyboard repeat and the
// soft drop's release; then a whole game played through keys and commands.
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include "AppFixture.h"

namespace {

using Keys = TAppTest;

// What a table row may expect of its key. Each value has its own case in the switch below, and a
// new one without a case there would check nothing.
enum class Expect { Left, Right, Rotate, SoftDrop, HardDrop, Nothing };

// All rows share one running game, and the script gives each the same T at the same place, so a
// row's expectation doesn't depend on the rows before it.
TEST_F(Keys, EachKeyActsOnTheFallingPiece) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Expect expect;
  };
  const Case cases[] = {
      {"Left", Qt::Key_Left, Qt::NoModifier, Expect::Left},
      {"Right", Qt::Key_Right, Qt::NoModifier, Expect::Right},
      {"Up", Qt::Key_Up, Qt::NoModifier, Expect::Rotate},
      {"Down", Qt::Key_Down, Qt::NoModifier, Expect::SoftDrop},
      {"Space", Qt::Key_Space, Qt::NoModifier, Expect::HardDrop},
      {"Ctrl", Qt::Key_Control, Qt::NoModifier, Expect::HardDrop},
      {"pad 4", Qt::Key_4, Qt::KeypadModifier, Expect::Left},
      {"pad 6", Qt::Key_6, Qt::KeypadModifier, Expect::Right},
      {"pad 8", Qt::Key_8, Qt::KeypadModifier, Expect::Rotate},
      {"pad 2", Qt::Key_2, Qt::KeypadModifier, Expect::SoftDrop},
      {"4 off the pad", Qt::Key_4, Qt::NoModifier, Expect::Nothing},
      {"2 off the pad", Qt::Key_2, Qt::NoModifier, Expect::Nothing},
  };
  StartGame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script({21});  // a T at column 5, row 1, free to move and turn
    // Taken after the script has set the piece and before the press, so that a difference can come
    // only from the key.
    const std::string before = Board();
    QTest::keyPress(window.get(), c.key, c.modifiers);
    const TVexa& game = *window->Game;
    switch (c.expect) {
      case Expect::Left: EXPECT_EQ(game.PosX, 4); break;
      case Expect::Right: EXPECT_EQ(game.PosX, 6); break;
      case Expect::Rotate: EXPECT_EQ(game.CurType, 22); break;
      case Expect::SoftDrop: EXPECT_EQ(game.DropTimer.Interval(), 20); break;
      case Expect::HardDrop:
        // A hard drop settles the piece within the press itself: the clock isn't advanced here,
        // yet the T must already lie in the last two rows, its bar in columns 6 to 8.
        EXPECT_FALSE(game.Active);
        EXPECT_EQ(Bottom(game, 2), "......T.....\n.....TTT....\n");
        break;
      case Expect::Nothing:
        // The timer is checked as well as the board, because a soft drop is recognised here by its
        // interval: a plain 2 taken for the pad's would show as 20 instead of 500.
        EXPECT_EQ(Board(), before);
        EXPECT_EQ(game.DropTimer.Interval(), 500);
        break;
    }
    // Ends the soft drop of the Down and pad 2 rows, so that the next row doesn't begin with the
    // key still held.
    QTest::keyRelease(window.get(), c.key, c.modifiers);
  }
}

// Builds the event by hand to set the auto-repeat flag, which tells a held key's events from real
// ones. sendEvent delivers before it returns and doesn't take ownership, so the event can live on
// the stack and callers can check the result on the next line.
void SendKey(QWidget* to, QEvent::Type type, Qt::Key key, bool autoRepeat) {
  QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(to, &event);
}

TEST_F(Keys, EveryRepeatedPressActsAgain) {
  StartGame();
  Script({21});
  SendKey(window.get(), QEvent::KeyPress, Qt::Key_Left, false);
  for (int i = 0; i < 3; ++i) SendKey(window.get(), QEvent::KeyPress, Qt::Key_Left, true);
  // One real press and three repeats move the piece four columns: 5 - 4 = 1. A game that ignored
  // repeats would leave it at 4.
  EXPECT_EQ(window->Game->PosX, 1);
  SendKey(window.get(), QEvent::KeyPress, Qt::Key_Up, true);
  SendKey(window.get(), QEvent::KeyPress, Qt::Key_Up, true);
  // Two turns, 21 to 22 to 23, from repeats alone: no real press of Up came first.
  EXPECT_EQ(window->Game->CurType, 23);
}

TEST_F(Keys, OnlyARealReleaseEndsTheSoftDrop) {
  StartGame();
  Script({21});
  TVexa& game = *window->Game;
  SendKey(window.get(), QEvent::KeyPress, Qt::Key_Down, false);
  EXPECT_EQ(game.DropTimer.Interval(), 20);
  // The repeat's release and press pairs of some platforms.
  for (int i = 0; i < 3; ++i) {
    SendKey(window.get(), QEvent::KeyRelease, Qt::Key_Down, true);
    // Checked between the release and the press, because the press that follows would set 20 again
    // and hide a soft drop that had wrongly ended.
    EXPECT_EQ(game.DropTimer.Interval(), 20);
    SendKey(window.get(), QEvent::KeyPress, Qt::Key_Down, true);
  }
  const int row = game.PosY;
  clock.Advance(60);
  // At 20 ms a row, 60 ms make three rows; at the normal 500 ms the piece wouldn't have moved.
  EXPECT_EQ(game.PosY, row + 3);
  SendKey(window.get(), QEvent::KeyRelease, Qt::Key_Down, false);
  EXPECT_EQ(game.DropTimer.Interval(), 500);
}

TEST_F(Keys, AWholeGameThroughKeysAndCommandsEndsInGameOver) {
  Press(Qt::Key_F2);
  Script({21, 1, 13, 5, 25, 17, 9});  // every shape, in a fixed order: the same game each run
  int step = 0;
  // Ends as soon as the game over label shows. The limit only keeps a game that never ends from
  // hanging the test; the assertion after the loop then reports it.
  for (; step < 5000 && !window->labelover->isVisible(); ++step) {
    // Each round of eight steps has two hard drops, at 4 and 7, so pieces pile up and the game
    // must end. The other steps move, turn and soft drop by both the arrows and the pad.
    switch (step % 8) {
      case 0: QTest::keyClick(window.get(), Qt::Key_Left); break;
      case 1: QTest::keyClick(window.get(), Qt::Key_Up); break;
      case 2: QTest::keyClick(window.get(), Qt::Key_6, Qt::KeypadModifier); break;
      case 3:
        QTest::keyPress(window.get(), Qt::Key_Down);
        clock.Advance(100);
        QTest::keyRelease(window.get(), Qt::Key_Down);
        break;
      case 4: QTest::keyClick(window.get(), Qt::Key_Space); break;
      case 5: QTest::keyClick(window.get(), Qt::Key_8, Qt::KeypadModifier); break;
      case 6:
        // 48 is a multiple of 8, so steps 6, 54, 102 and so on all come through this case: one
        // visit in six pauses. The second F3 resumes, so the next step finds the game running.
        if (step % 48 == 6) {  // a pause now and then changes nothing of the outcome
          Press(Qt::Key_F3);
          clock.Advance(1000);
          Press(Qt::Key_F3);
        }
        break;
      case 7: QTest::keyClick(window.get(), Qt::Key_Control); break;
    }
    clock.Advance(60);
  }
  ASSERT_TRUE(window->labelover->isVisible()) << "no game over after " << step << " steps";
  // Guards against a label that is visible too early, which would end the loop with hardly a key
  // played. It also means step 6 was reached, on which the pause effect checked below depends.
  EXPECT_GT(step, 10);
  EXPECT_FALSE(window->ActionList1.topause->isEnabled());
  EXPECT_FALSE(window->Speedzanting->isEnabled());
  // With the game over, this item can be chosen again, as it can before the first game.
  EXPECT_TRUE(window->MainPopupMenu->N22->isEnabled());
  EXPECT_EQ(EffectNames().first(), "start");
  EXPECT_EQ(EffectNames().last(), "lose");
  EXPECT_TRUE(EffectNames().contains("down"));
  EXPECT_TRUE(EffectNames().contains("turn"));
  EXPECT_TRUE(EffectNames().contains("pause"));
  // Counts the cells that were really compared, since on a board with nothing visible the loop
  // would pass without checking anything.
  int shown = 0;
  for (int c = 1; c <= kColumns; ++c)
    for (int r = 1; r <= kRows; ++r) {
      const TSprite& cell = window->Game->Cell(c, r);
      if (!cell.Visible()) continue;
      ++shown;
      EXPECT_EQ(cell.Bitmap(), "hy") << "column " << c << " row " << r;
    }
  EXPECT_GT(shown, 0);

  // Nothing moves after the end, and the pause command stays off.
  const std::string board = Board();
  // Covers the ways the board could still change: the keys, the pause command and the clock, whose
  // 5000 ms would be ten rows of falling at 500 ms each.
  for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Space}) QTest::keyClick(window.get(), key);
  Press(Qt::Key_F3);
  clock.Advance(5000);
  EXPECT_EQ(Board(), board);
  EXPECT_FALSE(Paused);
}

}  // namespace

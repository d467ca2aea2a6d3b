// The timer rule, the fit test and drawing the piece.
#include <gtest/gtest.h>

#include "EngineRig.h"

using Tick = TVirtualClock::Tick;

TEST(TimerRule, ChangesRestartThePeriodAndRepeatsChangeNothing) {
  TVirtualClock clock;
  int ticks = 0;
  TTimer timer(clock, "T", 100, [&] { ++ticks; });
  clock.StartLog();

  clock.Advance(500);
  EXPECT_EQ(ticks, 0) << "created disabled";

  timer.SetEnabled(true);  // t=500, first tick at 600
  clock.Advance(150);      // t=650
  timer.SetEnabled(true);  // already on: no shift
  timer.SetInterval(100);  // same interval: no shift
  clock.Advance(50);       // t=700: tick
  timer.SetInterval(30);   // t=700: restart, ticks at 730, 760
  clock.Advance(70);       // t=770
  timer.SetEnabled(false);
  clock.Advance(100);
  timer.SetEnabled(true);  // t=870: next at 900
  clock.Advance(30);
  timer.SetInterval(0);  // a zero interval never ticks
  clock.Advance(100);

  const std::vector<Tick> expected = {{600, "T"}, {700, "T"}, {730, "T"}, {760, "T"}, {900, "T"}};
  EXPECT_EQ(clock.Log(), expected);
}

TEST(TimerRule, DueTicksFireInOrderAndAHandlerMayRearm) {
  TVirtualClock clock;
  std::vector<std::string> order;
  TTimer* bPtr = nullptr;
  TTimer a(clock, "A", 10, [&] {
    order.push_back("A");
    bPtr->SetInterval(5);
  });
  TTimer b(clock, "B", 10, [&] { order.push_back("B"); });
  bPtr = &b;
  a.SetEnabled(true);
  b.SetEnabled(true);
  clock.StartLog();
  clock.Advance(20);
  // A ties with B at 10 and goes first (started first); it restarts B, which then ticks at 15, 20.
  const std::vector<Tick> expected = {{10, "A"}, {15, "B"}, {20, "A"}, {20, "B"}};
  EXPECT_EQ(clock.Log(), expected);
}

TEST(Board, CreateMakesEverySpriteHiddenAndTimersIdle) {
  TEngineRig rig;
  EXPECT_EQ(rig.board.Sprites().size(), 252u);
  EXPECT_EQ(rig.window.Sprites().size(), 50u);
  for (const TSprite* sprite : rig.board.Sprites()) EXPECT_FALSE(sprite->Visible());
  EXPECT_EQ(rig.game.Cell(1, 1).Bounds(), (TRect{0, 0, 20, 20}));
  EXPECT_EQ(rig.game.Cell(12, 21).Bounds(), (TRect{220, 400, 20, 20}));
  EXPECT_EQ(rig.game.NextPreview(1).Bounds().width, 15);
  // Stored column by column, which is the stacking order.
  EXPECT_EQ(rig.board.Sprites()[1], &rig.game.Cell(1, 2));
  EXPECT_FALSE(rig.game.DropTimer.Enabled());
  EXPECT_FALSE(rig.game.EffectTimer.Enabled());
  EXPECT_EQ(rig.game.DropTimer.Interval(), 500);
  EXPECT_EQ(rig.game.EffectTimer.Interval(), 51);
  EXPECT_EQ(rig.game.DropInterval, 500);
  EXPECT_FALSE(rig.game.Active);
}

TEST(Board, CanPlace) {
  TEngineRig rig;
  TVexa& g = rig.game;
  SetBottom(g, {"......I....."});
  // A vertical bar (type 2), cells in column PosX + 2.
  g.CurType = 2;
  g.CurCount = 4;
  g.CurShape = ShapeTable[2];
  struct Case {
    const char* what;
    TPoint pos;
    TPoint target;
    int shapeType;
    bool fits;
  };
  const Case cases[] = {
      {"one step down overlaps itself", {5, 1}, {5, 2}, 2, true},
      {"against the right wall, one further right", {10, 1}, {11, 1}, 2, false},
      {"at the right wall", {9, 1}, {10, 1}, 2, true},
      {"left wall", {-1, 1}, {-2, 1}, 2, false},
      {"onto a shown cell", {5, 17}, {5, 18}, 2, false},
      {"down to the floor", {4, 17}, {4, 18}, 2, true},
      {"below the floor", {4, 18}, {4, 19}, 2, false},
      {"upright bar turned flat in place", {5, 1}, {5, 1}, 3, true},
  };
  for (const Case& c : cases) {
    g.PosX = c.pos.x;
    g.PosY = c.pos.y;
    EXPECT_EQ(g.CanPlace(c.target, ShapeTable[c.shapeType]), c.fits) << c.what;
  }
}

TEST(Board, AFreshFlatBarCannotTurnUpright) {
  TEngineRig rig;
  rig.StartWith({1});
  EXPECT_EQ(rig.game.PosY, 0);
  rig.game.Rotate();
  EXPECT_EQ(rig.game.CurType, 1) << "row 0 is off the board";
  rig.clock.Advance(500);
  rig.game.Rotate();
  EXPECT_EQ(rig.game.CurType, 2);
}

TEST(Board, RedrawPieceMovesTheDrawingAndClearBoardKeepsLaterPreviews) {
  TEngineRig rig;
  TVexa& g = rig.game;
  rig.StartWith({21});  // T: ..#./.###
  EXPECT_EQ(Picture(g).substr(0, 26), "......T.....\n.....TTT....\n");
  g.RedrawPiece({g.PosX, g.PosY}, g.CurShape);  // the same place: simply redrawn
  EXPECT_EQ(Picture(g).substr(0, 26), "......T.....\n.....TTT....\n");
  const TPoint old{g.PosX, g.PosY};
  g.PosY += 1;
  g.RedrawPiece(old, g.CurShape);
  EXPECT_EQ(Picture(g).substr(0, 39), "............\n......T.....\n.....TTT....\n");

  g.NextPreview(5).Show();
  g.AfterNextPreview(25).Show();
  g.ClearBoard();
  EXPECT_EQ(Picture(g), Lines(std::vector<std::string>(21, "............")));
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(g.NextPreview(i).Visible() || g.AfterNextPreview(i).Visible());
  EXPECT_TRUE(g.NextPreview(5).Visible());
  EXPECT_TRUE(g.AfterNextPreview(25).Visible());
}

namespace {

struct CountingObserver final : TSpriteObserver {
  void SpriteChanged(const TRect& area) override { areas.push_back(area); }
  std::vector<TRect> areas;
};

}  // namespace

TEST(Board, OnlyRealChangesReachTheFrontEnd) {
  TEngineRig rig;
  rig.StartWith({25});
  CountingObserver observer;
  rig.board.SetObserver(&observer);
  rig.clock.Advance(500);  // a square steps down one row: the top two cells go, the lower two come
  EXPECT_EQ(observer.areas.size(), 4u);
  observer.areas.clear();
  rig.game.MoveLeft();
  EXPECT_EQ(observer.areas.size(), 4u);
  observer.areas.clear();
  rig.game.Cell(1, 21).SetBitmap("tt");  // hidden: nothing to paint
  rig.game.Cell(1, 21).Hide();
  EXPECT_TRUE(observer.areas.empty());
  rig.board.SetObserver(nullptr);
}

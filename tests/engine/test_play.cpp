// Play on the virtual clock: gravity, soft drop, landing, the wipe, collapse, scoring, previews,
// game over and the pause.
#include <gtest/gtest.h>

#include "EngineRig.h"

using Tick = TVirtualClock::Tick;

namespace {

// Expected ticks for the gravity timer alone, so a log compared with this list also fails when the
// wipe timer has ticked in between.
std::vector<Tick> Drops(std::initializer_list<std::int64_t> times) {
  std::vector<Tick> ticks;
  for (std::int64_t t : times) ticks.push_back({t, "DropTimer"});
  return ticks;
}

const std::string kEmptyRow = "............";

}  // namespace

TEST(Gravity, TicksEveryIntervalAndTheSoftDropStepsTwentyMsAfterTheKey) {
  TEngineRig rig;
  rig.StartWith({25});
  rig.clock.StartLog();
  // A tick due at the very end of an advance still fires within it: the advances here add up to
  // 1675, the time of the last expected tick.
  rig.clock.Advance(1000);
  EXPECT_EQ(rig.game.PosY, 3);
  rig.clock.Advance(130);          // t=1130
  rig.game.SetDropInterval(20);    // key down
  rig.clock.Advance(10);           // t=1140
  // The key went down at 1130, so the step is due at 1150; a restart here would move it to 1160.
  rig.game.SetDropInterval(20);    // keyboard repeat: must not push the step back
  rig.clock.Advance(35);           // t=1175
  // The release starts a full interval from now, not from the last step: 1175 + 500 = 1675, not
  // 1670.
  rig.game.RestoreDropInterval();  // key up
  rig.clock.Advance(500);
  EXPECT_EQ(rig.clock.Log(), Drops({500, 1000, 1150, 1170, 1675}));
}

TEST(Gravity, EveryNewPieceEndsASoftDropWhileTheKeyIsHeld) {
  TEngineRig rig;
  rig.StartWith({25});
  rig.game.SetDropInterval(20);
  rig.clock.StartLog();
  rig.clock.Advance(400);  // 19 steps down to the floor, the 20th lands and brings the next piece
  EXPECT_EQ(SequencePos, 2);
  EXPECT_EQ(rig.host.effects, std::vector<std::string>{"down"});
  EXPECT_EQ(rig.clock.Log().back().at, 400);
  // The new piece puts the interval back by itself, without a key release, so the next tick is at
  // 900 and not at 420.
  EXPECT_EQ(rig.game.DropTimer.Interval(), 500);
  rig.clock.Advance(500);
  EXPECT_EQ(rig.clock.Log().back().at, 900);
  EXPECT_EQ(Bottom(rig.game, 2), ".....OO.....\n.....OO.....\n");
}

TEST(Gravity, ASoftDropWhileALandedPieceWaitsBringsTheNextOneTwentyMsLater) {
  TEngineRig rig;
  rig.StartWith({25});
  rig.clock.Advance(100);
  rig.game.HardDrop();  // lands at t=100; the next piece waits for the tick at 600
  EXPECT_EQ(SequencePos, 1);
  rig.clock.StartLog();
  rig.clock.Advance(100);
  // At t=200 this cuts the wait for 600 down to 220. That tick brings the next piece, which ends
  // the soft drop, so the following tick is at 220 + 500 = 720 and merely moves the piece.
  rig.game.SetDropInterval(20);
  rig.clock.Advance(520);
  EXPECT_EQ(rig.clock.Log(), Drops({220, 720}));
  EXPECT_EQ(SequencePos, 2);
}

TEST(Landing, TheWipeRunsFromTheCentreOutAtShrinkingIntervals) {
  TEngineRig rig;
  // The gap is in column 7, where the bar comes down. Its lowest cell completes row 21 and the
  // other three stand above it in rows 18 to 20.
  rig.StartOver(2, {"IIIIII.IIIII"});
  rig.clock.Advance(1000);
  rig.clock.StartLog();
  rig.game.HardDrop();
  EXPECT_EQ(rig.host.effects, std::vector<std::string>{"xc"});
  EXPECT_FALSE(rig.game.Active);
  EXPECT_FALSE(rig.game.DropTimer.Enabled());

  const std::vector<std::string> rows = {"IIIII..IIIII", "IIII....IIII", "III......III", "II........II",
                                         "I..........I"};
  for (const std::string& row : rows) {
    // Advancing by the current interval lands exactly on the next step. Each of these five steps
    // hides one more pair of columns: 6 and 7 first, then 5 and 8, out to 2 and 11.
    rig.clock.Advance(rig.game.EffectTimer.Interval());
    EXPECT_EQ(Bottom(rig.game, 1), row + "\n");
  }
  rig.clock.Advance(1);
  // Collapsed in the sixth step: the bar's upper three cells came down one row.
  EXPECT_EQ(Bottom(rig.game, 3), "......I.....\n......I.....\n......I.....\n");
  // The gaps after the drop at 1000 are 51, 41, 31, 21, 11 and 1 ms, 156 in all.
  const std::vector<Tick> wipe = {{1051, "EffectTimer"}, {1092, "EffectTimer"}, {1123, "EffectTimer"},
                                  {1144, "EffectTimer"}, {1155, "EffectTimer"}, {1156, "EffectTimer"}};
  EXPECT_EQ(rig.clock.Log(), wipe);
  EXPECT_FALSE(rig.game.EffectTimer.Enabled());
  EXPECT_TRUE(rig.game.DropTimer.Enabled());
  EXPECT_EQ(rig.game.Score, 150);
  EXPECT_EQ(rig.host.scoreUpdates, 1);

  rig.clock.Advance(500);  // gravity restarted at the collapse: the next piece at 1656
  EXPECT_EQ(rig.clock.Log().back(), (Tick{1656, "DropTimer"}));
  EXPECT_EQ(SequencePos, 2);
  EXPECT_TRUE(rig.game.Active);
}

TEST(Landing, WithoutTheWipeAGravityLandingBringsTheNextPieceInTheSameTick) {
  TEngineRig rig;
  rig.host.clearEffect = false;
  rig.StartOver(2, {"IIIIII.IIIII"});
  rig.clock.Advance(8500);  // 17 steps: the bar stands on rows 18..21
  EXPECT_EQ(SequencePos, 1);
  // The 18th tick finds the floor under the bar, so landing, collapse, score and next piece all
  // happen inside it. After a hard drop the next piece waits for a tick of its own.
  rig.clock.Advance(500);
  EXPECT_EQ(SequencePos, 2);
  EXPECT_TRUE(rig.game.Active);
  EXPECT_EQ(rig.game.Score, 150);
  EXPECT_EQ(Bottom(rig.game, 3), "......I.....\n......I.....\n......I.....\n");
}

TEST(Landing, WithoutTheWipeAHardDropBringsTheNextPieceAtTheNextTick) {
  TEngineRig rig;
  rig.host.clearEffect = false;
  rig.StartOver(2, {"IIIIII.IIIII"});
  rig.clock.Advance(200);
  rig.game.HardDrop();
  EXPECT_EQ(rig.game.Score, 150);
  EXPECT_EQ(SequencePos, 1);
  // Now t=699. The drop at 200 started a new interval that ends at 700; a timer still running from
  // the start would have ticked at 500 and already brought the piece.
  rig.clock.Advance(499);
  EXPECT_EQ(SequencePos, 1);
  rig.clock.Advance(1);
  EXPECT_EQ(SequencePos, 2);
}

TEST(Collapse, SeparatedRowsCloseAndRowsBelowStay) {
  TEngineRig rig;
  // The strings fill rows 16 to 21, top row first, so the full ones are rows 18 and 20.
  SetBottom(rig.game, {"..T.........", "L...........", "IIIIIIIIIIII", ".Z..........", "OOOOOOOOOOOO", "..........S."});
  ASSERT_TRUE(rig.game.FindFullRows());
  EXPECT_EQ(rig.game.FullRowCount, 2);
  // The list counts from 1 and holds the lowest full row first.
  EXPECT_EQ(rig.game.FullRows[1], 20);
  EXPECT_EQ(rig.game.FullRows[2], 18);
  // Rows 16 and 17 have two full rows below them and come down by two, row 19 comes down by one,
  // and row 21 stays. The collapse also adds the points, 400 for two rows.
  rig.game.CollapseRows();
  EXPECT_EQ(Bottom(rig.game, 6),
            Lines({kEmptyRow, kEmptyRow, "..T.........", "L...........", ".Z..........", "..........S."}));
  EXPECT_EQ(rig.game.Score, 400);
}

TEST(Collapse, AFullTopRowIsRemovedAndNothingMoves) {
  TEngineRig rig;
  SetBottom(rig.game, {"...Z........"});
  // Row 1 has no row above it to take its place, so it must simply come out empty.
  for (int c = 1; c <= kColumns; ++c) {
    rig.game.Cell(c, 1).SetBitmap("tt");
    rig.game.Cell(c, 1).Show();
  }
  ASSERT_TRUE(rig.game.FindFullRows());
  rig.game.CollapseRows();
  // One row of the picture is 13 characters: twelve cells and the line break.
  EXPECT_EQ(Picture(rig.game).substr(0, 13), kEmptyRow + "\n");
  EXPECT_EQ(Bottom(rig.game, 1), "...Z........\n");
}

TEST(Scoring, PointsAndSpeedTables) {
  // From 14 rows up to the board's height of 21 the value stays at 9999; the counts just outside,
  // 22 and -1, give 0.
  const std::vector<std::pair<int, int>> points = {
      {0, 0},    {1, 150},   {2, 400},   {3, 750},   {4, 1250},  {5, 1850},  {6, 2550},  {7, 3250}, {8, 3850},
      {9, 4550}, {10, 5350}, {11, 6250}, {12, 7250}, {13, 8350}, {14, 9999}, {21, 9999}, {22, 0},   {-1, 0}};
  for (const auto& [rows, value] : points) EXPECT_EQ(PointsForRows(rows), value) << rows;
  // The interval drops by 100 ms per 10000 points and stays at 100 from 40000 on; most pairs sit
  // right at the edge of a step.
  const std::vector<std::pair<int, int>> speeds = {{0, 500},     {9999, 500},  {10000, 400}, {29999, 300},
                                                   {30000, 200}, {40000, 100}, {99999, 100}};
  for (const auto& [score, interval] : speeds) EXPECT_EQ(IntervalForScore(score), interval) << score;
}

TEST(Scoring, FourRowsAt9000GiveALevelAndTheNextSpeed) {
  for (bool normalSpeed : {true, false}) {
    TEngineRig rig;
    rig.host.normalSpeed = normalSpeed;
    rig.host.clearEffect = false;
    rig.StartWith({2});
    rig.game.Score = 9000;
    // The rows go in under a bar already in play in column 7. Its four cells fill the four gaps,
    // which gives 9000 + 1250 = 10250.
    SetBottom(rig.game, {"IIIIII.IIIII", "IIIIII.IIIII", "IIIIII.IIIII", "IIIIII.IIIII"});
    rig.game.HardDrop();
    EXPECT_EQ(rig.game.Score, 10250);
    // The sound depends on the score before the new points: 9000 is still below the first level,
    // so the landing is heard although it ends at 10250.
    EXPECT_EQ(rig.host.effects, std::vector<std::string>{"xc"});
    EXPECT_EQ(rig.game.DropInterval, normalSpeed ? 400 : 500);
    EXPECT_EQ(rig.game.DropTimer.Interval(), 500) << "the running timer keeps its interval";
    rig.clock.Advance(500);
    EXPECT_EQ(rig.game.DropTimer.Interval(), normalSpeed ? 400 : 500) << "the next piece takes it";
  }
}

TEST(Scoring, LandingSoundsWaitForTheShownLevelAndGoOnPastTheTopTitle) {
  struct Case {
    int score;
    int reached;
    bool full;
    const char* sound;
  };
  // A landing is silent when the level of the score before it, one per 10000 points and at most 5,
  // is above the reached level. So 60000 counts as level 5: heard when 5 is reached, silent when
  // it is 4.
  const Case cases[] = {{0, 0, false, "down"},  {9999, 0, true, "xc"},     {10000, 0, false, ""},
                        {10000, 1, true, "xc"}, {59999, 5, false, "down"}, {60000, 5, false, "down"},
                        {60000, 5, true, "xc"}, {70000, 5, false, "down"}, {123456, 5, true, "xc"},
                        {60000, 4, false, ""}};
  for (const Case& c : cases) {
    TEngineRig rig;
    rig.host.reachedLevel = c.reached;
    rig.StartWith({2});
    rig.game.Score = c.score;
    // The bar fills column 7, which completes the first row but leaves column 6 open in the
    // second.
    SetBottom(rig.game, {c.full ? "IIIIII.IIIII" : "IIIII..IIIII"});
    rig.game.HardDrop();
    // An empty string in the table means no sound at all, so it becomes an empty list and not a
    // list with one empty name.
    const std::vector<std::string> expected = *c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{};
    EXPECT_EQ(rig.host.effects, expected) << c.score << " " << c.reached;
  }
}

TEST(NewPiece, ReadsTheSequenceWithWrapAroundAndCentresThePreviews) {
  TEngineRig rig;
  rig.StartWith({13, 2, 25});
  EXPECT_EQ(rig.game.CurType, 13);
  EXPECT_EQ(rig.game.NextType, 2);
  EXPECT_EQ(rig.game.AfterNextType, 25);
  for (int i = 1; i <= 4; ++i) {
    const TSprite& cell = rig.game.NextPreview(i);
    EXPECT_TRUE(cell.Visible());
    EXPECT_EQ(cell.Bitmap(), "tt");
    // The origin checked below is x 16, and the bar's cells lie two 15-pixel columns further
    // right: 16 + 30 = 46.
    EXPECT_EQ(cell.Bounds(), (TRect{46, 55 + 15 * (i - 1), 15, 15}));
    EXPECT_EQ(rig.game.AfterNextPreview(i).Bitmap(), "hy");
  }
  EXPECT_FALSE(rig.game.NextPreview(5).Visible());
  EXPECT_EQ(TVexa::PreviewOrigin(kNextPreviewBox, 4, 2).x, 16);
  EXPECT_EQ(TVexa::PreviewOrigin(kNextPreviewBox, 4, 2).y, 55);

  // This fills in types 1 to 28, so type 51 occurs in the first entry alone and shows clearly
  // where the wrap has happened.
  for (int i = 1; i <= kSequenceLength; ++i) Sequence[i] = 1 + i % 28;
  Sequence[1] = 51;  // one cell: the previews must hide the rest
  Sequence[2] = 2;
  // The previous piece is still drawn at the spawn point; left there, it would meet the new one
  // and end the game.
  rig.game.ClearBoard();
  // NewPiece steps the position before reading: 4999 is played, 5000 is next and the one after
  // wraps to 1. The three calls follow that first entry from the second preview to the first and
  // then into play.
  SequencePos = 4998;
  rig.game.NewPiece();
  EXPECT_EQ(SequencePos, 4999);
  EXPECT_EQ(rig.game.AfterNextType, Sequence[1]);
  EXPECT_TRUE(rig.game.AfterNextPreview(1).Visible());
  EXPECT_FALSE(rig.game.AfterNextPreview(2).Visible());
  rig.game.ClearBoard();
  rig.game.NewPiece();
  EXPECT_EQ(rig.game.NextType, Sequence[1]);
  EXPECT_EQ(rig.game.AfterNextType, Sequence[2]);
  rig.game.ClearBoard();
  rig.game.NewPiece();
  EXPECT_EQ(SequencePos, 1);
  EXPECT_EQ(rig.game.CurType, Sequence[1]);
}

TEST(NewPiece, APieceMeetingTheStackEndsTheGameDrawnAndGreyed) {
  TEngineRig rig;
  rig.StartWith({25});
  // After this the game waits for a tick, which leaves time to build the tower before the next
  // piece appears.
  rig.game.HardDrop();
  for (int r = 2; r <= kRows; ++r) {  // a tower reaching into the spawn point
    rig.game.Cell(6, r).SetBitmap("tt");
    rig.game.Cell(6, r).Show();
  }
  rig.clock.Advance(500);
  EXPECT_TRUE(rig.host.gameOverShown);
  EXPECT_FALSE(rig.host.pauseEnabled);
  EXPECT_TRUE(rig.host.advancedEnabled);
  EXPECT_EQ(rig.host.musicStops, 1);
  EXPECT_EQ(rig.host.effects.back(), "lose");
  EXPECT_FALSE(rig.game.Active);
  EXPECT_FALSE(rig.game.DropTimer.Enabled());
  // Three rows of 13 characters. The square takes columns 6 and 7 of rows 1 and 2 and meets the
  // tower at column 6, row 2, yet it is still drawn.
  EXPECT_EQ(Picture(rig.game).substr(0, 39), ".....gg.....\n.....gg.....\n.....g......\n");
  for (const TSprite* sprite : rig.board.Sprites()) {
    if (sprite->Visible()) {
      EXPECT_EQ(sprite->Bitmap(), "hy");
    }
  }
  // Keys do nothing after the end.
  const std::string before = Picture(rig.game);
  rig.game.MoveLeft();
  rig.game.Rotate();
  rig.game.HardDrop();
  rig.clock.Advance(5000);
  EXPECT_EQ(Picture(rig.game), before);
}

TEST(Moves, BlockedMovesAndRotationsDoNothing) {
  TEngineRig rig;
  rig.StartWith({2});  // vertical bar in column 7
  // The bar's column is PosX + 2, so it starts at PosX 5; five moves bring it to column 12 and the
  // other five are refused.
  for (int i = 0; i < 10; ++i) rig.game.MoveRight();
  EXPECT_EQ(rig.game.PosX, 10) << "stops at the right wall";
  rig.game.Rotate();  // a flat bar would need columns 10..13
  EXPECT_EQ(rig.game.CurType, 2);
  EXPECT_TRUE(rig.host.effects.empty()) << "a refused turn is silent";
  for (int i = 0; i < 20; ++i) rig.game.MoveLeft();
  EXPECT_EQ(rig.game.PosX, -1);
  // A flat bar covers PosX to PosX + 3. From -1 it would stick out on the left; two moves make it
  // fit exactly in columns 1 to 4.
  rig.game.MoveRight();
  rig.game.MoveRight();
  rig.game.Rotate();
  EXPECT_EQ(rig.game.CurType, 3);
  EXPECT_EQ(rig.host.effects, std::vector<std::string>{"turn"});
  rig.host.clockwise = false;
  rig.game.Rotate();
  EXPECT_EQ(rig.game.CurType, 2);
}

TEST(Pause, HoldsTheWholeGameAndResumesWhereItStopped) {
  TEngineRig rig;
  rig.StartOver(2, {"IIIIII.IIIII"});
  rig.game.HardDrop();
  // The pause falls right on a step, so the third one is a full 31 ms away after the release.
  rig.clock.Advance(51 + 41);  // two wipe steps
  const std::string during = Picture(rig.game);
  rig.game.HoldGame();
  rig.game.MoveLeft();
  rig.clock.Advance(10000);
  EXPECT_EQ(Picture(rig.game), during);
  EXPECT_EQ(SequencePos, 1);
  rig.game.ReleaseGame();
  EXPECT_FALSE(rig.game.Active) << "the landed piece takes no moves";
  rig.clock.Advance(31);
  EXPECT_EQ(Bottom(rig.game, 1), "III......III\n");
}

TEST(Pause, ResumingAfterALandingNeverMovesTheLandedPiece) {
  TEngineRig rig;
  rig.host.clearEffect = false;
  rig.StartOver(2, {"IIIIII.IIIII"});
  rig.game.HardDrop();  // collapses at once; the next piece waits for the next tick
  const std::string landed = Picture(rig.game);
  // The release must restore the state before the hold, in which no piece was falling. If it
  // always made the piece active, the two keys below would act on the landed bar.
  rig.game.HoldGame();
  rig.game.ReleaseGame();
  rig.game.MoveLeft();
  rig.game.HardDrop();
  EXPECT_EQ(Picture(rig.game), landed);
  rig.clock.Advance(500);
  EXPECT_TRUE(rig.game.Active);
  EXPECT_EQ(SequencePos, 2);
}

// The special pieces of the advanced mode: filler (49), breaker (50) and piercer (51).
#include <gtest/gtest.h>

#include "EngineRig.h"

namespace {

const std::string kEmpty = "............";

// Rows from firstShown down to 21 with column 7 shown, except in the hole row. A hole of 0 matches
// no row and leaves the column unbroken.
std::vector<std::string> Column7(int firstShown, int hole) {
  std::vector<std::string> rows;
  for (int r = firstShown; r <= kRows; ++r) rows.push_back(r == hole ? kEmpty : "......I.....");
  return rows;
}

}  // namespace

TEST(Specials, ShotsActOnTheColumnBelow) {
  struct Case {
    const char* what;
    int type;
    std::vector<std::string> before;  // bottom rows
    std::vector<std::string> after;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {"filler over an empty column fills row 21", 49, {kEmpty, kEmpty}, {kEmpty, "......F....."}, {"xa"}},
      {"filler rests the cell on the stack",
       49,
       {kEmpty, "......I.....", "......I....."},
       {"......F.....", "......I.....", "......I....."},
       {"xa"}},
      {"breaker over an empty column: nothing, silent", 50, {kEmpty, kEmpty}, {kEmpty, kEmpty}, {}},
      {"breaker removes the top cell only",
       50,
       Column7(12, 0),
       [] {
         auto rows = Column7(12, 0);
         // The first string is row 12, the top of the stack.
         rows[0] = kEmpty;
         return rows;
       }(),
       {"xa"}},
  };
  for (const Case& c : cases) {
    TEngineRig rig;
    rig.StartOver(c.type, c.before);
    // For these two types the turn key fires a shot instead of turning the piece.
    rig.game.Rotate();
    EXPECT_EQ(Bottom(rig.game, static_cast<int>(c.after.size())), Lines(c.after)) << c.what;
    EXPECT_EQ(rig.host.effects, c.sounds) << c.what;
  }
}

TEST(Specials, AFillerOnTheStackOnlyMakesItsSound) {
  TEngineRig rig;
  // The filler is three cells tall and stands in rows 1 to 3, so there is no hidden cell between
  // it and the stack for the shot to fill.
  rig.StartOver(49, Column7(4, 0));  // the cell right below the filler (row 4) is shown
  const std::string before = Picture(rig.game);
  rig.game.Rotate();
  EXPECT_EQ(Picture(rig.game), before);
  EXPECT_EQ(rig.host.effects, std::vector<std::string>{"xa"});
}

TEST(Specials, AFillerShotCompletesARowThatGoesOnlyWhenTheFillerLands) {
  TEngineRig rig;
  rig.host.clearEffect = false;
  rig.StartOver(49, {"IIIIII.IIIII"});
  // The shot fills column 7 of row 21, but a shot does not look for full rows; that waits for the
  // landing.
  rig.game.Rotate();
  EXPECT_EQ(Bottom(rig.game, 1), "IIIIIIFIIIII\n");
  rig.clock.Advance(500);
  EXPECT_EQ(Bottom(rig.game, 1), "IIIIIIFIIIII\n") << "still there after a gravity step";
  EXPECT_EQ(rig.game.Score, 0);
  // The filler comes to rest on the shot cell, in rows 18 to 20. Row 21 then goes and the filler
  // moves down by one.
  rig.game.HardDrop();
  EXPECT_EQ(rig.game.Score, 150);
  EXPECT_EQ(Bottom(rig.game, 3), Lines({"......F.....", "......F.....", "......F....."}));
}

TEST(Specials, APiercerPassesThroughTheStackToTheHoleAndLandsThere) {
  TEngineRig rig;
  rig.StartOver(51, Column7(10, 15));
  // The piercer starts in row 1, so eight steps bring it to row 9, right above the stack.
  rig.clock.Advance(8 * 500);
  EXPECT_EQ(rig.game.PosY, 9);
  // Rows 10 to 14 are shown, so this one step goes straight to the hidden cell in row 15. It makes
  // a single sound, which gives nine for nine steps.
  rig.clock.Advance(500);
  EXPECT_EQ(rig.game.PosY, 15);
  EXPECT_EQ(rig.game.Cell(7, 15).Bitmap(), "fk51");
  EXPECT_TRUE(rig.game.Cell(7, 14).Visible() && rig.game.Cell(7, 16).Visible()) << "passed-through cells stay";
  EXPECT_EQ(rig.host.effects, std::vector<std::string>(9, "ct"));
  rig.clock.Advance(500);  // nothing hidden below: it lands, and the next piece comes in the same tick
  EXPECT_EQ(rig.host.effects.back(), "down");
  EXPECT_EQ(SequencePos, 2);
  EXPECT_TRUE(rig.game.Cell(7, 15).Visible());
}

TEST(Specials, APiercerMovesSidewaysThroughCellsAndStopsAtTheWalls) {
  TEngineRig rig;
  rig.StartOver(51, {kEmpty});
  rig.game.Cell(8, 1).SetBitmap("tt");
  rig.game.Cell(8, 1).Show();
  rig.game.MoveRight();  // jumps over column 8
  EXPECT_EQ(rig.game.PosX + 2, 9);
  EXPECT_EQ(Picture(rig.game).substr(0, 12), ".......IP...");
  // Three moves reach column 12 and the other two are refused.
  for (int i = 0; i < 5; ++i) rig.game.MoveRight();
  EXPECT_EQ(rig.game.PosX + 2, 12);
  rig.host.effects.clear();
  rig.game.MoveRight();
  EXPECT_EQ(rig.game.PosX + 2, 12);
  EXPECT_TRUE(rig.host.effects.empty()) << "nothing happens at the wall";
  // Ten moves are enough, since column 8 is jumped again on the way from 9 to 7; the last two are
  // refused at the wall.
  for (int i = 0; i < 12; ++i) rig.game.MoveLeft();
  EXPECT_EQ(rig.game.PosX + 2, 1);
  EXPECT_EQ(Picture(rig.game).substr(0, 12), "P......I....");
  rig.game.Rotate();  // the piercer does not turn
  EXPECT_EQ(rig.game.CurType, 51);
  rig.game.HardDrop();  // an ordinary one-cell drop
  EXPECT_EQ(Bottom(rig.game, 1), "P...........\n");
}

TEST(Specials, AHardDroppedPiercerStopsOnTheFirstShownCell) {
  TEngineRig rig;
  rig.StartOver(51, Column7(10, 15));
  // Unlike a gravity step, the hard drop does not look for a hole further down: it stops in row 9,
  // above the shown cell in row 10, and not in row 15.
  rig.game.HardDrop();
  EXPECT_EQ(rig.game.PosY, 9);
  EXPECT_EQ(rig.game.Cell(7, 9).Bitmap(), "fk51");
}

TEST(Specials, APiercerFillingAHoleCompletesTheRowWhenItLands) {
  TEngineRig rig;
  rig.host.clearEffect = false;
  // The bottom row has column 7 shown, so the piercer can rest on it, and column 12 open, so it is
  // not full itself. Just row 20 is completed, for 150 points.
  rig.StartOver(51, {"IIIIII.IIIII", "IIIIIIIIIII."});
  rig.clock.Advance(19 * 500);  // down through rows 2..19, then into the hole in row 20
  EXPECT_EQ(rig.game.PosY, 20);
  rig.clock.Advance(500);  // the cell below is shown and nothing is hidden under it: lands
  EXPECT_EQ(rig.game.Score, 150);
  EXPECT_EQ(Bottom(rig.game, 2), Lines({kEmpty, "IIIIIIIIIII."}));
}

// Long random games: after every event the board and score must still make sense.
#include <gtest/gtest.h>

#include <random>

#include "EngineRig.h"

namespace {

// Plays `events` random events; returns the number of games played.
int Soak(bool advanced, std::uint32_t seed, int events) {
  TEngineRig rig;
  TVexa& game = rig.game;
  std::mt19937 random(seed);
  // The standard fixes the output of mt19937 but not that of its distributions, so a plain
  // remainder gives the same events with every library.
  auto chance = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  long long expectedScore = 0;
  bool fullRowAfterCollapse = false;
  // Runs after the rows have closed, while FullRowCount still holds the number removed, so the sum
  // is kept apart from the game's own score.
  rig.host.onScoreUpdate = [&] {
    expectedScore += PointsForRows(game.FullRowCount);
    fullRowAfterCollapse = fullRowAfterCollapse || AnyRowFull(game);
  };

  int games = 0;
  auto newGame = [&] {
    ++games;
    rig.host.clearEffect = chance(2) == 0;
    rig.host.clockwise = chance(2) == 0;
    rig.host.normalSpeed = chance(3) != 0;
    BuildSequence(advanced, random());
    // NewPiece steps the position before reading, so 0 makes it begin with entry 1.
    SequencePos = 0;
    expectedScore = 0;
    game.Score = 0;
    game.CancelEffect();
    game.ClearBoard();
    game.NewPiece();
  };
  newGame();

  for (int i = 0; i < events; ++i) {
    switch (chance(10)) {
      case 0: game.MoveLeft(); break;
      case 1: game.MoveRight(); break;
      case 2: game.Rotate(); break;
      case 3: game.SetDropInterval(20); break;
      case 4: game.RestoreDropInterval(); break;
      case 5:
        if (chance(4) == 0) game.HardDrop();
        break;
      // Four events in ten move the clock, by 1 to 120 ms, while a hard drop comes once in forty.
      default: rig.clock.Advance(1 + chance(120)); break;
    }
    if (rig.host.effects.size() > 1000) rig.host.effects.clear();

    EXPECT_FALSE(fullRowAfterCollapse) << "event " << i;
    EXPECT_EQ(game.Score, expectedScore) << "event " << i;
    // Landed cells may be wiped or moved down, so this check covers a falling piece only.
    if (game.Active) {
      // The falling piece is drawn where the engine thinks it is.
      const std::string_view bitmap = BlockBitmapName(game.CurType);
      for (int k = 0; k < game.CurCount; ++k) {
        const int c = game.PosX + game.CurShape[static_cast<std::size_t>(k)].dx;
        const int r = game.PosY + game.CurShape[static_cast<std::size_t>(k)].dy;
        const bool onBoard = c >= 1 && c <= kColumns && r >= 1 && r <= kRows;
        EXPECT_TRUE(onBoard) << "event " << i;
        // Cell aborts on an index off the board, so leave before calling it.
        if (!onBoard) return games;
        EXPECT_TRUE(game.Cell(c, r).Visible()) << "event " << i;
        EXPECT_EQ(game.Cell(c, r).Bitmap(), bitmap) << "event " << i;
      }
    }
    // Stops at the first failure instead of repeating it for the remaining events.
    if (::testing::Test::HasFailure()) return games;
    if (rig.host.gameOverShown) {
      rig.host.gameOverShown = false;
      newGame();
    }
  }
  return games;
}

}  // namespace

// More than ten games shows that games really end and restart during the run.
TEST(Soak, NormalGamesKeepTheBoardAndScoreConsistent) { EXPECT_GT(Soak(false, 20261216, 600000), 10); }

TEST(Soak, AdvancedGamesKeepTheBoardAndScoreConsistent) { EXPECT_GT(Soak(true, 5230523, 600000), 10); }

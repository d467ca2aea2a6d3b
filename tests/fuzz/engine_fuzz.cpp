// libFuzzer target: random streams of player and window events on the engine, on a virtual
// clock, with the board, the score and the timers checked after every event.
//
// Input layout (bytes past the end read as 0):
//   [0]      flags: 1 advanced pieces, 2 clearing effect, 4 clockwise, 8 normal speed,
//            16 the order of pieces comes from the input instead of a seed
//   then     either a 4-byte seed, or a count n (1..16) and n bytes each choosing a piece from
//            the draw table (so the filler, the blaster and the piercer can be asked for directly)
//   then     events, one byte each, some followed by an argument byte (see Apply)
// Any violation prints what broke and aborts, which libFuzzer reports as a crash; TVexa::Cell
// aborts by itself on an index off the board.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "EngineRig.h"

namespace {

class TInput {
 public:
  TInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Done() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

[[noreturn]] void Fail(const char* what, std::size_t event) {
  std::fprintf(stderr, "engine_fuzz: %s (after event %zu)\n", what, event);
  std::abort();
}

// What the player can see of the board: shown flags and bitmaps of all cells.
using TBoardImage = std::array<std::string_view, kColumns * kRows>;
TBoardImage Image(const TVexa& game) {
  TBoardImage image{};
  for (int c = 1; c <= kColumns; ++c)
    for (int r = 1; r <= kRows; ++r) {
      const TSprite& cell = game.Cell(c, r);
      image[static_cast<std::size_t>((c - 1) * kRows + (r - 1))] = cell.Visible() ? cell.Bitmap() : std::string_view{};
    }
  return image;
}

struct TSession {
  TEngineRig rig;
  TVexa& game = rig.game;
  bool advanced = false;
  bool explicitOrder = false;
  std::array<int, 16> order{};
  int orderLength = 0;
  std::uint32_t seed = 0;

  long long expectedScore = 0;
  bool fullRowAfterCollapse = false;

  TSession() {
    rig.host.onScoreUpdate = [this] {
      // Called once per collapse, after the rows have closed and before gravity resumes.
      expectedScore += PointsForRows(game.FullRowCount);
      fullRowAfterCollapse = fullRowAfterCollapse || AnyRowFull(game);
    };
  }

  // What the window's start command does to the engine.
  void NewGame(std::uint8_t variation) {
    if (explicitOrder) {
      for (int i = 1; i <= kSequenceLength; ++i)
        Sequence[static_cast<std::size_t>(i)] = order[static_cast<std::size_t>((i - 1 + variation) % orderLength)];
    } else {
      BuildSequence(advanced, seed ^ (static_cast<std::uint64_t>(variation) << 24));
    }
    SequencePos = 0;
    if (rig.host.normalSpeed) game.DropInterval = 500;
    game.Score = 0;
    expectedScore = 0;
    rig.host.gameOverShown = false;
    rig.host.pauseEnabled = true;
    rig.host.effects.clear();
    game.CancelEffect();
    game.ClearBoard();
    game.NewPiece();
    Paused = false;
  }

  void Start(TInput& in) {
    Paused = false;
    const std::uint8_t flags = in.Next();
    advanced = (flags & 1) != 0;
    rig.host.clearEffect = (flags & 2) != 0;
    rig.host.clockwise = (flags & 4) != 0;
    rig.host.normalSpeed = (flags & 8) != 0;
    explicitOrder = (flags & 16) != 0;
    const int drawCount = advanced ? 48 : 24;
    if (explicitOrder) {
      orderLength = 1 + in.Next() % 16;
      for (int i = 0; i < orderLength; ++i)
        order[static_cast<std::size_t>(i)] = DrawTable[static_cast<std::size_t>(1 + in.Next() % drawCount)];
    } else {
      for (int i = 0; i < 4; ++i) seed = seed << 8 | in.Next();
    }
    NewGame(0);
  }

  // One event. True for the events that may change the board while the game is paused.
  bool Apply(TInput& in) {
    const std::uint8_t op = in.Next();
    switch (op % 14) {
      case 0: game.MoveLeft(); return false;
      case 1: game.MoveRight(); return false;
      case 2: game.Rotate(); return false;
      case 3: game.SetDropInterval(20); return false;    // soft drop key down (and its repeats)
      case 4: game.RestoreDropInterval(); return false;  // soft drop key up
      case 5: game.HardDrop(); return false;
      case 6: rig.clock.Advance(1 + in.Next()); return false;
      case 7: rig.clock.Advance((1 + in.Next()) * 16); return false;
      case 8:  // the pause command, only while it is enabled
        if (!rig.host.pauseEnabled) return false;
        if (Paused) {
          game.ReleaseGame();
          Paused = false;
        } else {
          game.HoldGame();
          Paused = true;
        }
        return true;
      case 9: NewGame(in.Next()); return true;
      case 10: rig.host.clearEffect = !rig.host.clearEffect; return false;
      case 11: rig.host.clockwise = !rig.host.clockwise; return false;
      case 12: rig.host.normalSpeed = true; return false;  // "normal speed" in the speed menu
      default:                                             // one of the five fixed speeds
        rig.host.normalSpeed = false;
        game.DropInterval = 100 * (1 + in.Next() % 5);
        return false;
    }
  }

  void Check(std::size_t event) const {
    if (fullRowAfterCollapse) Fail("a full row is left right after a collapse", event);
    if (game.Score != expectedScore) Fail("the score is not the sum of the points of the collapses", event);
    if (game.DropTimer.Enabled() && game.EffectTimer.Enabled()) Fail("gravity runs during the wipe", event);
    if (Paused && (game.Active || game.DropTimer.Enabled() || game.EffectTimer.Enabled()))
      Fail("something runs while paused", event);
    // Unless the game is over or paused, something always leads on: a piece, gravity or a wipe.
    if (!Paused && !rig.host.gameOverShown && !game.Active && !game.DropTimer.Enabled() && !game.EffectTimer.Enabled())
      Fail("the game is stuck: no piece, no gravity, no wipe", event);
    if (game.Active) {
      const std::string_view bitmap = BlockBitmapName(game.CurType);
      for (int k = 0; k < game.CurCount; ++k) {
        const int c = game.PosX + game.CurShape[static_cast<std::size_t>(k)].dx;
        const int r = game.PosY + game.CurShape[static_cast<std::size_t>(k)].dy;
        if (c < 1 || c > kColumns || r < 1 || r > kRows) Fail("a cell of the falling piece is off the board", event);
        const TSprite& cell = game.Cell(c, r);
        if (!cell.Visible() || cell.Bitmap() != bitmap) Fail("a cell of the falling piece is not shown", event);
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TInput in(data, size);
  TSession session;
  session.Start(in);
  session.Check(0);
  for (std::size_t event = 1; !in.Done(); ++event) {
    const bool paused = Paused;
    const TBoardImage before = paused ? Image(session.game) : TBoardImage{};
    const int scoreBefore = session.game.Score;
    const bool mayChange = session.Apply(in);
    if (paused && !mayChange && (Image(session.game) != before || session.game.Score != scoreBefore))
      Fail("the board changed while paused", event);
    session.Check(event);
  }
  return 0;
}

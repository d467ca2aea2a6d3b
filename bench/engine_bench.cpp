// Engine throughput: whole games played from a fixed random script on a virtual clock, normal
// and advanced, restarting at every game over. One item is one engine tick (a DropTimer or
// EffectTimer period) or one key event. The binary counts every heap allocation, so the
// allocs_per_item counter shows that a tick allocates nothing once the game is warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "TVexaUnit.h"
#include "VirtualClock.h"

// ---- Allocation counter -------------------------------------------------------------------

namespace {
std::uint64_t g_allocations = 0;

void* CountedAlloc(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* CountedAlignedAlloc(std::size_t size, std::align_val_t align) {
  ++g_allocations;
  const auto alignment = static_cast<std::size_t>(align);
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) { return CountedAlignedAlloc(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return CountedAlignedAlloc(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// ---- A host that allocates nothing (the virtual clock allocates nothing per tick either) ----

class TQuietHost final : public TEngineHost {
 public:
  void PlayEffect(std::string_view) override { ++effects; }
  void UpdateScoreDisplay() override {}
  int ReachedLevel() const override { return 6; }
  bool ClearEffectChecked() const override { return clearEffect; }
  bool NormalSpeedChecked() const override { return normalSpeed; }
  bool ClockwiseChecked() const override { return clockwise; }
  bool MusicChecked() const override { return false; }
  void HideBanner() override {}
  void ShowGameOver() override { gameOver = true; }
  void SetPauseCommandEnabled(bool) override {}
  void SetAdvancedItemEnabled(bool) override {}
  void StopMusic() override {}

  std::uint64_t effects = 0;
  bool clearEffect = true;
  bool normalSpeed = true;
  bool clockwise = true;
  bool gameOver = false;
};

// ---- The script -----------------------------------------------------------------------------

// xorshift64*: cheap enough that the script costs next to nothing beside the engine.
struct TRandom {
  std::uint64_t state;
  std::uint32_t operator()() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1DULL) >> 32);
  }
  int Below(int n) { return static_cast<int>((*this)() % static_cast<std::uint32_t>(n)); }
};

struct TBenchGame {
  explicit TBenchGame(bool advancedGame, std::uint64_t seed) : advanced(advancedGame), random{seed} {
    BuildShapeTable();
    NewGame();
  }

  // As the window's start command does it, with fresh options for every game.
  void NewGame() {
    ++games;
    softDropHeld = false;
    plannedPiece = -1;
    host.gameOver = false;
    host.clearEffect = random.Below(2) == 0;
    host.clockwise = random.Below(2) == 0;
    host.normalSpeed = random.Below(3) != 0;
    BuildSequence(advanced, random());
    SequencePos = 0;
    game.DropInterval = 500;
    game.Score = 0;
    game.CancelEffect();
    game.ClearBoard();
    game.NewPiece();
  }

  // One scripted step: a key, or some time passing. The player plans each piece on arrival (a
  // random number of turns, the place where the stack is lowest under it, and how it comes
  // down: hard drop, soft drop held, or plain gravity) and carries the plan out with pauses
  // between the keys, now and then hitting a stray key. True when the game is over.
  bool Step() {
    if (SequencePos != plannedPiece) Plan();
    if (thinking) {
      thinking = false;
      clock.Advance(10 + random.Below(110));
    } else {
      thinking = true;
      Act();
    }
    return host.gameOver;
  }

  void Plan() {
    if (softDropHeld) {
      game.RestoreDropInterval();  // the key-up after a soft drop
      ++keys;
      softDropHeld = false;
    }
    plannedPiece = SequencePos;
    style = random.Below(3);
    turns = game.CurType <= 48 ? random.Below(4) : 0;
    int type = game.CurType;
    for (int i = 0; i < turns; ++i) type = RotationSuccessor(type, host.clockwise);
    const TPieceShape& shape = ShapeTable[static_cast<std::size_t>(type)];
    int left = 4, right = 0;
    for (int i = 0; i < CellCount(type); ++i) {
      left = std::min(left, shape[static_cast<std::size_t>(i)].dx);
      right = std::max(right, shape[static_cast<std::size_t>(i)].dx);
    }
    // Where the stack is lowest under the piece's width: the highest top among the columns it
    // would cover decides, the first of equals after a random start wins. The new piece stands
    // in rows 1..4 and is no part of the stack.
    std::array<int, kColumns + 1> top{};
    for (int c = 1; c <= kColumns; ++c) {
      int r = 5;
      while (r <= kRows && !game.Cell(c, r).Visible()) ++r;
      top[static_cast<std::size_t>(c)] = r;
    }
    const int width = right - left + 1;
    const int places = kColumns - width + 1;
    const int first = random.Below(places);
    int best = 1, bestTop = -1;
    for (int k = 0; k < places; ++k) {
      const int c = 1 + (first + k) % places;
      int lowest = kRows + 1;
      for (int x = c; x < c + width; ++x) lowest = std::min(lowest, top[static_cast<std::size_t>(x)]);
      if (lowest > bestTop) {
        best = c;
        bestTop = lowest;
      }
    }
    shift = best - (game.PosX + left);
  }

  void Act() {
    ++keys;
    if (random.Below(16) == 0) {  // a stray key
      switch (random.Below(3)) {
        case 0: game.MoveLeft(); break;
        case 1: game.MoveRight(); break;
        default: game.Rotate(); break;
      }
    } else if (turns > 0) {
      --turns;
      game.Rotate();
    } else if (shift != 0) {
      if (shift < 0) {
        ++shift;
        game.MoveLeft();
      } else {
        --shift;
        game.MoveRight();
      }
    } else if (style == 0) {
      game.HardDrop();
      style = 2;  // then wait for the next piece
    } else if (style == 1 && !softDropHeld) {
      game.SetDropInterval(20);  // held down: the keyboard repeats it
      softDropHeld = true;
    } else if (softDropHeld) {
      game.SetDropInterval(20);
    } else {
      --keys;
      clock.Advance(10 + random.Below(110));
    }
  }

  std::uint64_t Items() const { return clock.Ticks() + keys; }

  bool advanced;
  TRandom random;
  TSpriteLayer board;
  TSpriteLayer window;
  TVirtualClock clock;
  TQuietHost host;
  TVexa game{board, window, clock, host};
  std::uint64_t keys = 0;
  std::uint64_t games = 0;

  int plannedPiece = -1;
  int turns = 0;
  int shift = 0;
  int style = 0;
  bool softDropHeld = false;
  bool thinking = false;
};

// Play only: a new game (some 40 us, nearly all of it drawing the order of 5000 pieces) is
// left out of the time, since this greedy player tops out after a few dozen pieces where a
// person plays hundreds; BM_NewGame measures it on its own.
void BM_ScriptedGames(benchmark::State& state) {
  const bool advanced = state.range(0) != 0;
  TBenchGame bench(advanced, 0x5EED0523ULL + static_cast<std::uint64_t>(advanced));
  // Warm-up: the clock's timer table and everything else a first game creates.
  for (int i = 0; i < 200000; ++i)
    if (bench.Step()) bench.NewGame();

  const std::uint64_t itemsBefore = bench.Items();
  const std::uint64_t ticksBefore = bench.clock.Ticks();
  const std::uint64_t gamesBefore = bench.games;
  const std::uint64_t allocationsBefore = g_allocations;
  for (auto _ : state) {
    if (bench.Step()) {
      state.PauseTiming();
      bench.NewGame();
      state.ResumeTiming();
    }
  }
  const std::uint64_t allocations = g_allocations - allocationsBefore;
  const auto items = static_cast<double>(bench.Items() - itemsBefore);

  state.SetItemsProcessed(static_cast<std::int64_t>(items));
  state.counters["ticks"] = static_cast<double>(bench.clock.Ticks() - ticksBefore);
  state.counters["games"] = static_cast<double>(bench.games - gamesBefore);
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["allocs_per_item"] = items > 0 ? static_cast<double>(allocations) / items : 0.0;
}
BENCHMARK(BM_ScriptedGames)->ArgName("advanced")->Arg(0)->Arg(1)->MinTime(2.0);

// What every restart costs beside play: drawing the 5000-piece order and clearing the board.
void BM_NewGame(benchmark::State& state) {
  TBenchGame bench(state.range(0) != 0, 0x5EED0523ULL);
  const std::uint64_t allocationsBefore = g_allocations;
  for (auto _ : state) {
    bench.NewGame();
    benchmark::DoNotOptimize(Sequence.data());
  }
  state.counters["allocs"] = static_cast<double>(g_allocations - allocationsBefore);
}
BENCHMARK(BM_NewGame)->ArgName("advanced")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

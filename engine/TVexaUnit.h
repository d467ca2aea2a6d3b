// The engine: the board of cell sprites, the falling piece, landing, row clearing, scoring and
// the special pieces. One TVexa lives for the whole run.
//
// The board keeps no occupancy matrix: a cell is occupied exactly when its sprite is shown, and
// the falling piece is drawn into the same sprites as the stack.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Catalogue.h"
#include "EngineHost.h"
#include "Sprite.h"
#include "Timer.h"

constexpr int kColumns = 12;
constexpr int kRows = 21;
constexpr int kCellSize = 20;
constexpr int kPreviewCellSize = 15;
constexpr int kPreviewSprites = 25;

// The game is paused; only the main window reads and writes it.
extern bool Paused;

struct TPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct TPreviewBox {
  std::int32_t left, right, top, bottom;
};

constexpr TPreviewBox kNextPreviewBox{17, 90, 40, 131};
constexpr TPreviewBox kAfterNextPreviewBox{17, 88, 142, 228};

class TVexa {
 public:
  // `boardPanel` parents the 252 board cells, `mainWindow` the 50 preview cells. The engine
  // owns its sprites and timers; layers, clock and host must outlive it.
  TVexa(TSpriteLayer& boardPanel, TSpriteLayer& mainWindow, TTimerService& clock, TEngineHost& host);
  TVexa(const TVexa&) = delete;
  TVexa& operator=(const TVexa&) = delete;

  // Board cell at column c (1..12), row r (1..21). Always use this instead of computing an index.
  TSprite& Cell(int c, int r) const;
  TSprite& NextPreview(int i) const { return *nextPreview_[static_cast<std::size_t>(i - 1)]; }
  TSprite& AfterNextPreview(int i) const { return *afterNextPreview_[static_cast<std::size_t>(i - 1)]; }

  // Board and placement.
  void ClearBoard();
  void RedrawPiece(TPoint oldPos, const TPieceShape& oldShape);
  bool CanPlace(TPoint target, const TPieceShape& shape) const;
  bool SpawnBlocked() const;
  void SetRunning(bool on);
  void SetDropInterval(int ms);
  void RestoreDropInterval();
  bool StartsOnRowOne(int type) const;

  // Landing, row clearing and scoring.
  void Land();
  bool FindFullRows();
  void ClearEffectTick();
  void CollapseRows();

  // The falling piece.
  void NewPiece();
  static TPoint PreviewOrigin(const TPreviewBox& box, int count, int type);
  void DropTimerTick();
  void StepDown();
  void MoveLeft();
  void MoveRight();
  void HardDrop();
  void Rotate();

  // The special pieces.
  void FillShot();
  void BlastShot();
  void PierceMove(int direction);

  // A pause holds the whole game, the wipe and a pending restart of gravity included, and
  // remembers whether a piece was in play; resuming restores exactly that, so nothing moves
  // while paused and a piece that had landed before the pause never takes moves again.
  void HoldGame();
  void ReleaseGame();
  // Ends a wipe in progress without collapsing (a new game replaces the board it belonged to).
  void CancelEffect();

  TSpriteLayer& BoardPanel;
  TSpriteLayer& PreviewHostA;
  TSpriteLayer& PreviewHostB;

  TPieceShape CurShape{};
  TPieceShape NextShape{};
  TPieceShape AfterNextShape{};
  std::int32_t PosX = 0;
  std::int32_t PosY = 0;
  std::int32_t CurType = 0;
  std::int32_t NextType = 0;
  std::int32_t AfterNextType = 0;
  std::int32_t CurCount = 0;
  std::int32_t NextCount = 0;
  std::int32_t AfterNextCount = 0;
  std::array<std::int32_t, kRows + 1> FullRows{};  // 1..21, bottom-most first
  std::int32_t FullRowCount = 0;
  TTimer DropTimer;
  TTimer EffectTimer;
  std::int32_t EffectStep = 0;
  std::int32_t DropInterval = 500;
  std::int32_t Score = 0;
  bool Active = false;

 private:
  void GameOver();
  // Moves the piercer's cell to (c, r), which must be hidden.
  void PierceJump(int c, int r);

  TEngineHost& host_;
  std::array<std::unique_ptr<TSprite>, kColumns * kRows> cells_;  // column by column
  std::array<std::unique_ptr<TSprite>, kPreviewSprites> nextPreview_;
  std::array<std::unique_ptr<TSprite>, kPreviewSprites> afterNextPreview_;

  struct Held {
    bool active = false;
    bool drop = false;
    bool effect = false;
  } held_;
};

// Points for clearing `rows` rows with one landing.
int PointsForRows(int rows);
// Gravity interval in ms that a score earns under the normal-speed option.
int IntervalForScore(int score);

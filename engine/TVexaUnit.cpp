// The engine's rules of play.
#include "TVexaUnit.h"

#include <algorithm>
#include <cstdlib>

bool Paused = false;

namespace {

constexpr int kPointsPerLevel = 10000;  // points per level
// The highest level the score display shows a title for; it stops counting levels at 60000.
constexpr int kHighestShownLevel = 5;
constexpr int kFirstEffectInterval = 51;
constexpr int kEffectIntervalStep = 10;
constexpr int kEffectSteps = 6;
constexpr int kSpawnColumn = 5;

enum PierceDirection { kDown = 1, kRight = 2, kLeft = 3 };

}  // namespace

int PointsForRows(int rows) {
  static constexpr std::array<int, 14> kPoints = {150,  400,  750,  1250, 1850, 2550, 3250,
                                                  3850, 4550, 5350, 6250, 7250, 8350, 9999};
  if (rows >= 1 && rows <= 13) return kPoints[static_cast<std::size_t>(rows - 1)];
  if (rows >= 14 && rows <= kRows) return kPoints[13];
  return 0;
}

int IntervalForScore(int score) {
  switch (score / kPointsPerLevel) {
    case 0: return 500;
    case 1: return 400;
    case 2: return 300;
    case 3: return 200;
    default: return 100;
  }
}

TVexa::TVexa(TSpriteLayer& boardPanel, TSpriteLayer& mainWindow, TTimerService& clock, TEngineHost& host)
    : BoardPanel(boardPanel),
      PreviewHostA(mainWindow),
      PreviewHostB(mainWindow),
      DropTimer(clock, "DropTimer", 500, [this] { DropTimerTick(); }),
      EffectTimer(clock, "EffectTimer", kFirstEffectInterval, [this] { ClearEffectTick(); }),
      host_(host) {
  // Creation order is stacking order: the cells lie above everything the board held before.
  for (int c = 1; c <= kColumns; ++c)
    for (int r = 1; r <= kRows; ++r)
      cells_[static_cast<std::size_t>((c - 1) * kRows + (r - 1))] =
          std::make_unique<TSprite>(BoardPanel, TRect{(c - 1) * kCellSize, (r - 1) * kCellSize, kCellSize, kCellSize});
  for (std::size_t i = 0; i < kPreviewSprites; ++i) {
    nextPreview_[i] = std::make_unique<TSprite>(PreviewHostA, TRect{0, 0, kPreviewCellSize, kPreviewCellSize});
    afterNextPreview_[i] = std::make_unique<TSprite>(PreviewHostB, TRect{0, 0, kPreviewCellSize, kPreviewCellSize});
  }
}

TSprite& TVexa::Cell(int c, int r) const {
  // Every rule keeps its cells on the board; an index off it is a bug, never a game state.
  if (c < 1 || c > kColumns || r < 1 || r > kRows) std::abort();
  return *cells_[static_cast<std::size_t>((c - 1) * kRows + (r - 1))];
}

bool TVexa::StartsOnRowOne(int type) const {
  switch (type) {
    case 1:
    case 16:
    case 18:
    case 23:
    case 29:
    case 47:
    case 48: return false;
    default: return true;
  }
}

// ---- Board and placement --------------------------------------------------------------------

void TVexa::ClearBoard() {
  for (const auto& cell : cells_) cell->Hide();
  // Only the first four of each preview: NewPiece hides all 25 itself.
  for (int i = 1; i <= 4; ++i) {
    NextPreview(i).Hide();
    AfterNextPreview(i).Hide();
  }
}

void TVexa::RedrawPiece(TPoint oldPos, const TPieceShape& oldShape) {
  // Erase, then draw: cells the old and new placements share end up shown. Shared cells are
  // not erased at all, so that only cells that really change are repainted.
  const auto count = static_cast<std::size_t>(CurCount);
  for (std::size_t i = 0; i < count; ++i) {
    const int c = oldPos.x + oldShape[i].dx;
    const int r = oldPos.y + oldShape[i].dy;
    bool shared = false;
    for (std::size_t k = 0; k < count && !shared; ++k)
      shared = c == PosX + CurShape[k].dx && r == PosY + CurShape[k].dy;
    if (!shared) Cell(c, r).Hide();
  }
  const std::string_view bitmap = BlockBitmapName(CurType);
  for (std::size_t i = 0; i < count; ++i) {
    TSprite& cell = Cell(PosX + CurShape[i].dx, PosY + CurShape[i].dy);
    cell.SetBitmap(bitmap);
    cell.Show();
  }
}

bool TVexa::CanPlace(TPoint target, const TPieceShape& shape) const {
  const auto count = static_cast<std::size_t>(CurCount);
  for (std::size_t k = 0; k < count; ++k) {
    const int col = target.x + shape[k].dx;
    const int row = target.y + shape[k].dy;
    bool own = false;  // the piece never blocks itself
    for (std::size_t m = 0; m < count && !own; ++m) own = col == PosX + CurShape[m].dx && row == PosY + CurShape[m].dy;
    if (own) continue;
    if (col < 1 || col > kColumns || row < 1 || row > kRows) return false;
    if (Cell(col, row).Visible()) return false;
  }
  return true;
}

bool TVexa::SpawnBlocked() const {
  // A new piece always lies in columns 5..8 and rows 1..4, so no range check is needed.
  for (std::size_t i = 0; i < static_cast<std::size_t>(CurCount); ++i)
    if (Cell(PosX + CurShape[i].dx, PosY + CurShape[i].dy).Visible()) return true;
  return false;
}

void TVexa::SetRunning(bool on) { DropTimer.SetEnabled(on); }
void TVexa::SetDropInterval(int ms) { DropTimer.SetInterval(ms); }
void TVexa::RestoreDropInterval() { SetDropInterval(DropInterval); }

// ---- Landing, row clearing and scoring ------------------------------------------------------

void TVexa::Land() {
  Active = false;
  DropTimer.SetEnabled(false);
  host_.HideBanner();
  // A landing is heard once the display has caught up with the score's level. The display's
  // levels end at the top title, so from there on the score's level counts as that one: the
  // sounds go on past 60000 instead of falling silent for the rest of the game.
  const bool sounds = std::min(Score / kPointsPerLevel, kHighestShownLevel) <= host_.ReachedLevel();
  if (FindFullRows()) {
    if (sounds) host_.PlayEffect("xc");
    if (host_.ClearEffectChecked()) {
      // Gravity stays off until the wipe has collapsed the rows.
      EffectStep = 1;
      EffectTimer.SetInterval(kFirstEffectInterval);
      EffectTimer.SetEnabled(true);
    } else {
      CollapseRows();
    }
  } else {
    if (sounds) host_.PlayEffect("down");
    DropTimer.SetEnabled(true);
  }
}

bool TVexa::FindFullRows() {
  FullRows.fill(0);
  FullRowCount = 0;
  for (int r = kRows; r >= 1; --r) {
    int shown = 0;
    for (int c = 1; c <= kColumns; ++c) shown += Cell(c, r).Visible() ? 1 : 0;
    if (shown == kColumns) FullRows[static_cast<std::size_t>(++FullRowCount)] = r;
  }
  return FullRowCount > 0;
}

void TVexa::ClearEffectTick() {
  // From the centre outwards: columns 7 and 6, then 8 and 5, ... 12 and 1.
  for (int i = 1; i <= FullRowCount; ++i) {
    const int row = FullRows[static_cast<std::size_t>(i)];
    Cell(6 + EffectStep, row).Hide();
    Cell(7 - EffectStep, row).Hide();
  }
  ++EffectStep;
  if (EffectStep > kEffectSteps) {
    // Off before CollapseRows switches gravity on: the two timers never run together.
    EffectTimer.SetEnabled(false);
    CollapseRows();
  } else {
    EffectTimer.SetInterval(EffectTimer.Interval() - kEffectIntervalStep);
  }
}

void TVexa::CollapseRows() {
  for (int i = 1; i <= FullRowCount; ++i)
    for (int c = 1; c <= kColumns; ++c) Cell(c, FullRows[static_cast<std::size_t>(i)]).Hide();

  // shift = number of listed rows below r. Full rows above the lowest are moved like any other
  // row (they carry their hidden state) and closed one step later; rows below are untouched.
  int shift = 0;
  int next = 1;
  for (int r = FullRows[1] - 1; r >= 1; --r) {
    while (next <= FullRowCount && FullRows[static_cast<std::size_t>(next)] > r) {
      ++shift;
      ++next;
    }
    for (int c = 1; c <= kColumns; ++c) {
      TSprite& from = Cell(c, r);
      TSprite& to = Cell(c, r + shift);
      to.SetBitmap(from.Bitmap());
      to.SetVisible(from.Visible());
      from.Hide();
    }
  }

  Score += PointsForRows(FullRowCount);
  // The running timer keeps its interval; the next piece picks up the new speed.
  if (host_.NormalSpeedChecked()) DropInterval = IntervalForScore(Score);
  host_.UpdateScoreDisplay();
  DropTimer.SetEnabled(true);
}

// ---- The falling piece ----------------------------------------------------------------------

TPoint TVexa::PreviewOrigin(const TPreviewBox& box, int count, int type) {
  const TPieceShape& shape = ShapeTable[static_cast<std::size_t>(type)];
  int minX = 4, maxX = 0, minY = 4, maxY = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    minX = std::min(minX, shape[i].dx);
    maxX = std::max(maxX, shape[i].dx);
    minY = std::min(minY, shape[i].dy);
    maxY = std::max(maxY, shape[i].dy);
  }
  return {box.left + ((box.right - box.left) - (maxX - minX + 1) * kPreviewCellSize) / 2 - minX * kPreviewCellSize,
          box.top + ((box.bottom - box.top) - (maxY - minY + 1) * kPreviewCellSize) / 2 - minY * kPreviewCellSize};
}

namespace {

void ShowPreview(TVexa& game, TSprite& (TVexa::*sprite)(int) const, const TPieceShape& shape, int count,
                 std::string_view bitmap, TPoint origin) {
  for (int i = 1; i <= count; ++i) {
    TSprite& cell = (game.*sprite)(i);
    const TCellOffset& offset = shape[static_cast<std::size_t>(i - 1)];
    cell.SetBitmap(bitmap);
    cell.SetPos(offset.dx * kPreviewCellSize + origin.x, offset.dy * kPreviewCellSize + origin.y);
    cell.Show();
  }
}

}  // namespace

void TVexa::NewPiece() {
  if (++SequencePos > kSequenceLength) SequencePos = 1;
  CurType = SequenceAt(SequencePos);
  NextType = SequenceAt(SequencePos + 1);
  AfterNextType = SequenceAt(SequencePos + 2);
  CurCount = CellCount(CurType);
  NextCount = CellCount(NextType);
  AfterNextCount = CellCount(AfterNextType);
  CurShape = ShapeTable[static_cast<std::size_t>(CurType)];
  NextShape = ShapeTable[static_cast<std::size_t>(NextType)];
  AfterNextShape = ShapeTable[static_cast<std::size_t>(AfterNextType)];
  PosX = kSpawnColumn;
  PosY = StartsOnRowOne(CurType) ? 1 : 0;

  const bool blocked = SpawnBlocked();  // before anything is drawn

  const TPoint nextOrigin = PreviewOrigin(kNextPreviewBox, NextCount, NextType);
  const TPoint afterNextOrigin = PreviewOrigin(kAfterNextPreviewBox, AfterNextCount, AfterNextType);
  for (int i = 1; i <= kPreviewSprites; ++i) {
    NextPreview(i).Hide();
    AfterNextPreview(i).Hide();
  }
  ShowPreview(*this, &TVexa::NextPreview, NextShape, NextCount, BlockBitmapName(NextType), nextOrigin);
  ShowPreview(*this, &TVexa::AfterNextPreview, AfterNextShape, AfterNextCount, BlockBitmapName(kGreyCode),
              afterNextOrigin);

  RedrawPiece({PosX, PosY}, CurShape);  // drawn even when it ends the game

  if (blocked) {
    GameOver();
  } else {
    DropTimer.SetEnabled(true);
    Active = true;
  }
  // Ends a soft drop and applies a speed changed by a collapse or the menu.
  RestoreDropInterval();
}

void TVexa::GameOver() {
  DropTimer.SetEnabled(false);
  Active = false;
  if (host_.MusicChecked()) host_.StopMusic();
  host_.ShowGameOver();
  host_.SetPauseCommandEnabled(false);
  host_.SetAdvancedItemEnabled(true);
  host_.PlayEffect("lose");
  const std::string_view grey = BlockBitmapName(kGreyCode);
  for (const auto& cell : cells_)
    if (cell->Visible()) cell->SetBitmap(grey);
}

void TVexa::DropTimerTick() {
  StepDown();
  // A landing in this tick that switched gravity back on (no wipe) brings the next piece now;
  // so does the first tick after a postponed one (hard drop, wipe).
  if (!Active && DropTimer.Enabled()) NewPiece();
}

void TVexa::StepDown() {
  if (!Active) return;
  if (CurType == 51) {
    PierceMove(kDown);
    return;
  }
  if (CanPlace({PosX, PosY + 1}, CurShape)) {
    ++PosY;
    RedrawPiece({PosX, PosY - 1}, CurShape);
  } else {
    Land();
  }
}

void TVexa::MoveLeft() {
  if (!Active) return;
  if (CurType == 51) {
    PierceMove(kLeft);
    return;
  }
  if (CanPlace({PosX - 1, PosY}, CurShape)) {
    --PosX;
    RedrawPiece({PosX + 1, PosY}, CurShape);
  }
}

void TVexa::MoveRight() {
  if (!Active) return;
  if (CurType == 51) {
    PierceMove(kRight);
    return;
  }
  if (CanPlace({PosX + 1, PosY}, CurShape)) {
    ++PosX;
    RedrawPiece({PosX - 1, PosY}, CurShape);
  }
}

void TVexa::HardDrop() {
  if (!Active) return;
  const TPoint from{PosX, PosY};
  int r = PosY + 1;
  while (r <= kRows + 1 && CanPlace({PosX, r}, CurShape)) ++r;
  PosY = r - 1;
  RedrawPiece(from, CurShape);
  Land();  // the next piece comes at the next gravity tick
}

void TVexa::Rotate() {
  if (!Active) return;
  if (CurType > 48) {
    if (CurType == 49) FillShot();
    if (CurType == 50) BlastShot();
    return;
  }
  const TPieceShape kept = CurShape;
  const int successor = RotationSuccessor(CurType, host_.ClockwiseChecked());
  const TPieceShape& shape = ShapeTable[static_cast<std::size_t>(successor)];
  // No wall kick: a turn that does not fit where the piece stands is refused silently.
  if (!CanPlace({PosX, PosY}, shape)) return;
  CurType = successor;
  CurShape = shape;
  RedrawPiece({PosX, PosY}, kept);
  host_.PlayEffect("turn");
}

// ---- Special pieces -------------------------------------------------------------------------
// All three stand in one column, the shape's column 2: board column PosX + 2.

void TVexa::FillShot() {
  const int column = PosX + 2;
  int depth = 0;  // free cells directly below the filler, down to the first shown one or the floor
  if (PosY + 3 <= kRows)
    for (int r = kRows; r >= PosY + 3; --r) depth = Cell(column, r).Visible() ? 0 : depth + 1;
  host_.PlayEffect("xa");
  // With nothing free below, the target is the filler's own lowest cell: only the sound changes.
  TSprite& target = Cell(column, PosY + 2 + depth);
  target.SetBitmap(BlockBitmapName(CurType));
  target.Show();
}

void TVexa::BlastShot() {
  const int column = PosX + 2;
  for (int r = PosY + 2; r <= kRows; ++r) {
    if (Cell(column, r).Visible()) {
      host_.PlayEffect("xa");
      Cell(column, r).Hide();
      return;
    }
  }
}

void TVexa::PierceJump(int c, int r) {
  host_.PlayEffect("ct");
  Cell(PosX + 2, PosY).Hide();
  TSprite& target = Cell(c, r);
  target.SetBitmap(BlockBitmapName(CurType));
  target.Show();
}

void TVexa::PierceMove(int direction) {
  // The piercer passes through shown cells to the first hidden one in its direction.
  const int column = PosX + 2;
  switch (direction) {
    case kDown:
      for (int r = PosY + 1; r <= kRows; ++r) {
        if (!Cell(column, r).Visible()) {
          PierceJump(column, r);
          PosY = r;
          return;
        }
      }
      Land();
      return;
    case kRight:
      for (int c = column + 1; c <= kColumns; ++c) {
        if (!Cell(c, PosY).Visible()) {
          PierceJump(c, PosY);
          PosX = c - 2;
          return;
        }
      }
      return;
    case kLeft:
      for (int c = column - 1; c >= 1; --c) {
        if (!Cell(c, PosY).Visible()) {
          PierceJump(c, PosY);
          PosX = c - 2;
          return;
        }
      }
      return;
    default: return;
  }
}

// ---- Pause ----------------------------------------------------------------------------------

void TVexa::HoldGame() {
  held_ = {Active, DropTimer.Enabled(), EffectTimer.Enabled()};
  DropTimer.SetEnabled(false);
  EffectTimer.SetEnabled(false);
  Active = false;
}

void TVexa::ReleaseGame() {
  EffectTimer.SetEnabled(held_.effect);
  DropTimer.SetEnabled(held_.drop);
  Active = held_.active;
}

void TVexa::CancelEffect() { EffectTimer.SetEnabled(false); }

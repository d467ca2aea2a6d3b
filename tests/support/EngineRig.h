// A complete engine on a virtual clock with a recording host, plus the board's text picture:
// 21 lines of 12 characters, '.' for a hidden cell, else a letter for the cell's bitmap.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "TVexaUnit.h"
#include "VirtualClock.h"

class TRecordingHost final : public TEngineHost {
 public:
  void PlayEffect(std::string_view effectName) override { effects.emplace_back(effectName); }
  void UpdateScoreDisplay() override {
    ++scoreUpdates;
    if (onScoreUpdate) onScoreUpdate();
  }
  int ReachedLevel() const override { return reachedLevel; }
  bool ClearEffectChecked() const override { return clearEffect; }
  bool NormalSpeedChecked() const override { return normalSpeed; }
  bool ClockwiseChecked() const override { return clockwise; }
  bool MusicChecked() const override { return music; }
  void HideBanner() override { bannerShown = false; }
  void ShowGameOver() override { gameOverShown = true; }
  void SetPauseCommandEnabled(bool enabled) override { pauseEnabled = enabled; }
  void SetAdvancedItemEnabled(bool enabled) override { advancedEnabled = enabled; }
  void StopMusic() override { ++musicStops; }

  std::vector<std::string> effects;
  std::function<void()> onScoreUpdate;
  int scoreUpdates = 0;
  int reachedLevel = 0;
  bool clearEffect = true;
  bool normalSpeed = true;
  bool clockwise = true;
  bool music = true;
  bool bannerShown = false;
  bool gameOverShown = false;
  bool pauseEnabled = true;
  bool advancedEnabled = false;
  int musicStops = 0;
};

struct TEngineRig {
  TEngineRig() { BuildShapeTable(); }

  TSpriteLayer board;
  TSpriteLayer window;
  TVirtualClock clock;
  TRecordingHost host;
  TVexa game{board, window, clock, host};

  // Starts a game whose pieces are `types`, repeated to fill the sequence.
  void StartWith(const std::vector<int>& types) {
    for (int i = 1; i <= kSequenceLength; ++i)
      Sequence[static_cast<std::size_t>(i)] = types[static_cast<std::size_t>(i - 1) % types.size()];
    SequencePos = 0;
    game.ClearBoard();
    game.NewPiece();
  }

  // Starts a game of `type` pieces over the given bottom rows (top first), the first piece drawn
  // on top of them, with no effect recorded yet.
  void StartOver(int type, const std::vector<std::string>& bottom);
};

inline char BitmapLetter(std::string_view bitmap) {
  if (bitmap == "tt") return 'I';
  if (bitmap == "zz") return 'Z';
  if (bitmap == "fz") return 'S';
  if (bitmap == "z7") return 'L';
  if (bitmap == "f7") return 'J';
  if (bitmap == "z3") return 'T';
  if (bitmap == "ff") return 'O';
  if (bitmap == "hy") return 'g';
  if (bitmap == "fk49") return 'F';
  if (bitmap == "fk50") return 'B';
  if (bitmap == "fk51") return 'P';
  return '?';
}

inline std::string_view LetterBitmap(char letter) {
  switch (letter) {
    case 'I': return "tt";
    case 'Z': return "zz";
    case 'S': return "fz";
    case 'L': return "z7";
    case 'J': return "f7";
    case 'T': return "z3";
    case 'O': return "ff";
    case 'g': return "hy";
    case 'F': return "fk49";
    case 'B': return "fk50";
    case 'P': return "fk51";
    default: return "z3";
  }
}

// The whole board, top row first, one line per row.
inline std::string Picture(const TVexa& game) {
  std::string text;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const TSprite& cell = game.Cell(c, r);
      text += cell.Visible() ? BitmapLetter(cell.Bitmap()) : '.';
    }
    text += '\n';
  }
  return text;
}

// The lowest rows.size() rows of the board, top first (the easiest way to read a stack).
inline std::string Bottom(const TVexa& game, int rows) {
  const std::string all = Picture(game);
  return all.substr(static_cast<std::size_t>(kRows - rows) * (kColumns + 1));
}

// Whether any row has all 12 cells shown (none may remain after a collapse).
inline bool AnyRowFull(const TVexa& game) {
  for (int r = 1; r <= kRows; ++r) {
    int shown = 0;
    for (int c = 1; c <= kColumns; ++c) shown += game.Cell(c, r).Visible() ? 1 : 0;
    if (shown == kColumns) return true;
  }
  return false;
}

inline std::string Lines(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + '\n';
  return text;
}

// Sets the lowest rows of the board from a picture (top first); the rows above are cleared.
inline void SetBottom(TVexa& game, const std::vector<std::string>& rows) {
  const int first = kRows - static_cast<int>(rows.size()) + 1;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) {
      TSprite& cell = game.Cell(c, r);
      const char letter = r >= first ? rows[static_cast<std::size_t>(r - first)][static_cast<std::size_t>(c - 1)] : '.';
      cell.SetVisible(letter != '.');
      if (letter != '.') cell.SetBitmap(LetterBitmap(letter));
    }
}

inline void TEngineRig::StartOver(int type, const std::vector<std::string>& bottom) {
  StartWith({type});
  SetBottom(game, bottom);
  game.RedrawPiece({game.PosX, game.PosY}, game.CurShape);
  host.effects.clear();
}

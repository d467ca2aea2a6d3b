// The game in play, apart from its window: which mode it is played in, how long it has been
// played, and the record it leaves at game over. The time is read from the engine's clock (the
// one its timers run on), so a test's virtual clock plays the game and times it alike; what
// holds the game (the pause, a box over the window) stops the count until it is let go.
#pragma once

#include <cstdint>

#include "PlayerData.h"

class TTimerService;

class TGameSession {
 public:
  explicit TGameSession(const TTimerService& clock) : clock_(clock) {}

  // A new game starts now, in `mode`.
  void Start(TGameMode mode);
  // The game is held still, or let go; outside a game neither counts.
  void Hold();
  void Release();
  // The game is over with `score` points, having reached `level`: the record it leaves, as the
  // records file keeps it. The count ends here.
  TGameRecord Finish(int score, int level);

  TGameMode Mode() const { return mode_; }
  // How long the game has been played so far, holds left out.
  std::int64_t PlayedMs() const;

 private:
  const TTimerService& clock_;
  TGameMode mode_ = TGameMode::Normal;
  bool inGame_ = false;
  bool counting_ = false;
  std::int64_t playedMs_ = 0;  // up to countingSince_
  std::int64_t countingSince_ = 0;
};

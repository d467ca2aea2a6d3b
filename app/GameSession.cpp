// The game in play: its mode, its time and its record.
#include "GameSession.h"

#include "Texts.h"
#include "Timer.h"

void TGameSession::Start(TGameMode mode) {
  mode_ = mode;
  inGame_ = true;
  counting_ = true;
  playedMs_ = 0;
  countingSince_ = clock_.NowMs();
}

void TGameSession::Hold() {
  // Banks the running span while counting_ is still true; a repeated Hold() adds nothing.
  playedMs_ = PlayedMs();
  counting_ = false;
}

void TGameSession::Release() {
  // Restarting a running count would move countingSince_ and lose the span not yet banked.
  if (!inGame_ || counting_) return;
  counting_ = true;
  countingSince_ = clock_.NowMs();
}

std::int64_t TGameSession::PlayedMs() const { return playedMs_ + (counting_ ? clock_.NowMs() - countingSince_ : 0); }

TGameRecord TGameSession::Finish(int score, int level) {
  TGameRecord game;
  game.id = TRecords::NewId();
  game.score = score;
  game.level = level;
  game.finished = QDateTime::currentDateTimeUtc();
  // Taken before counting_ is cleared, or the last span would be lost; 61999 ms gives 61.
  game.seconds = PlayedMs() / 1000;
  inGame_ = false;
  counting_ = false;
  return TRecords::AsStored(game);
}

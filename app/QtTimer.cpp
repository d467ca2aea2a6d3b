// Engine timers on precise QTimers.
#include "QtTimer.h"

#include <chrono>

QTimer* TQtTimerService::TimerFor(TTimer& timer) {
  auto found = timers_.find(&timer);
  if (found != timers_.end()) return found->second;
  auto* qtimer = new QTimer(this);
  qtimer->setTimerType(Qt::PreciseTimer);
  connect(qtimer, &QTimer::timeout, this, [&timer] { timer.Fire(); });
  timers_.emplace(&timer, qtimer);
  return qtimer;
}

void TQtTimerService::Start(TTimer& timer, int intervalMs) { TimerFor(timer)->start(intervalMs); }

void TQtTimerService::Stop(TTimer& timer) {
  auto found = timers_.find(&timer);
  if (found != timers_.end()) found->second->stop();
}

void TQtTimerService::Forget(TTimer& timer) {
  auto found = timers_.find(&timer);
  if (found == timers_.end()) return;
  delete found->second;
  timers_.erase(found);
}

// The monotonic clock behind Qt's timers too: a change of the wall clock changes no time played.
std::int64_t TQtTimerService::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

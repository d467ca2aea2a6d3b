// Engine timers on precise QTimers.
#include "QtTimer.h"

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

// The engine's timers on Qt: one precise QTimer per engine timer.
//
// TTimer already holds the restart rule and calls Start/Stop only on a real change of state or
// interval, so repeated settings never reach the QTimer (whose start() would restart a running
// period even with the same value). Precise timers, because the coarse default may fire a 51 ms
// timer every 48 ms, which shows in the 51/41/31/21/11/1 ms wipe and the 20 ms soft drop.
#pragma once

#include <QObject>
#include <QTimer>
#include <unordered_map>

#include "Timer.h"

class TQtTimerService final : public QObject, public TTimerService {
  Q_OBJECT
 public:
  explicit TQtTimerService(QObject* parent = nullptr) : QObject(parent) {}

  void Start(TTimer& timer, int intervalMs) override;
  void Stop(TTimer& timer) override;
  void Forget(TTimer& timer) override;
  std::int64_t NowMs() const override;

 private:
  QTimer* TimerFor(TTimer& timer);
  std::unordered_map<TTimer*, QTimer*> timers_;
};

// The timer rule, written once.
#include "Timer.h"

#include <utility>

TTimer::TTimer(TTimerService& service, std::string_view name, int intervalMs, std::function<void()> onTimer)
    : service_(service), name_(name), interval_(intervalMs), onTimer_(std::move(onTimer)) {}

TTimer::~TTimer() { service_.Forget(*this); }

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Restart();
}

void TTimer::SetInterval(int intervalMs) {
  if (intervalMs == interval_) return;
  interval_ = intervalMs;
  if (enabled_) Restart();
}

void TTimer::Restart() {
  // A timer with no positive interval never ticks, as a zero-interval window timer never did.
  if (enabled_ && interval_ > 0)
    service_.Start(*this, interval_);
  else
    service_.Stop(*this);
}

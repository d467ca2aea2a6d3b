// Interval timers for the engine, and the clock behind them.
//
// The one rule every timer obeys lives here, in TTimer: switching a timer on or off, or giving it
// a different interval, restarts its period (the next tick is one full interval later); setting
// the state or interval it already has changes nothing. The soft drop depends on that: every
// keyboard repeat sets 20 ms again and must not push the next step back.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

class TTimer;

// The clock: in the program Qt's precise timers, in tests a virtual clock. Start begins a fresh
// period now and the service calls TTimer::Fire once per elapsed interval until Stop.
class TTimerService {
 public:
  // The clock's time in milliseconds from an origin of its own: what the game's other measures
  // (the time a game was played) read, so that they run on the same time as its timers.
  virtual std::int64_t NowMs() const = 0;
  virtual void Start(TTimer& timer, int intervalMs) = 0;
  virtual void Stop(TTimer& timer) = 0;
  // The timer is going away; drop every reference to it.
  virtual void Forget(TTimer& timer) = 0;

 protected:
  ~TTimerService() = default;
};

class TTimer {
 public:
  // Created disabled.
  TTimer(TTimerService& service, std::string_view name, int intervalMs, std::function<void()> onTimer);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetEnabled(bool enabled);
  void SetInterval(int intervalMs);
  bool Enabled() const { return enabled_; }
  int Interval() const { return interval_; }
  std::string_view Name() const { return name_; }

  // Called by the service when a period has elapsed.
  void Fire() { onTimer_(); }

 private:
  void Restart();

  TTimerService& service_;
  std::string_view name_;
  int interval_;
  bool enabled_ = false;
  std::function<void()> onTimer_;
};

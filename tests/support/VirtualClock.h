// A virtual clock for the engine's timers: time only moves when a test advances it, and due
// ticks fire in order of due time (ties in the order the timers were first started). Each tick
// is fired on its own, never merged with an overdue one, and a handler may re-arm or stop any
// timer. Optionally logs every tick as (time, timer) so a whole timeline is one assertion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Timer.h"

class TVirtualClock final : public TTimerService {
 public:
  struct Tick {
    std::int64_t at;
    std::string timer;
    friend bool operator==(const Tick&, const Tick&) = default;
  };

  void Start(TTimer& timer, int intervalMs) override {
    Entry& entry = Find(timer);
    entry.due = now_ + intervalMs;
    entry.interval = intervalMs;
    entry.armed = true;
  }
  void Stop(TTimer& timer) override { Find(timer).armed = false; }
  std::int64_t NowMs() const override { return now_; }
  void Forget(TTimer& timer) override {
    for (Entry& entry : entries_)
      if (entry.timer == &timer) entry = Entry{};
  }

  // Advances time by `ms`, firing every tick that falls due on the way.
  void Advance(std::int64_t ms) {
    const std::int64_t until = now_ + ms;
    for (;;) {
      Entry* next = nullptr;
      for (Entry& entry : entries_)
        if (entry.armed && entry.due <= until && (next == nullptr || entry.due < next->due)) next = &entry;
      if (next == nullptr) break;
      now_ = next->due;
      next->due += next->interval;  // before the handler, which may re-arm or stop it
      ++ticks_;
      if (logging_) log_.push_back({now_, std::string(next->timer->Name())});
      next->timer->Fire();
    }
    now_ = until;
  }

  std::int64_t Now() const { return now_; }
  // Ticks fired so far. Without a log nothing is allocated per tick (benchmarks count on it).
  std::uint64_t Ticks() const { return ticks_; }
  void StartLog() {
    logging_ = true;
    log_.clear();
  }
  const std::vector<Tick>& Log() const { return log_; }

 private:
  struct Entry {
    TTimer* timer = nullptr;
    std::int64_t due = 0;
    int interval = 0;
    bool armed = false;
  };

  Entry& Find(TTimer& timer) {
    for (Entry& entry : entries_)
      if (entry.timer == &timer) return entry;
    for (Entry& entry : entries_)
      if (entry.timer == nullptr) return entry = Entry{&timer};
    return entries_.emplace_back(Entry{&timer});
  }

  std::vector<Entry> entries_;
  std::int64_t now_ = 0;
  std::uint64_t ticks_ = 0;
  bool logging_ = false;
  std::vector<Tick> log_;
};

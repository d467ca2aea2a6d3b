#pragma once
// Loads a page while a 10 ms timer ticks, to show the UI thread kept running meanwhile.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

#include "NewsView.h"

// A UI thread that went this long without a tick was held by the load, not slowed by a busy
// machine (a sanitized build beside others can miss a few hundred milliseconds): a thread held
// by a read or a parse shows a gap as long as the load's deadline (1.5 s and more here). How
// short the gaps are is bench/news_bench's to measure.
inline constexpr qint64 kHeldUiMs = 1000;

struct WatchedLoad {
  bool finished = false;  // finished() arrived within the wait
  bool ok = false;
  qint64 elapsedMs = 0;
  qint64 longestGapMs = 0;  // longest stretch without a tick
  int ticks = 0;
};

inline WatchedLoad watchLoad(NewsView& view, const QUrl& url, int waitMs = 8000) {
  WatchedLoad result;
  QElapsedTimer clock;
  qint64 lastTick = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    result.longestGapMs = std::max(result.longestGapMs, now - lastTick);
    lastTick = now;
    ++result.ticks;
  });
  QSignalSpy spy(&view, &NewsView::finished);
  clock.start();
  ticker.start();
  view.navigate(url);
  result.finished = spy.wait(waitMs);
  result.elapsedMs = clock.elapsed();
  result.longestGapMs = std::max(result.longestGapMs, result.elapsedMs - lastTick);
  ticker.stop();
  if (result.finished) result.ok = spy.first().first().toBool();
  return result;
}

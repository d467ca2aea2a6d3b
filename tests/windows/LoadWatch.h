#pragma once
// Loads a page while a 10 ms timer ticks, to show the UI thread kept running meanwhile.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "NewsView.h"

// Whether these tests run under wine, whose Windows lacks a few things real Windows has (each
// use says which).
inline bool underWine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// What starting the news program may cost beyond a native start, for the bounds of loads that
// must end at once (well before their deadline): wine takes a second and more for a process,
// several on a busy machine. Such a load's reason (the server's, never the deadline's) still
// shows it did not wait.
inline qint64 programStartSlackMs() { return underWine() ? 8000 : 0; }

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

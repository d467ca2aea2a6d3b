// The start-up account for bench/startup_bench (see StartupPhases.h).
#include "StartupPhases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>
#ifdef Q_OS_WIN
#define NOMINMAX
#include <windows.h>
// windows.h first: psapi.h uses its types.
#include <psapi.h>
#endif

namespace startup_phases {

namespace {

struct Entry {
  const char* name;
  long long ns;
};

// All of it happens on the UI thread before the first frame; nothing here needs a lock.
struct Account {
  long long beginNs = 0;
  long long lastMarkNs = 0;
  long long scopedSinceMarkNs = 0;  // time of scopes inside the open phase, left out of it
  int openScopes = 0;
  std::vector<Entry> entries;

  void Add(const char* name, long long ns) {
    for (Entry& entry : entries)
      if (std::strcmp(entry.name, name) == 0) {
        entry.ns += ns;
        return;
      }
    entries.push_back({name, ns});
  }
};

Account& TheAccount() {
  static Account account;
  return account;
}

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The process's peak resident memory in KiB, -1 where it cannot be read.
long long PeakResidentKb() {
#ifdef Q_OS_WIN
  PROCESS_MEMORY_COUNTERS counters{};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) return -1;
  return static_cast<long long>(counters.PeakWorkingSetSize / 1024);
#else
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
#endif
}

// Watches every object's events, from the application, until the first paint.
class FirstPaint final : public QObject {
 public:
  explicit FirstPaint(std::function<void()> then) : then_(std::move(then)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Queued behind the rest of this paint and its flush.
      QTimer::singleShot(0, this, [this] {
        QCoreApplication::instance()->removeEventFilter(this);
        then_();
        deleteLater();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> then_;
  bool seen_ = false;
};

}  // namespace

void ReportFirstFrameThenExit(const QElapsedTimer& sinceStart, int settleMs) {
  QCoreApplication::instance()->installEventFilter(new FirstPaint([&sinceStart, settleMs] {
    Mark("first-paint");
    Report();
    std::printf("first-frame-ms %.2f\n", static_cast<double>(sinceStart.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    QTimer::singleShot(settleMs, [] {
      if (const long long kb = PeakResidentKb(); kb >= 0) std::printf("peak-rss-kb %lld\n", kb);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  }));
}

void Begin() {
  Account& account = TheAccount();
  account.beginNs = account.lastMarkNs = NowNs();
}

void Mark(const char* name) {
  Account& account = TheAccount();
  const long long now = NowNs();
  account.Add(name, now - account.lastMarkNs - account.scopedSinceMarkNs);
  account.lastMarkNs = now;
  account.scopedSinceMarkNs = 0;
}

Scope::Scope(const char* name) : name_(name), startNs_(NowNs()), outermost_(TheAccount().openScopes++ == 0) {}

Scope::~Scope() {
  Account& account = TheAccount();
  --account.openScopes;
  if (!outermost_) return;
  const long long ns = NowNs() - startNs_;
  account.Add(name_, ns);
  account.scopedSinceMarkNs += ns;
}

void Report() {
  const Account& account = TheAccount();
  std::printf("main-at-ms %.3f\n", static_cast<double>(account.beginNs) / 1e6);
  for (const Entry& entry : account.entries)
    std::printf("phase %s %.3f\n", entry.name, static_cast<double>(entry.ns) / 1e6);
}

}  // namespace startup_phases

// The start-up account for bench/startup_bench (see StartupPhases.h).
#include "StartupPhases.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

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

}  // namespace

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

// Start-up benchmark driver: runs the game and the bare window in turn, N times each, on
// whatever platform the environment selects (QT_QPA_PLATFORM, DISPLAY), and compares the time
// to the first painted frame and the peak memory.
//
// Both programs follow one contract when VEXA_BENCH_EXIT_AFTER_FIRST_FRAME is set: they print
// "first-frame-ms <ms>" (their own clock, from the top of main) right after the first frame,
// then "peak-rss-kb <kB>" (VmHWM) once everything that follows the first frame is loaded, and
// exit. The driver's own figure is the wall time from just before fork to reading the first
// line, so loading the executable and its libraries counts too; the programs' own figure is
// shown beside it. Peak memory falls back to the kernel's ru_maxrss if no line came.
//
// Before the first-frame line both may print their own account of where the time went:
// "main-at-ms <steady clock ms at the top of main>" and "phase <name> <ms>" lines (see
// app/StartupPhases.h). The driver adds "exec", from fork to the top of main: loading the
// executable, mapping its libraries and running their initialisers. The medians of each phase
// are shown side by side, so that a regression shows in the phase that holds it.
//
//   startup_bench --game PATH --bare PATH [--workdir DIR] [--runs N] [--label NAME]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double wallMs = 0;      // fork to the first-frame line
  double reportedMs = 0;  // the program's own figure
  double peakRssKb = 0;
  std::vector<std::pair<std::string, double>> phases;  // in the order the program gave them
};

constexpr int kTimeoutMs = 30000;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One run of `program` in `workdir`; nothing when it crashed, hung or broke the contract.
std::optional<Sample> RunOnce(const std::string& program, const std::string& workdir, const std::string& errLog) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const Clock::time_point start = Clock::now();
  const double startMs = std::chrono::duration<double, std::milli>(start.time_since_epoch()).count();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (chdir(workdir.c_str()) != 0) _exit(126);
    dup2(out[1], STDOUT_FILENO);
    const int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    setenv("VEXA_BENCH_EXIT_AFTER_FIRST_FRAME", "1", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);

  Sample sample;
  bool firstFrame = false;
  bool peakReported = false;
  std::string pending;
  char buffer[4096];
  bool timedOut = false;
  for (;;) {
    pollfd poller{out[0], POLLIN, 0};
    const int remaining = kTimeoutMs - static_cast<int>(MsSince(start));
    if (remaining <= 0 || poll(&poller, 1, remaining) <= 0) {
      timedOut = true;
      break;
    }
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    const double now = MsSince(start);
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
      const std::string line = pending.substr(0, eol);
      double value = 0;
      char name[64];
      if (firstFrame) {
        // The account is only read up to the first frame.
      } else if (std::sscanf(line.c_str(), "main-at-ms %lf", &value) == 1) {
        sample.phases.insert(sample.phases.begin(), {"exec", value - startMs});
        continue;
      } else if (std::sscanf(line.c_str(), "phase %63s %lf", name, &value) == 2) {
        sample.phases.emplace_back(name, value);
        continue;
      }
      if (std::sscanf(line.c_str(), "first-frame-ms %lf", &value) == 1 && !firstFrame) {
        firstFrame = true;
        sample.wallMs = now;
        sample.reportedMs = value;
      } else if (std::sscanf(line.c_str(), "peak-rss-kb %lf", &value) == 1) {
        peakReported = true;
        sample.peakRssKb = value;
      }
    }
  }
  close(out[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (timedOut || !firstFrame || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  if (!peakReported) sample.peakRssKb = static_cast<double>(usage.ru_maxrss);
  return sample;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Series {
  std::vector<double> wallMs, reportedMs, peakRssKb;
  std::vector<std::string> phaseOrder;
  std::map<std::string, std::vector<double>> phaseMs;
  int failures = 0;
  void Add(const std::optional<Sample>& sample) {
    if (!sample) {
      ++failures;
      return;
    }
    wallMs.push_back(sample->wallMs);
    reportedMs.push_back(sample->reportedMs);
    peakRssKb.push_back(sample->peakRssKb);
    for (const auto& [name, ms] : sample->phases) {
      if (phaseMs.find(name) == phaseMs.end()) phaseOrder.push_back(name);
      phaseMs[name].push_back(ms);
    }
  }
  // A phase that a run did not report counts as 0 ms in it.
  double PhaseMedian(const std::string& name) const {
    const auto found = phaseMs.find(name);
    if (found == phaseMs.end()) return 0;
    std::vector<double> values = found->second;
    values.resize(wallMs.size(), 0.0);
    return Median(values);
  }
};

// The phases of both programs, the game's order first.
void PrintPhases(const std::string& label, const Series& g, const Series& b) {
  std::vector<std::string> names = g.phaseOrder;
  for (const std::string& name : b.phaseOrder)
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  if (names.empty()) return;
  std::printf("  phases before the first frame, median ms (a phase the bare window lacks counts 0)\n");
  std::printf("  %-20s %10s %12s %10s\n", "", "vexa", "bare window", "extra");
  std::string gameLine = "RESULT phases " + label + " program=vexa";
  std::string bareLine = "RESULT phases " + label + " program=bare";
  double gSum = 0, bSum = 0;
  for (const std::string& name : names) {
    const double gm = g.PhaseMedian(name), bm = b.PhaseMedian(name);
    gSum += gm;
    bSum += bm;
    std::printf("  %-20s %10.1f %12.1f %+10.1f\n", name.c_str(), gm, bm, gm - bm);
    char field[96];
    std::snprintf(field, sizeof field, " %s=%.1f", name.c_str(), gm);
    gameLine += field;
    std::snprintf(field, sizeof field, " %s=%.1f", name.c_str(), bm);
    bareLine += field;
  }
  std::printf("  %-20s %10.1f %12.1f %+10.1f   (sum of medians)\n", "total", gSum, bSum, gSum - bSum);
  std::printf("%s\n%s\n", gameLine.c_str(), bareLine.c_str());
}

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: startup_bench --game PATH --bare PATH [--workdir DIR] [--runs N] [--label NAME]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char* argv[]) {
  std::string game, bare, workdir = ".", label;
  int runs = 15;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage();
    const std::string value = argv[++i];
    if (arg == "--game")
      game = value;
    else if (arg == "--bare")
      bare = value;
    else if (arg == "--workdir")
      workdir = value;
    else if (arg == "--runs")
      runs = std::max(1, std::atoi(value.c_str()));
    else if (arg == "--label")
      label = value;
    else
      Usage();
  }
  if (game.empty() || bare.empty()) Usage();
  if (label.empty()) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    label = platform != nullptr && *platform != '\0' ? platform : "default";
  }
  const std::string errLog = workdir + "/startup-stderr.log";

  // One unmeasured run of each puts both in the page cache; then they alternate, so that a
  // busy moment of the machine falls on both alike.
  RunOnce(game, workdir, errLog);
  RunOnce(bare, workdir, errLog);
  Series g, b;
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0) {
      g.Add(RunOnce(game, workdir, errLog));
      b.Add(RunOnce(bare, workdir, errLog));
    } else {
      b.Add(RunOnce(bare, workdir, errLog));
      g.Add(RunOnce(game, workdir, errLog));
    }
  }
  if (g.wallMs.empty() || b.wallMs.empty()) {
    std::fprintf(stderr, "startup_bench (%s): no usable run (game failed %d, bare failed %d); see %s\n", label.c_str(),
                 g.failures, b.failures, errLog.c_str());
    return 1;
  }

  const double gWall = Median(g.wallMs), bWall = Median(b.wallMs);
  const double gSelf = Median(g.reportedMs), bSelf = Median(b.reportedMs);
  const double gRss = Median(g.peakRssKb), bRss = Median(b.peakRssKb);
  std::printf("start-up on %s, median of %zu / %zu runs (failed: game %d, bare %d)\n", label.c_str(), g.wallMs.size(),
              b.wallMs.size(), g.failures, b.failures);
  std::printf("  %-12s %18s %18s %14s\n", "", "first frame ms", "(own clock) ms", "peak RSS MiB");
  std::printf("  %-12s %18.1f %18.1f %14.1f\n", "vexa", gWall, gSelf, gRss / 1024);
  std::printf("  %-12s %18.1f %18.1f %14.1f\n", "bare window", bWall, bSelf, bRss / 1024);
  std::printf("  %-12s %17.2fx %17.2fx %13.2fx   (targets: first frame <= 1.30x (offscreen 2.00x), memory <= 2.00x)\n",
              "ratio", gWall / bWall, gSelf / bSelf, gRss / bRss);
  PrintPhases(label, g, b);
  // One line for scripts.
  std::printf(
      "RESULT startup %s game_ms=%.1f bare_ms=%.1f time_ratio=%.2f game_rss_kb=%.0f bare_rss_kb=%.0f "
      "rss_ratio=%.2f\n",
      label.c_str(), gWall, bWall, gWall / bWall, gRss, bRss, gRss / bRss);
  return 0;
}

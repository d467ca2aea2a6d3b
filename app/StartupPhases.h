// Where the start-up time goes, for bench/startup_bench: the program's own account of the time
// before its first frame, in phases.
//
// Sequential phases are closed one after another with Mark() from the top of main(); work that
// is spread over several of them (decoding pictures, applying style sheets) is gathered under a
// name of its own by Scope and left out of the phase it happened in, so that every millisecond
// is counted once. Report() prints it all in the benchmark's line format. Keeping the account
// costs two clock reads per mark or scope; nothing is printed outside the benchmark.
#pragma once

class QElapsedTimer;

namespace startup_phases {

// The top of main(): the clock starts here.
void Begin();
// Ends the current sequential phase under `name`; `name` must outlive the program (a literal).
void Mark(const char* name);

// Adds the time until its end to `name`, unless a Scope is already open (nested work is
// counted once, by the outermost).
class Scope {
 public:
  explicit Scope(const char* name);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const char* name_;
  long long startNs_;
  bool outermost_;
};

// Prints "main-at-ms <steady clock ms at Begin()>" and one "phase <name> <ms>" line for each
// phase and each scope name so far, in the order they first appeared.
void Report();

// The benchmark's contract, for a program started with VEXA_BENCH_EXIT_AFTER_FIRST_FRAME: once
// the event loop is back after the first paint event of any widget (the first frame has been
// flushed to the screen), closes the phase "first-paint", prints the account and
// "first-frame-ms <ms since sinceStart>"; after `settleMs` more, "peak-rss-kb <kB>"; then it
// leaves the event loop. The game and the bare window both report through it, so that whatever
// the game does once its first frame is shown (building the side windows, opening the sound) is
// never counted in the first frame. Needs the application object.
void ReportFirstFrameThenExit(const QElapsedTimer& sinceStart, int settleMs);

}  // namespace startup_phases

// Program start: the application, then the main window, the About window and the news window.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#ifdef Q_OS_WIN
#define NOMINMAX
#include <windows.h>
// windows.h first: psapi.h uses its types.
#include <psapi.h>
#endif

#include "MainUnit.h"
#include "Platform.h"
#include "Program.h"
#include "StartupPhases.h"

namespace {

// The process's peak resident memory in KiB, -1 where it cannot be read.
qint64 PeakResidentKb() {
#ifdef Q_OS_WIN
  PROCESS_MEMORY_COUNTERS counters{};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) return -1;
  return static_cast<qint64>(counters.PeakWorkingSetSize / 1024);
#else
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
#endif
}

// For the start-up benchmark: report the first frame, then, once the effects and the music have
// been built, the peak memory, and leave.
void ReportStartupAndExit(TMainFram& window, const QElapsedTimer& sinceStart) {
  QObject::connect(&window, &TMainFram::firstFrameShown, &window, [&sinceStart] {
    startup_phases::Mark("first-paint");
    startup_phases::Report();
    std::printf("first-frame-ms %.2f\n", static_cast<double>(sinceStart.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    QTimer::singleShot(1500, [] {
      if (const qint64 kb = PeakResidentKb(); kb >= 0) std::printf("peak-rss-kb %lld\n", static_cast<long long>(kb));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  startup_phases::Begin();
  const bool platformChosen = platform::Choose(argc, argv);
  QApplication application(argc, argv);
  if (platformChosen) platform::ForgetChoice();
  startup_phases::Mark("qapplication");
  TVexaProgram::SetUpApplication();
  startup_phases::Mark("fonts-translations");

  TVexaProgram program;
  startup_phases::Mark("window");
  TMainFram& mainFram = program.MainFram();
  if (qEnvironmentVariableIsSet("VEXA_BENCH_EXIT_AFTER_FIRST_FRAME")) ReportStartupAndExit(mainFram, sinceStart);
  mainFram.show();
  return QApplication::exec();
}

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
#include "Program.h"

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
    std::printf("first-frame-ms %.2f\n", static_cast<double>(sinceStart.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    QTimer::singleShot(1500, [] {
      if (const qint64 kb = PeakResidentKb(); kb >= 0) std::printf("peak-rss-kb %lld\n", static_cast<long long>(kb));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
}

// On a Wayland desktop the game runs as an X11 client through XWayland when there is one: the
// X11 platform is the one it is built and tested against (placement and activation hints, a
// window manager's minimise), and it needs nothing beyond Qt's base plugins. Without XWayland it
// runs natively, which needs Qt's Wayland plugin (qt6-wayland). A platform the player chose, by
// QT_QPA_PLATFORM or -platform, stands.
// Returns whether it set QT_QPA_PLATFORM.
bool ChoosePlatform(int argc, char* argv[]) {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
  for (int i = 1; i < argc; ++i)
    if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0) return false;
  // Qt tries the list in order and takes the first that connects.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland;xcb" : "xcb;wayland");
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  const bool platformChosen = ChoosePlatform(argc, argv);
  QApplication application(argc, argv);
  // The browser that F1 starts chooses for itself.
  if (platformChosen) qunsetenv("QT_QPA_PLATFORM");
  TVexaProgram::SetUpApplication();

  TVexaProgram program;
  TMainFram& mainFram = program.MainFram();
  if (qEnvironmentVariableIsSet("VEXA_BENCH_EXIT_AFTER_FIRST_FRAME")) ReportStartupAndExit(mainFram, sinceStart);
  mainFram.show();
  return QApplication::exec();
}

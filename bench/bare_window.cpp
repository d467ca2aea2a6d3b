// The yardstick for the start-up benchmark: a plain frameless QWidget of the game window's size
// and nothing else. With VEXA_BENCH_EXIT_AFTER_FIRST_FRAME set it keeps the same contract as the
// game: "first-frame-ms <ms>" once the first frame is painted, then, after the same settling
// time the game gives its effects and music, "peak-rss-kb <kB>", and it exits. Both take the
// first frame at the same point (startup_phases::AtFirstPaint).
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "StartupPhases.h"

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  startup_phases::Begin();
  QApplication application(argc, argv);
  startup_phases::Mark("qapplication");
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setFixedSize(365, 471);
  startup_phases::Mark("window");
  // The same settling time the game gives its effects, music and news page.
  if (qEnvironmentVariableIsSet("VEXA_BENCH_EXIT_AFTER_FIRST_FRAME"))
    startup_phases::ReportFirstFrameThenExit(sinceStart, 1500);
  window.show();
  return QApplication::exec();
}

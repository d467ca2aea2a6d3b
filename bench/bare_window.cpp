// The yardstick for the start-up benchmark: a plain frameless QWidget of the game window's size
// and nothing else. With VEXA_BENCH_EXIT_AFTER_FIRST_FRAME set it keeps the same contract as the
// game: "first-frame-ms <ms>" once the first frame is painted, then, after the same settling
// time the game gives its effects and music, "peak-rss-kb <kB>", and it exits.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "StartupPhases.h"

namespace {

constexpr int kSettleMs = 1500;

void PrintPeakRss() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      std::printf("peak-rss-kb %s\n", line.mid(6).trimmed().split(' ').first().constData());
}

class TFirstPaint final : public QObject {
 public:
  explicit TFirstPaint(const QElapsedTimer& sinceStart) : sinceStart_(sinceStart) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // As in the game: the frame counts once the paint event has returned.
      QTimer::singleShot(0, this, [this] {
        startup_phases::Mark("first-paint");
        startup_phases::Report();
        std::printf("first-frame-ms %.2f\n", static_cast<double>(sinceStart_.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        QTimer::singleShot(kSettleMs, this, [] {
          PrintPeakRss();
          std::fflush(stdout);
          QCoreApplication::exit(0);
        });
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QElapsedTimer& sinceStart_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  startup_phases::Begin();
  QApplication application(argc, argv);
  startup_phases::Mark("qapplication");
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setFixedSize(365, 471);
  startup_phases::Mark("window");
  TFirstPaint firstPaint(sinceStart);
  if (qEnvironmentVariableIsSet("VEXA_BENCH_EXIT_AFTER_FIRST_FRAME")) window.installEventFilter(&firstPaint);
  window.show();
  return QApplication::exec();
}

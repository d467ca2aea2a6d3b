// Input-to-paint latency of the real main window, on whatever platform the environment selects
// (the run script starts it offscreen and under Xvfb).
//
// A game is started with gravity held back, so that only our own input moves the piece. Each
// sample sends one key press (Left and Right in turn, through QTest as the window system would
// deliver it, shortcut override included) and then runs the event loop until the board view has
// been painted and the frame handed to the platform. A second series drives one gravity tick
// (the piece steps down, or lands and the next one appears) the same way.
//
//   latency_bench [--samples N] [--label NAME]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MainUnit.h"
#include "SpriteView.h"

namespace {

// Watches the board view's paint events.
class TPaintProbe final : public QObject {
 public:
  TPaintProbe(QWidget* view, const QElapsedTimer& clock) : clock_(clock) { view->installEventFilter(this); }
  void Arm() { painted = false; }

  bool painted = false;
  qint64 paintStartNs = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      paintStartNs = clock_.nsecsElapsed();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QElapsedTimer& clock_;
};

struct Series {
  std::vector<double> totalUs;  // input to frame handed over
  std::vector<double> paintUs;  // paint event start to frame handed over
  int missed = 0;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void Idle(int ms) {
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char* argv[]) {
  int samples = 3000;
  std::string label;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--samples")
      samples = std::max(10, std::atoi(argv[i + 1]));
    else if (arg == "--label")
      label = argv[i + 1];
  }

  QApplication application(argc, argv);
  QApplication::setFont(SongFont(12));
  if (label.empty()) label = QGuiApplication::platformName().toStdString();

  TMainFram window(TMainFram::Options{nullptr, false});
  bool shown = false;
  QObject::connect(&window, &TMainFram::firstFrameShown, [&shown] { shown = true; });
  window.show();
  window.activateWindow();
  QElapsedTimer wait;
  wait.start();
  while (!shown && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!shown) {
    std::fprintf(stderr, "latency_bench: the window never painted\n");
    return 1;
  }
  Idle(300);

  TVexa& game = *window.Game;
  // Collapses without the wipe, so that every tick that lands a piece also paints.
  window.MainPopupMenu->N3->setChecked(false);
  auto startGame = [&] {
    window.startExecute();
    game.DropInterval = 1000000;  // gravity held back: only our input moves the piece
    game.RestoreDropInterval();
    Idle(50);
  };
  startGame();

  QElapsedTimer clock;
  clock.start();
  TPaintProbe probe(window.BoardView(), clock);

  // Runs `input`, then the event loop until the board view has painted and the frame is out.
  // `moved` tells whether the input changed the board at all; if not, no paint is awaited.
  auto measure = [&](Series& series, const std::function<void()>& input, const std::function<bool()>& moved) {
    probe.Arm();
    const qint64 start = clock.nsecsElapsed();
    input();
    if (!moved()) return false;
    while (!probe.painted && clock.nsecsElapsed() - start < 1'000'000'000)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!probe.painted) {
      ++series.missed;
      return true;
    }
    const qint64 end = clock.nsecsElapsed();
    series.totalUs.push_back(static_cast<double>(end - start) / 1000.0);
    series.paintUs.push_back(static_cast<double>(end - probe.paintStartNs) / 1000.0);
    QCoreApplication::processEvents(QEventLoop::AllEvents);  // the release and anything left over
    return true;
  };

  auto run = [&](Series& series, int count, auto&& step) {
    for (int i = 0; i < count; ++i) {
      if (!window.ActionList1.topause->isEnabled()) startGame();  // the game is over
      step(series, i);
    }
  };

  auto keyStep = [&](Series& series, int i) {
    const Qt::Key key = i % 2 == 0 ? Qt::Key_Left : Qt::Key_Right;
    const int before = game.PosX;
    measure(
        series, [&] { QTest::keyPress(&window, key); }, [&] { return game.PosX != before; });
    QTest::keyRelease(&window, key);
    if (game.PosX == before) {  // the piece is stuck: drop it and bring the next one
      game.HardDrop();
      game.DropTimer.Fire();
    }
  };
  auto tickStep = [&](Series& series, int) {
    const int row = game.PosY;
    const int piece = SequencePos;
    measure(
        series, [&] { game.DropTimer.Fire(); }, [&] { return game.PosY != row || SequencePos != piece; });
  };

  Series warmKeys, keys, ticks;
  run(warmKeys, 200, keyStep);
  run(keys, samples, keyStep);
  run(ticks, samples, tickStep);

  const double keyMedian = Percentile(keys.totalUs, 0.5), keyP99 = Percentile(keys.totalUs, 0.99);
  const double tickMedian = Percentile(ticks.totalUs, 0.5), tickP99 = Percentile(ticks.totalUs, 0.99);
  const double paintMedian = Percentile(ticks.paintUs, 0.5), keyPaintMedian = Percentile(keys.paintUs, 0.5);
  std::printf("input to painted board on %s (%zu key samples, %zu tick samples, missed %d/%d)\n", label.c_str(),
              keys.totalUs.size(), ticks.totalUs.size(), keys.missed, ticks.missed);
  std::printf("  key press -> painted:   median %8.1f us   p99 %8.1f us   (of which paint+flush: median %.1f us)\n",
              keyMedian, keyP99, keyPaintMedian);
  std::printf("  gravity tick -> painted: median %8.1f us   p99 %8.1f us   (of which paint+flush: median %.1f us)\n",
              tickMedian, tickP99, paintMedian);
  std::printf(
      "RESULT latency %s key_median_us=%.1f key_p99_us=%.1f tick_median_us=%.1f tick_p99_us=%.1f "
      "tick_paint_median_us=%.1f\n",
      label.c_str(), keyMedian, keyP99, tickMedian, tickP99, paintMedian);
  return keys.totalUs.empty() ? 1 : 0;
}

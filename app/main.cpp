// Program start: the application, then the main window, the About window and the news window.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "AboutUint.h"
#include "MainUnit.h"
#include "Unit1.h"

namespace {

// For the start-up benchmark: report the first frame, then, once the effects and the music have
// been built, the peak memory, and leave.
void ReportStartupAndExit(TMainFram& window, const QElapsedTimer& sinceStart) {
  QObject::connect(&window, &TMainFram::firstFrameShown, &window, [&sinceStart] {
    std::printf("first-frame-ms %.2f\n", static_cast<double>(sinceStart.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    QTimer::singleShot(1500, [] {
      QFile status(QStringLiteral("/proc/self/status"));
      if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
          if (line.startsWith("VmHWM:"))
            std::printf("peak-rss-kb %s\n", line.mid(6).trimmed().split(' ').first().constData());
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vexa"));
  QApplication::setApplicationDisplayName(QStringLiteral("单机 Vexa"));
  QApplication::setFont(SongFont(12));
  // A picture that claims to be enormous is refused before it is decoded.
  QImageReader::setAllocationLimit(64);

  TMainFram mainFram;
  if (qEnvironmentVariableIsSet("VEXA_BENCH_EXIT_AFTER_FIRST_FRAME")) ReportStartupAndExit(mainFram, sinceStart);
  // The About and news windows follow the main window, but only once its first frame is on the
  // screen: they cost a sixth of the start-up and are not seen before the news pops up a second
  // later. The news page still starts loading long before its window is shown.
  std::unique_ptr<TAboutBox> aboutBox;
  std::unique_ptr<TForm1> newsWindow;
  QObject::connect(&mainFram, &TMainFram::firstFrameShown, &mainFram, [&] {
    // Decoding the icon is work the first frame need not wait for either.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/vexa.png")));
    aboutBox = std::make_unique<TAboutBox>();
    newsWindow = std::make_unique<TForm1>();
    mainFram.SetSideWindows(aboutBox.get(), newsWindow.get());
  });
  mainFram.show();
  return QApplication::exec();
}

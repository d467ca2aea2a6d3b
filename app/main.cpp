// Program start: the application, then the main window, the About window and the news window.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QTimer>
#include <cstdio>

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
          if (line.startsWith("VmHWM:")) std::printf("peak-rss-kb %s\n", line.mid(6).trimmed().split(' ').first().constData());
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  // GStreamer is the media backend that copes with a machine without audio output.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vexa"));
  QApplication::setApplicationDisplayName(QStringLiteral("单机 Vexa"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/vexa.png")));
  QApplication::setFont(SongFont(12));
  // A picture that claims to be enormous is refused before it is decoded.
  QImageReader::setAllocationLimit(64);

  TMainFram mainFram;
  TAboutBox aboutBox;
  TForm1 newsWindow;
  mainFram.SetSideWindows(&aboutBox, &newsWindow);
  if (qEnvironmentVariableIsSet("VEXA_BENCH_EXIT_AFTER_FIRST_FRAME")) ReportStartupAndExit(mainFram, sinceStart);
  mainFram.show();
  return QApplication::exec();
}

// Loads one news page in a process of its own and reports the outcome and the peak memory, so
// that a test can weigh what a hostile answer costs against a small page:
//   vexa_news_probe <url>   prints "ok <0|1>", "reason <text>", "peak-rss-kb <n>", exits 0.
#include <QApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "NewsView.h"

namespace {

long long peakRssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: vexa_news_probe <url>\n");
    return 2;
  }
  NewsView view;
  QObject::connect(&view, &NewsView::finished, &app, [&view](bool ok) {
    std::printf("ok %d\nreason %s\n", ok ? 1 : 0, view.failureReason().toUtf8().constData());
    // Whatever the view left for later (an aborted reply's clean-up) counts as well.
    QTimer::singleShot(200, [] {
      std::printf("peak-rss-kb %lld\n", peakRssKb());
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
  view.navigate(QUrl(QString::fromLocal8Bit(argv[1])));
  // The program starts the load and then goes on building its windows and sounds: the network
  // side runs on meanwhile, unheard by the UI thread. Its bounds must hold without the UI's help.
  QThread::msleep(1000);
  return QApplication::exec();
}

// What a hostile news page costs: a corpus of layout bombs (nested tables, divs and lists from
// 10 to 20000 levels, 1 MiB of tags, one 1 MiB word, thousands of images) served over loopback
// to the real news view at the window's size. Reports, per page and at worst, the rewriting
// into the subset (beside the UI thread), setting and laying out the subset (on it), and the
// longest stretch the UI thread went without running its timers during the whole load.
//
//   news_bench [--label NAME]
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "NewsPage.h"
#include "NewsView.h"

namespace {

struct Page {
  std::string name;
  QByteArray html;
};

QByteArray nest(const QByteArray& open, int levels) { return open.repeated(levels) + "END"; }
// As many of piece as fit in 1 MiB with the closing word, the most the view takes.
int fill(const QByteArray& piece) { return static_cast<int>(((1 << 20) - 16) / piece.size()); }

std::vector<Page> corpus() {
  std::vector<Page> pages;
  for (const int levels : {10, 18, 25, 100, 1000, 5000, 20000}) {
    pages.push_back({"tables x" + std::to_string(levels), nest("<table><tr><td>", levels)});
    pages.push_back({"divs x" + std::to_string(levels), nest("<div>", levels)});
    pages.push_back({"lists x" + std::to_string(levels), nest("<ul><li>", levels)});
  }
  pages.push_back({"1 MiB of <b>", nest("<b>", fill("<b>"))});
  pages.push_back({"1 MiB of <span>", nest("<span>", fill("<span>"))});
  pages.push_back({"1 MiB of <p>", nest("<p>", fill("<p>"))});
  pages.push_back({"1 MiB of reopened formatting", nest("<div><i id=1>x</div>", fill("<div><i id=1>x</div>"))});
  pages.push_back({"1 MiB of links", nest("<a href=x>", fill("<a href=x>"))});
  pages.push_back({"one 1 MiB word", QByteArray((1 << 20) - 16, 'w')});
  pages.push_back({"5000 images", QByteArray("<img src=a.png width=2000 height=2000>").repeated(5000)});
  pages.push_back({"3000 paragraphs", QByteArray("<p>今日新闻，段落文字。</p>").repeated(3000)});
  return pages;
}

double msSince(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString label = QStringLiteral("offscreen");
  const QStringList args = app.arguments();
  if (const qsizetype i = args.indexOf("--label"); i >= 0 && i + 1 < args.size()) label = args[i + 1];

  // One page at a time, served whole with its length.
  QTcpServer server;
  QByteArray current;
  server.listen(QHostAddress::LocalHost);
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &current] {
        if (!socket->readAll().contains("\r\n\r\n")) return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(current.size()) + "\r\nConnection: close\r\n\r\n" + current);
        socket->disconnectFromHost();
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  const QUrl url(QStringLiteral("http://127.0.0.1:%1/form2/news.htm").arg(server.serverPort()));

  double worstSubset = 0, worstLayout = 0, worstGap = 0;
  std::printf("%-32s %10s %10s %10s\n", "page", "subset ms", "layout ms", "UI gap ms");
  for (const Page& page : corpus()) {
    // The rewriting alone (it runs beside the UI thread in the view).
    QElapsedTimer clock;
    clock.start();
    const std::string subset =
        vexa::news::boundedPage(std::string_view(page.html.constData(), static_cast<std::size_t>(page.html.size())));
    const double subsetMs = msSince(clock);

    // Setting and laying out the subset at the window's size, as the view does on the UI thread.
    QTextBrowser browser;
    browser.resize(334, 276);
    browser.show();
    clock.restart();
    browser.setHtml(QString::fromStdString(subset));
    browser.document()->size();  // forces the whole layout
    browser.repaint();
    const double layoutMs = msSince(clock);

    // The whole load through the real view, with a 1 ms timer watching the UI thread.
    current = page.html;
    NewsView view;
    view.resize(334, 276);
    view.show();
    QElapsedTimer since;
    double gap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      gap = std::max(gap, msSince(since));
      since.restart();
    });
    bool done = false;
    QObject::connect(&view, &NewsView::finished, [&] { done = true; });
    since.start();
    ticker.start(1);
    view.navigate(url);
    while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
    gap = std::max(gap, msSince(since));
    ticker.stop();

    worstSubset = std::max(worstSubset, subsetMs);
    worstLayout = std::max(worstLayout, layoutMs);
    worstGap = std::max(worstGap, gap);
    std::printf("%-32s %10.1f %10.1f %10.1f%s\n", page.name.c_str(), subsetMs, layoutMs, gap,
                view.failureReason().isEmpty() ? "" : " (failed)");
  }
  std::printf("RESULT news %s subset_ms=%.1f layout_ms=%.1f gap_ms=%.1f\n", qPrintable(label), worstSubset, worstLayout,
              worstGap);
  return 0;
}

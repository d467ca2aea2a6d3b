// What a hostile news page costs: a corpus of layout bombs (nested tables, divs and lists from
// 10 to 20000 levels, 1 MiB of tags, one 1 MiB word, thousands of images, wide and spanning
// tables, a page of NULs) served over loopback to the real news view at the window's size.
// Reports, per page and at worst, describing it (in the news program), checking and building the
// description and laying it out (on the UI thread), and the longest stretch the UI thread went
// without running its timers during the whole load. Then descriptions written to the bounds and
// past them, as a program taken over could send them, built by the view directly (the worst
// accepted layout) or refused. Then hostile servers: an endless flood of one-byte chunks, chunks
// of extensions, a whole gzip page followed by endless bytes, https (a handshake), and, where a
// private mount namespace can be had, a name server that never answers.
//
//   news_bench [--label NAME]
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "HostileServer.h"
#include "NewsDoc.h"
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
  pages.push_back(
      {"rows of colspan/rowspan 20",
       "<table>" + QByteArray("<tr><td colspan=20 rowspan=20>x</td><td>y</td></tr>").repeated(400) + "</table>END"});
  pages.push_back({"table of 500 columns", "<table><tr>" + QByteArray("<td>x</td>").repeated(500) + "</tr>" +
                                               QByteArray("<tr>" + QByteArray("<td>y</td>").repeated(500) + "</tr>") +
                                               "</table>END"});
  // The most the subset lets through as tables (16 columns, spans of 4, 160 grid squares a page,
  // a table in a table counted three times), and a little more, which comes out as text.
  const QByteArray cells16 = "<tr>" + QByteArray("<td>x</td>").repeated(16) + "</tr>";
  pages.push_back({"16-column grid, 10 rows", "<table>" + cells16.repeated(10) + "</table>END"});
  pages.push_back({"16-column grid, 30 rows", "<table>" + cells16.repeated(30) + "</table>END"});
  const QByteArray spans =
      "<tr>" + QByteArray("<td colspan=4 rowspan=4>x</td>").repeated(4) + "</tr>" + QByteArray("<tr></tr>").repeated(3);
  pages.push_back({"4 x 4 spans, 16 wide", "<table>" + spans.repeated(2) + "</table>END"});
  const QByteArray stagger = "<tr><td colspan=4 rowspan=4>s</td>" + QByteArray("<td>x</td>").repeated(12) + "</tr>" +
                             ("<tr>" + QByteArray("<td>y</td>").repeated(12) + "</tr>").repeated(3);
  pages.push_back({"spans beside 12 cells", "<table>" + stagger.repeated(2) + "</table>END"});
  const QByteArray inner =
      "<table>" + ("<tr>" + QByteArray("<td>x</td>").repeated(8) + "</tr>").repeated(2) + "</table>";
  pages.push_back({"4 tables in a table", "<table><tr>" + ("<td>" + inner + "</td>").repeated(4) + "</tr></table>END"});
  pages.push_back(
      {"16 tables in a table", "<table><tr>" + ("<td>" + inner + "</td>").repeated(16) + "</tr></table>END"});
  pages.push_back({"1 MiB of NUL bytes", QByteArray((1 << 20) - 16, '\0')});
  return pages;
}

double msSince(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

std::string text(const std::string& t, int styles = 0, int link = 0) {
  return "t " + std::to_string(styles) + " " + std::to_string(link) + " " + std::to_string(t.size()) + "\n" + t;
}

// Descriptions as a program taken over could write them: each at the bounds (accepted), or one
// step past (refused). Records are counted as they are added.
struct Description {
  explicit Description(std::string what, bool ok = true) : name(std::move(what)), accepted(ok) {}
  std::string name;
  std::string body;
  std::size_t records = 0;
  bool accepted;
  Description& add(const std::string& record, std::size_t n = 1) {
    body += record;
    records += n;
    return *this;
  }
  std::string bytes() const { return "VEXA-DOC/1 " + std::to_string(records) + "\n" + body; }
};

std::vector<Description> descriptions() {
  using L = vexa::news::DocLimits;
  std::vector<Description> out;
  const std::string word = "新闻文字";  // 12 bytes
  {
    // The whole grid in one table, each cell with text as long as the text bound allows.
    Description d("160-square table, all its text");
    d.add("table 10 16\n");
    const std::string cellText(L::tableTextBytes / 160, 'x');
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 16; ++c)
        d.add("cell " + std::to_string(r) + " " + std::to_string(c) + " 1 1\n").add(text(cellText));
    d.add("end\n");
    out.push_back(d);
  }
  {
    // Inner tables: the outer 4 x 1, each cell with a table of 13 squares counted three times.
    Description d("tables in a table, all their text");
    d.add("table 4 1\n");
    for (int r = 0; r < 4; ++r) {
      d.add("cell " + std::to_string(r) + " 0 1 1\n").add("table 1 13\n");
      for (int c = 0; c < 13; ++c)
        d.add("cell 0 " + std::to_string(c) + " 1 1\n").add(text(std::string(L::tableTextBytes / 52, 'y')));
      d.add("end\n");
    }
    d.add("end\n");
    out.push_back(d);
  }
  {
    Description d("400 paragraphs of all the text");
    for (std::size_t i = 0; i < L::blocks; ++i)
      d.add("p 0\n").add(text(std::string(L::textBytes / L::blocks / 12 * 12 / 12, 'x') + word));
    out.push_back(d);
  }
  {
    Description d("list items 6 deep, all the text");
    for (std::size_t i = 0; i < L::blocks; ++i)
      d.add("li " + std::to_string(i % 6 + 1) + " " + std::to_string(i % 2) + "\n").add(text("列表项目文字"));
    out.push_back(d);
  }
  {
    Description d("one word of all the text");
    d.add("p 0\n").add(text(std::string(L::textBytes, 'w')));
    out.push_back(d);
  }
  {
    Description d("600 runs of every style");
    d.add("a 4\nmore");
    for (std::size_t i = 0; i < L::runs - 1; ++i) d.add(text("字", static_cast<int>(i % 32), static_cast<int>(i % 2)));
    out.push_back(d);
  }
  {
    Description d("200 links of 2 KiB, 30 images");
    for (std::size_t i = 0; i < L::links; ++i)
      d.add("a 2048\n" + std::string(2048, 'l')).add(text("链接", 0, static_cast<int>(i + 1)));
    for (std::size_t i = 0; i < L::images; ++i) d.add("img 400 400 5\na.png");
    out.push_back(d);
  }
  // Past the bounds: refused before anything is built.
  {
    Description d("refused: tables 3 deep", false);
    for (int i = 0; i < 3; ++i) d.add("table 1 1\ncell 0 0 1 1\n", 2);
    d.add("end\nend\nend\n", 3);
    out.push_back(d);
  }
  {
    Description d("refused: a table of 161 rows", false);
    d.add("table 161 1\ncell 0 0 1 1\nend\n", 3);
    out.push_back(d);
  }
  {
    Description d("refused: 3000 records, the last bad", false);
    for (int i = 0; i < 2999; ++i) d.add("hr\n");
    d.add("p 9\n");
    out.push_back(d);
  }
  {
    Description d("refused: the text bound and a byte", false);
    d.add(text(std::string(L::textBytes + 1, 'w')));
    out.push_back(d);
  }
  return out;
}

struct Load {
  double gapMs = 0;
  double elapsedMs = 0;
};

// The whole load through the view, with a 1 ms timer watching the UI thread.
Load watch(QApplication& app, NewsView& view, const QUrl& url) {
  QElapsedTimer since;
  QElapsedTimer total;
  Load load;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    load.gapMs = std::max(load.gapMs, msSince(since));
    since.restart();
  });
  bool done = false;
  QObject::connect(&view, &NewsView::finished, [&] { done = true; });
  since.start();
  total.start();
  ticker.start(1);
  view.navigate(url);
  while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
  load.gapMs = std::max(load.gapMs, msSince(since));
  load.elapsedMs = msSince(total);
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  NewsView::setDefaultProgram(QStringLiteral(VEXA_NEWS_PROGRAM_PATH));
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
    // The description alone (it is written beside the UI thread, in the news program).
    QElapsedTimer clock;
    clock.start();
    const std::string subset =
        vexa::news::pageDoc(std::string_view(page.html.constData(), static_cast<std::size_t>(page.html.size())));
    const double subsetMs = msSince(clock);

    // Checking, building and laying out the description at the window's size, as the view does on
    // the UI thread.
    NewsView browser;
    browser.resize(334, 276);
    browser.show();
    clock.restart();
    if (!browser.showDoc(subset)) std::printf("%s: description refused\n", page.name.c_str());
    browser.document()->size();  // forces the whole layout
    browser.repaint();
    const double layoutMs = msSince(clock);
    // Out of the way of the load's measure below: its own painting is not the view's.
    browser.hide();

    // The whole load through the real view.
    current = page.html;
    NewsView view;
    view.resize(334, 276);
    view.show();
    const double gap = watch(app, view, url).gapMs;

    worstSubset = std::max(worstSubset, subsetMs);
    worstLayout = std::max(worstLayout, layoutMs);
    worstGap = std::max(worstGap, gap);
    std::printf("%-32s %10.1f %10.1f %10.1f%s\n", page.name.c_str(), subsetMs, layoutMs, gap,
                view.failureReason().isEmpty() ? "" : " (failed)");
  }
  // Descriptions at and past the bounds, built (or refused) by the view directly.
  double worstAccepted = 0, worstRefused = 0;
  std::printf("\n%-40s %10s\n", "description", "layout ms");
  for (const Description& d : descriptions()) {
    NewsView browser;
    browser.resize(334, 276);
    browser.show();
    QElapsedTimer clock;
    clock.start();
    const bool shown = browser.showDoc(d.bytes());
    browser.document()->size();
    browser.repaint();
    const double ms = msSince(clock);
    browser.hide();
    (d.accepted ? worstAccepted : worstRefused) = std::max(d.accepted ? worstAccepted : worstRefused, ms);
    std::printf("%-40s %10.1f%s\n", d.name.c_str(), ms, shown == d.accepted ? "" : " (UNEXPECTED)");
  }

  // Hostile servers, and what the load costs the UI thread while the program deals with them.
  QTemporaryDir scratch;
  struct ServerCase {
    std::string name;
    QUrl url;
    QString program;
    QStringList arguments;
    std::chrono::milliseconds timeout{10000};
  };
  std::vector<ServerCase> cases;
  HostileServer chunks(HostileServer::Answer::OneByteChunks);
  cases.push_back({"one-byte chunks, endless", chunks.url(), NewsView::defaultProgram(), {}});
  HostileServer extensions(HostileServer::Answer::LongExtensions);
  cases.push_back({"chunks of 4000-byte extensions", extensions.url(), NewsView::defaultProgram(), {}});
  HostileServer gzipFlood(HostileServer::Answer::GzipThenFlood);
  cases.push_back({"gzip page, then endless bytes", gzipFlood.url(), NewsView::defaultProgram(), {}});
  current = "<p>" + QByteArray("今日新闻。").repeated(200) + "</p>";
  cases.push_back({"a small page (for comparison)", url, NewsView::defaultProgram(), {}});

  // https: openssl's own server hands out a file under a certificate made for this run.
  QProcess tls;
  const QString cert = scratch.filePath("cert.pem");
  const QString key = scratch.filePath("key.pem");
  QDir(scratch.path()).mkpath("www/form2");
  QFile page(scratch.filePath("www/form2/news.htm"));
  if (page.open(QIODevice::WriteOnly)) page.write(current);
  page.close();
  const int tlsPort = static_cast<int>(server.serverPort()) + 1;
  QProcess make;
  make.setStandardOutputFile(QProcess::nullDevice());
  make.setStandardErrorFile(QProcess::nullDevice());
  make.start("openssl",
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
              "-out", cert, "-days", "2", "-subj", "/CN=news.test", "-addext", "subjectAltName=DNS:news.test"});
  if (make.waitForFinished() && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0) {
    tls.setWorkingDirectory(scratch.filePath("www"));
    tls.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tls.setStandardOutputFile(QProcess::nullDevice());
    tls.start("openssl",
              {"s_server", "-quiet", "-accept", QString::number(tlsPort), "-cert", cert, "-key", key, "-WWW"});
    if (tls.waitForStarted()) {
      QThread::msleep(300);
      cases.push_back({"https (TLS handshake)",
                       QUrl(QStringLiteral("https://news.test:%1/form2/news.htm").arg(tlsPort)),
                       NewsView::defaultProgram(),
                       {"--cainfo", cert, "--resolve", QStringLiteral("news.test:%1:127.0.0.1").arg(tlsPort)}});
    }
  }

  // A name server that takes queries and never answers, named in a resolv.conf laid over the
  // system's for the news program alone, in a mount namespace of its own (root only).
  const int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(0x7f0000b5);  // 127.0.0.181
  if (dns >= 0 && ::bind(dns, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    QFile resolv(scratch.filePath("resolv.conf"));
    QFile wrapper(scratch.filePath("news-in-namespace"));
    if (resolv.open(QIODevice::WriteOnly) && wrapper.open(QIODevice::WriteOnly)) {
      resolv.write("nameserver 127.0.0.181\noptions timeout:30 attempts:1\n");
      wrapper.write("#!/bin/sh\nexec unshare -m sh -c 'mount --bind \"$0\" /etc/resolv.conf && shift && exec \"$@\"' " +
                    QFile::encodeName(resolv.fileName()) + " x " + QFile::encodeName(NewsView::defaultProgram()) +
                    " \"$@\"\n");
      wrapper.close();
      wrapper.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
      QProcess probe;  // whether a namespace can be had here at all
      probe.setStandardOutputFile(QProcess::nullDevice());
      probe.setStandardErrorFile(QProcess::nullDevice());
      probe.start(wrapper.fileName(), {"--check-read", "/etc/hosts"});
      if (probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        cases.push_back({"name server that never answers",
                         QUrl("http://news.vexa-bench.example/form2/news.htm"),
                         wrapper.fileName(),
                         {}});
    }
  }

  std::printf("\n%-32s %10s %10s\n", "server", "load ms", "UI gap ms");
  double worstServerGap = 0;
  for (const ServerCase& c : cases) {
    NewsView view;
    view.resize(334, 276);
    view.show();
    view.setProgram(c.program, c.arguments);
    view.setTimeout(c.timeout);
    const Load load = watch(app, view, c.url);
    worstServerGap = std::max(worstServerGap, load.gapMs);
    std::printf("%-32s %10.1f %10.1f %s\n", c.name.c_str(), load.elapsedMs, load.gapMs,
                view.failureReason().isEmpty() ? "(shown)" : qPrintable(view.failureReason()));
  }
  if (dns >= 0) ::close(dns);
  if (tls.state() != QProcess::NotRunning) {
    tls.kill();
    tls.waitForFinished();
  }

  std::printf(
      "RESULT news %s subset_ms=%.1f layout_ms=%.1f gap_ms=%.1f description_ms=%.1f refused_ms=%.1f "
      "server_gap_ms=%.1f\n",
      qPrintable(label), worstSubset, worstLayout, worstGap, worstAccepted, worstRefused, worstServerGap);
  return 0;
}

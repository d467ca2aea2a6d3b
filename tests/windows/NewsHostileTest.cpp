// The news view against answers meant to hurt: an endless body costs no more than a small page,
// and a reset connection fails at once. Real sockets on loopback, served from another thread.
// Last, a machine whose libcurl or Gumbo is not what the program opens.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "HostileServer.h"
#include "LoadWatch.h"
#include "NewsHttp.h"
#include "NewsView.h"
#include "TestHttpServer.h"

namespace {

struct ProbeResult {
  bool ran = false;
  bool ok = false;
  QString reason;
  qint64 peakKb = -1;
};

// Loads url in a process of its own, so its peak memory is the load's alone.
ProbeResult probe(const QUrl& url, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(VEXA_NEWS_PROBE), {url.toString()});
  ProbeResult result;
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
    const QByteArray value = line.mid(line.indexOf(' ') + 1);
    if (line.startsWith("ok ")) result.ok = value == "1";
    if (line.startsWith("reason ")) result.reason = QString::fromUtf8(value);
    if (line.startsWith("peak-rss-kb ")) result.peakKb = value.toLongLong();
  }
  result.ran = result.peakKb > 0;
  return result;
}

constexpr double kCapMiB = static_cast<double>(NewsView::kDefaultSizeCap) / (1 << 20);
// AddressSanitizer keeps freed blocks resident for a while (its quarantine), so every buffer the
// load went through still counts; still far below the hundreds of MiB an unbounded read costs.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kExtraPeakMiB = 24 * kCapMiB;
#else
constexpr double kExtraPeakMiB = 6 * kCapMiB;
#endif

// The probe keeps its UI thread busy for a second after starting the load, as the program's
// start-up does: the bounds must hold on the network side, not only in this thread's checks.
TEST(NewsHostile, AnEndlessPageIsCutOffAtTheCap) {
  HostileServer small(HostileServer::Answer::SmallPage);
  const ProbeResult baseline = probe(small.url());
  ASSERT_TRUE(baseline.ran);
  ASSERT_TRUE(baseline.ok) << baseline.reason.toStdString();

  const struct {
    const char* name;
    HostileServer::Answer answer;
  } floods[] = {
      {"declared length", HostileServer::Answer::FloodWithLength},
      {"no length", HostileServer::Answer::FloodNoLength},
      {"gzip, no length", HostileServer::Answer::FloodGzip},
  };
  for (const auto& flood : floods) {
    HostileServer server(flood.answer);
    const ProbeResult load = probe(server.url());
    ASSERT_TRUE(load.ran) << flood.name;
    EXPECT_FALSE(load.ok) << flood.name;
    EXPECT_EQ(load.reason, QStringLiteral("页面太大。")) << flood.name;
    // What the kernel's socket buffers hold on loopback comes on top of what the view reads,
    // hence some MiB of slack; an unbounded read takes all 200 MiB.
    const double sentMiB = static_cast<double>(server.bodyBytesSent()) / (1 << 20);
    const double extraMiB = static_cast<double>(load.peakKb - baseline.peakKb) / 1024;
    EXPECT_LT(sentMiB, 8 * kCapMiB) << flood.name;
    EXPECT_LT(extraMiB, kExtraPeakMiB) << flood.name << ": peak " << load.peakKb << " kB, small page "
                                       << baseline.peakKb << " kB";
  }
}

// Loads from a server that resets every connection, ten times over, since the race it sets up
// goes wrong only now and then: each load must fail at once, blaming the server rather than a
// timeout, over the one connection it opened.
void expectResetsFailAtOnce(HostileServer::Answer answer) {
  for (int run = 0; run < 10; ++run) {
    HostileServer server(answer);
    NewsView view;
    const WatchedLoad load = watchLoad(view, server.url(), 12000);
    QTest::qWait(300);  // anything still trying to connect shows in the count by now
    ASSERT_TRUE(load.finished) << "run " << run;
    EXPECT_FALSE(load.ok) << "run " << run;
    EXPECT_LT(load.elapsedMs, 1500) << "run " << run << ": " << view.failureReason().toStdString();
    EXPECT_EQ(view.failureReason(), QStringLiteral("连接被服务器中断。")) << "run " << run;
    EXPECT_EQ(server.connections(), 1) << "run " << run;
  }
}

TEST(NewsHostile, AConnectionResetAfterTheRequestFailsAtOnce) {
  expectResetsFailAtOnce(HostileServer::Answer::ResetAfterRequest);
}

// The reset may come while the client still waits for its connection to complete: Qt's sockets
// then connect again on their own, hundreds of times within milliseconds, or wait for the
// deadline.
TEST(NewsHostile, AConnectionResetOnArrivalFailsAtOnce) {
  expectResetsFailAtOnce(HostileServer::Answer::ResetOnArrival);
}

// A page cut short is a failure, never a page: by a reset in a body without a length, or by a
// normal close in the middle of a compressed stream (which a body without a length cannot tell
// from its end by the framing alone).
TEST(NewsHostile, APageCutShortIsNeverShown) {
  for (const auto answer : {HostileServer::Answer::ResetMidBody, HostileServer::Answer::TruncatedGzip}) {
    HostileServer server(answer);
    NewsView view;
    const WatchedLoad load = watchLoad(view, server.url(), 12000);
    ASSERT_TRUE(load.finished);
    EXPECT_FALSE(load.ok) << static_cast<int>(answer);
    EXPECT_FALSE(view.shownText().contains("half a page")) << static_cast<int>(answer);
    EXPECT_EQ(server.connections(), 1);
  }
}

// Pages built to make a layout take seconds or minutes, or to overflow its stack: each shows its
// text, compressed or not. (What the UI thread pays for them is measured in the benchmarks.)
TEST(NewsHostile, LayoutBombsShowTheirText) {
  auto repeat = [](const QByteArray& piece, int times) { return piece.repeated(times); };
  const struct {
    const char* name;
    QByteArray page;
    bool gzip;
  } bombs[] = {
      {"18 nested tables in 300 bytes", repeat("<table><tr><td>", 18) + "END", false},
      {"5000 nested tables, gzip", repeat("<table><tr><td>", 5000) + "END", true},
      {"20000 nested divs", repeat("<div>", 20000) + "END", false},
  };
  TestHttpServer server;
  for (const auto& bomb : bombs) {
    HttpReply reply = HttpReply::page(bomb.gzip ? gzipped(bomb.page) : bomb.page);
    if (bomb.gzip) reply.header("Content-Encoding", "gzip");
    server.route("/bomb", reply);
    NewsView view;
    view.resize(334, 276);
    view.show();
    const WatchedLoad load = watchLoad(view, server.url("/bomb"), 10000);
    ASSERT_TRUE(load.finished) << bomb.name;
    EXPECT_TRUE(load.ok) << bomb.name << ": " << view.failureReason().toStdString();
    EXPECT_TRUE(view.shownText().contains("END")) << bomb.name;
  }
}

}  // namespace

namespace {

// Where this process mapped the library whose file name starts with name.
QString mappedPath(const QString& name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
    if (line.contains('/') && path.section(u'/', -1).startsWith(name)) return path;
  }
  return {};
}

}  // namespace

// The libraries are opened by name, after the first frame: a library of that name that lacks an
// entry point (here the other library's file under its name, found first on LD_LIBRARY_PATH)
// fails the load as a network failure does, and nothing else, with a server that would answer.
TEST(NewsLibraries, AWrongLibraryFailsTheLoadLikeANetworkError) {
  ASSERT_TRUE(NewsHttp::openLibraries());
  const QString curl = mappedPath(QStringLiteral("libcurl.so"));
  const QString gumbo = mappedPath(QStringLiteral("libgumbo.so"));
  ASSERT_FALSE(curl.isEmpty());
  ASSERT_FALSE(gumbo.isEmpty());
  HostileServer small(HostileServer::Answer::SmallPage);
  const struct {
    const char* soname;
    QString standIn;
  } cases[] = {{"libcurl.so.4", gumbo}, {"libgumbo.so.1", curl}};
  for (const auto& c : cases) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(c.standIn, dir.filePath(QString::fromLatin1(c.soname)))) << c.soname;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path());
    const ProbeResult load = probe(small.url(), environment);
    ASSERT_TRUE(load.ran) << c.soname;
    EXPECT_FALSE(load.ok) << c.soname;
    EXPECT_EQ(load.reason, QStringLiteral("网络错误（代码 2）。")) << c.soname;
  }
}

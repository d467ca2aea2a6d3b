// The news program and view against answers meant to hurt: an endless body costs no more than a
// small page, a page followed by endless bytes ends at once, and a reset connection fails at once.
// Real sockets on loopback, served from another thread.
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "HostileServer.h"
#include "LoadWatch.h"
#include "NewsRun.h"
#include "NewsView.h"
#include "TestHttpServer.h"

namespace {

using vexa::news::Outcome;

constexpr double kCapMiB = static_cast<double>(NewsView::kDefaultSizeCap) / (1 << 20);
// AddressSanitizer keeps freed blocks resident for a while (its quarantine), so every buffer the
// load went through still counts; still far below the hundreds of MiB an unbounded read costs.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kExtraPeakMiB = 24 * kCapMiB;
#else
constexpr double kExtraPeakMiB = 6 * kCapMiB;
#endif

// The news program's peak memory, weighed against a small page's: the bounds hold where the
// bytes are read.
TEST(NewsHostile, AnEndlessPageIsCutOffAtTheCap) {
  HostileServer small(HostileServer::Answer::SmallPage);
  const NewsRun baseline = runNews({small.url().toString()});
  ASSERT_TRUE(baseline.ran);
  ASSERT_TRUE(baseline.isPage()) << baseline.out.left(200).toStdString() << baseline.err.toStdString();

  const struct {
    const char* name;
    HostileServer::Answer answer;
    Outcome outcome = Outcome::TooLarge;
  } floods[] = {
      {"declared length", HostileServer::Answer::FloodWithLength},
      {"no length", HostileServer::Answer::FloodNoLength},
      {"gzip, no length", HostileServer::Answer::FloodGzip},
      {"one-byte chunks", HostileServer::Answer::OneByteChunks},
      // The chunked framing counts as every other byte that came.
      {"chunks with 4000 bytes of extension each", HostileServer::Answer::LongExtensions},
      // A chunk's line is bounded on its own: past 4 KiB it is no framing at all.
      {"one endless chunk extension", HostileServer::Answer::EndlessExtension, Outcome::BadAnswer},
  };
  for (const auto& flood : floods) {
    HostileServer server(flood.answer);
    const NewsRun load = runNews({server.url().toString()});
    ASSERT_TRUE(load.ran) << flood.name;
    ASSERT_TRUE(load.head()) << flood.name << ": " << load.out.left(200).toStdString();
    EXPECT_EQ(load.head()->outcome, flood.outcome) << flood.name;
    // What the kernel's socket buffers hold on loopback comes on top of what the program read,
    // hence some MiB of slack; an unbounded read takes all 200 MiB.
    const double sentMiB = static_cast<double>(server.bodyBytesSent()) / (1 << 20);
    const double extraMiB = static_cast<double>(load.peakKb - baseline.peakKb) / 1024;
    EXPECT_LT(sentMiB, 8 * kCapMiB) << flood.name;
    EXPECT_LT(extraMiB, kExtraPeakMiB) << flood.name << ": peak " << load.peakKb << " kB, small page "
                                       << baseline.peakKb << " kB";
  }
}

// A whole compressed page is the page, whatever follows it: the transfer ends at the stream's
// end instead of reading on until the deadline.
TEST(NewsHostile, BytesAfterACompressedPageEndTheTransfer) {
  HostileServer server(HostileServer::Answer::GzipThenFlood);
  NewsView view;
  const WatchedLoad load = watchLoad(view, server.url(), 12000);
  ASSERT_TRUE(load.finished);
  EXPECT_TRUE(load.ok) << view.failureReason().toStdString();
  EXPECT_TRUE(view.shownText().contains("whole page"));
  EXPECT_LT(load.elapsedMs, 5000 + programStartSlackMs());
  EXPECT_LT(static_cast<double>(server.bodyBytesSent()) / (1 << 20), 8 * kCapMiB);
}

// Loads from a server that resets every connection, ten times over, since the race it sets up
// goes wrong only now and then: each load must fail at once, blaming the server rather than a
// timeout, over the one connection it opened.
void expectResetsFailAtOnce(HostileServer::Answer answer) {
  for (int run = 0; run < 10; ++run) {
    HostileServer server(answer);
    NewsView view;
    const WatchedLoad load = watchLoad(view, server.url(), static_cast<int>(12000 + programStartSlackMs()));
    QTest::qWait(300);  // anything still trying to connect shows in the count by now
    ASSERT_TRUE(load.finished) << "run " << run;
    EXPECT_FALSE(load.ok) << "run " << run;
    EXPECT_LT(load.elapsedMs, 1500 + programStartSlackMs())
        << "run " << run << ": " << view.failureReason().toStdString();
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
#ifdef _WIN32
    // wine hands the reader of a connection reset after some data an orderly end (recv gives 0,
    // not WSAECONNRESET), so the cut cannot show there.
    if (answer == HostileServer::Answer::ResetMidBody && underWine()) continue;
#endif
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

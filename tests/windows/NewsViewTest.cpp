// The news view against a real HTTP server on loopback, good pages and bad answers.
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cmath>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "LoadWatch.h"
#include "NewsView.h"
#include "TestHttpServer.h"

namespace {

// Defined above kCases on purpose: both are built during static initialisation, which runs in
// order of definition within one source file, and the table copies this string.
const QString kCannotOpen = QStringLiteral("新闻页面暂时无法打开。");

// One row of the load table. Rows are brace-initialised by position, so a new field belongs at the
// end with a default value, or the existing rows would shift their meaning.
struct LoadCase {
  const char* name;
  std::function<void(TestHttpServer&)> serve;
  const char* path;
  // Checked twice: against the result of the load, and against whether the view's failure reason
  // is empty.
  bool ok;
  QStringList shown;      // must all appear in the view
  QStringList notShown;   // must not appear
  // The two time limits of the test are also derived from this, so a short value keeps a row that
  // must time out quick.
  int timeoutMs = 5000;   // the view's own deadline
  // -1 skips the check. To set it, a row must also spell out timeoutMs, since fields are filled in
  // order.
  int expectedHits = -1;  // requests the server sees for path, when it matters
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase. Without it a failure would print the row as raw bytes instead of its name.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

HttpReply bigPage(qsizetype bytes, bool withLength) {
  // With no length declared, the receiver can learn the size only by counting bytes as they
  // arrive, so the two settings test the cap at different moments.
  HttpReply r = HttpReply::page(QByteArray(bytes, 'x'));
  r.sendContentLength = withLength;
  return r;
}

void chain(TestHttpServer& s, int hops) {
  // Makes one redirect per hop and then the page: hops = 3 gives /hop0 to /hop2 as redirects and
  // /hop3 as the page, four requests in all. Loads must start at /hop0 to follow the full number.
  for (int i = 0; i < hops; ++i)
    s.route("/hop" + QByteArray::number(i), HttpReply::redirect("/hop" + QByteArray::number(i + 1)));
  s.route("/hop" + QByteArray::number(hops), HttpReply::page("<p>终点</p>"));
}

// Each row becomes a test of its own with a fresh server, so the same path can be reused
// throughout. Failure rows usually look for a fragment of the particular reason, so that failing
// for the wrong cause does not pass.
const LoadCase kCases[] = {
    {"utf8_page",
     [](TestHttpServer& s) { s.route("/p", HttpReply::page("<html><body><p>本周秘籍：连消四行</p></body></html>")); },
     "/p",
     true,
     {"本周秘籍：连消四行"},
     {kCannotOpen}},
    {"gbk_by_header",
     [](TestHttpServer& s) {
       // "新闻：方块大师赛" then U+5586, which GBK has and GB2312 lacks
       s.route("/p", HttpReply::page("<p>\xd0\xc2\xce\xc5\xa3\xba\xb7\xbd\xbf\xe9\xb4\xf3\xca\xa6"
                                     "\xc8\xfc\x86\xb4</p>",
                                     "text/html; charset=GBK"));
     },
     "/p",
     true,
     {QStringLiteral("新闻：方块大师赛喆")},
     {}},
    {"gb2312_by_meta_only",
     [](TestHttpServer& s) {
       // The HTTP header names no charset here, so the meta tag alone decides. The last two bytes,
       // 86 b4, lie outside GB2312, whose lead bytes start at a1, so a strict GB2312 decoder would
       // lose that character.
       s.route("/p", HttpReply::page("<html><head><meta http-equiv=\"Content-Type\" "
                                     "content=\"text/html; charset=gb2312\"></head>"
                                     "<body>\xb1\xbe\xd6\xdc\xc3\xd8\xbc\xae\x86\xb4</body></html>",
                                     "text/html"));
     },
     "/p",
     true,
     {QStringLiteral("本周秘籍喆")},
     {}},
    {"gzip_page_within_cap",
     [](TestHttpServer& s) {
       s.route("/p", HttpReply::page(gzipped("<p>压缩的新闻</p>")).header("Content-Encoding", "gzip"));
     },
     "/p",
     true,
     {"压缩的新闻"},
     {}},
    {"deflate_page",
     [](TestHttpServer& s) {
       // qCompress's output past its 4-byte length is a zlib stream, what "deflate" means in HTTP
       s.route("/p", HttpReply::page(qCompress("<p>另一种压缩</p>").mid(4)).header("Content-Encoding", "deflate"));
     },
     "/p",
     true,
     {"另一种压缩"},
     {}},
    {"raw_deflate_page",
     [](TestHttpServer& s) {
       // A raw deflate stream, no zlib header or checksum, as some servers send "deflate"
       const QByteArray z = qCompress("<p>裸的压缩</p>");
       // Skips 6 bytes in front, qCompress's 4-byte length and the 2-byte zlib header, and leaves
       // off the 4-byte checksum at the end. Those 10 bytes are what is taken from the size.
       s.route("/p", HttpReply::page(z.mid(6, z.size() - 10)).header("Content-Encoding", "deflate"));
     },
     "/p",
     true,
     {"裸的压缩"},
     {}},
    {"encoding_not_offered",
     [](TestHttpServer& s) { s.route("/p", HttpReply::page("\x1b\x00\x00").header("Content-Encoding", "br")); },
     "/p",
     false,
     {kCannotOpen, "格式"},
     {}},
    {"corrupt_gzip",
     [](TestHttpServer& s) {
       QByteArray body = gzipped(QByteArray(4000, 'n'));
       // Offset 12 lies past gzip's fixed 10-byte header, so the body still begins as gzip and the
       // damage is met only while inflating. The run of n's must not show even if part of it was
       // decoded before the error.
       body.replace(12, 6, "\xff\xff\xff\xff\xff\xff");
       s.route("/p", HttpReply::page(body).header("Content-Encoding", "gzip"));
     },
     "/p",
     false,
     {kCannotOpen, "格式"},
     {"nnnn"}},
    {"chunked_with_extension_and_trailer",
     [](TestHttpServer& s) {
       // The chunk sizes are hexadecimal byte counts: 6 is the opening tag (3) plus one three-byte
       // character, and a is 10, two such characters plus the closing tag (4). Editing the text
       // means recounting them.
       HttpReply r = HttpReply::page(
                         "6;note=x\r\n<p>\xe5\x88\x86\r\na\r\n\xe5\x9d\x97\xe5\x88\xb0</p>\r\n0\r\n"
                         "X-Checksum: 1\r\n\r\n")
                         .header("Transfer-Encoding", "chunked");
       // A chunked body marks its own end, so a Content-Length must not be sent beside it.
       r.sendContentLength = false;
       s.route("/p", r);
     },
     "/p",
     true,
     {"分块到"},
     {"X-Checksum"}},
    {"chunked_gzip",
     [](TestHttpServer& s) {
       const QByteArray z = gzipped("<p>分块压缩</p>");
       // The chunk carries compressed bytes, so its size is that of the gzip data, not of the
       // page. The receiver has to undo the chunking first and inflate afterwards.
       HttpReply r = HttpReply::page(QByteArray::number(z.size(), 16) + "\r\n" + z + "\r\n0\r\n\r\n")
                         .header("Transfer-Encoding", "chunked")
                         .header("Content-Encoding", "gzip");
       r.sendContentLength = false;
       s.route("/p", r);
     },
     "/p",
     true,
     {"分块压缩"},
     {}},
    {"bad_chunk_size",
     [](TestHttpServer& s) {
       // The letters zz are not hexadecimal digits, so no chunk length can be read and the text
       // behind them must not be shown.
       HttpReply r = HttpReply::page("zz\r\n<p>坏的分块</p>\r\n0\r\n\r\n").header("Transfer-Encoding", "chunked");
       r.sendContentLength = false;
       s.route("/p", r);
     },
     "/p",
     false,
     {kCannotOpen, "无法识别"},
     {"坏的分块"}},
    {"closed_before_declared_length",
     [](TestHttpServer& s) {
       // The body is 19 bytes while 4000 are promised. The server's own length is switched off
       // below so that this false one is the only one sent.
       HttpReply r = HttpReply::page("<p>只有一半</p>").header("Content-Length", "4000");
       r.sendContentLength = false;
       s.route("/p", r);
     },
     "/p",
     false,
     {kCannotOpen, "中断"},
     {"只有一半"}},
    {"head_over_64_kib",
     [](TestHttpServer& s) {
       // 70000 bytes in a single header exceed 64 KiB (65536) before the body begins.
       s.route("/p", HttpReply::page("<p>头太长</p>").header("X-Filler", QByteArray(70000, 'h')));
     },
     "/p",
     false,
     {kCannotOpen, "无法识别"},
     {"头太长"}},
    {"plain_text_page",
     [](TestHttpServer& s) { s.route("/p", HttpReply::page("<b>不是标记</b>", "text/plain; charset=utf-8")); },
     "/p",
     true,
     {"<b>不是标记</b>"},
     {}},
    {"not_found",
     [](TestHttpServer& s) {
       // The body is a readable page, so the row shows that the status decides: the view gives its
       // own message with the code and not the server's text.
       HttpReply r = HttpReply::page("<p>服务器自己的错误页</p>");
       r.status = 404;
       s.route("/p", r);
     },
     "/p",
     false,
     {kCannotOpen, "404"},
     {"服务器自己的错误页"}},
    {"unsupported_type",
     [](TestHttpServer& s) { s.route("/p", HttpReply::page("\x89PNG", "image/png")); },
     "/p",
     false,
     {kCannotOpen, "格式"},
     {}},
    {"never_answers",
     [](TestHttpServer& s) {
       HttpReply r;
       r.mode = HttpReply::Mode::Silent;
       s.route("/p", r);
     },
     "/p",
     false,
     {kCannotOpen, "超时"},
     {},
     1000},
    {"drips_a_byte_a_second",
     [](TestHttpServer& s) {
       // Never idle long enough for a stall timeout: only the overall deadline stops it.
       HttpReply r = HttpReply::page(QByteArray(100, 'a'));
       // At one byte per interval the 100 bytes would need well over a minute, against a deadline
       // of 1.5 seconds.
       r.mode = HttpReply::Mode::Drip;
       r.dripIntervalMs = 1000;
       s.route("/p", r);
     },
     "/p",
     false,
     {kCannotOpen, "超时"},
     {},
     1500},
    {"over_cap_declared",
     [](TestHttpServer& s) { s.route("/p", bigPage(8 << 20, true)); },
     "/p",
     false,
     {kCannotOpen, "太大"},
     {"xxxx"}},
    {"over_cap_undeclared",
     [](TestHttpServer& s) { s.route("/p", bigPage(8 << 20, false)); },
     "/p",
     false,
     {kCannotOpen, "太大"},
     {"xxxx"}},
    {"gzip_inflates_over_cap",
     [](TestHttpServer& s) {
       // 16 MiB of one repeated letter shrinks to a tiny fraction of that, so a limit on the bytes
       // received would not catch it. The limit has to count what comes out of the inflater, and
       // to do so while it runs.
       s.route("/p", HttpReply::page(gzipped(QByteArray(16 << 20, 'x'))).header("Content-Encoding", "gzip"));
     },
     "/p",
     false,
     {kCannotOpen, "太大"},
     {"xxxx"}},
    {"redirect_to_local_file",
     [](TestHttpServer& s) { s.route("/p", HttpReply::redirect("file:///etc/passwd")); },
     "/p",
     false,
     {kCannotOpen, "不允许"},
     {"root:"}},
    {"redirect_to_ftp",
     [](TestHttpServer& s) { s.route("/p", HttpReply::redirect("ftp://127.0.0.1/news.htm", 301)); },
     "/p",
     false,
     {kCannotOpen, "不允许"},
     {}},
    {"redirect_to_script",
     [](TestHttpServer& s) { s.route("/p", HttpReply::redirect("javascript:alert(1)", 307)); },
     "/p",
     false,
     {kCannotOpen, "不允许"},
     {}},
    {"redirect_loop",
     [](TestHttpServer& s) {
       s.route("/p", HttpReply::redirect("/q"));
       s.route("/q", HttpReply::redirect("/p"));
     },
     // The first request plus three followed hops: /p /q /p /q, then it gives up.
     "/p",
     false,
     {kCannotOpen, "次数过多"},
     {},
     5000,
     2},
    {"three_redirects_allowed", [](TestHttpServer& s) { chain(s, 3); }, "/hop0", true, {"终点"}, {}},
    {"four_redirects_refused", [](TestHttpServer& s) { chain(s, 4); }, "/hop0", false, {"次数过多"}, {"终点"}},
};

class NewsViewLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(NewsViewLoad, ShowsPageOrReasonWithoutBlockingTheUi) {
  const LoadCase& c = GetParam();
  TestHttpServer server;
  c.serve(server);
  NewsView view;
  view.setTimeout(std::chrono::milliseconds(c.timeoutMs));

  // The watcher waits 3 seconds longer than the view's own deadline, 4000 ms for a 1000 ms row, so
  // that the view's timeout is what ends the load and not the watcher giving up.
  const WatchedLoad load = watchLoad(view, server.url(QString::fromLatin1(c.path)), c.timeoutMs + 3000);
  ASSERT_TRUE(load.finished);
  EXPECT_EQ(load.ok, c.ok);
  // The reason must be empty exactly when the load succeeded; a failure without a reason would
  // leave the user with no explanation.
  EXPECT_EQ(view.failureReason().isEmpty(), c.ok);
  EXPECT_FALSE(view.isLoading());
  const QString text = view.shownText();
  for (const QString& s : c.shown) EXPECT_TRUE(text.contains(s)) << text.toStdString();
  for (const QString& s : c.notShown) EXPECT_FALSE(text.contains(s)) << text.left(200).toStdString();
  if (c.expectedHits >= 0) {
    EXPECT_EQ(server.hits(c.path), c.expectedHits);
  }

  // The allowance for starting the news program is kept apart from the deadline. The dripping row,
  // for example, gets 1500 + 1500 ms plus that slack.
  EXPECT_LT(load.elapsedMs, c.timeoutMs + 1500 + programStartSlackMs());
  // A load can finish in time and still have held the UI thread, so the longest gap between ticks
  // has its own bound.
  EXPECT_LT(load.longestGapMs, kHeldUiMs) << load.ticks << " ticks in " << load.elapsedMs << " ms";
}

// The row names become the ends of the test names, so they must be unique and hold only letters,
// digits and underscores; googletest aborts at start-up otherwise.
INSTANTIATE_TEST_SUITE_P(Pages, NewsViewLoad, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The page is fetched and parsed by the news program: this process (the game's side) never maps
// the HTTP client, however many pages it shows.
TEST(NewsView, TheGameSideNeverMapsTheHttpClient) {
  TestHttpServer server;
  server.route("/p", HttpReply::page("<p>本机</p>"));
  NewsView view;
  // Asserted, because finding no HTTP client in this process proves something only after a page
  // has really been fetched.
  ASSERT_TRUE(watchLoad(view, server.url("/p")).ok) << view.failureReason().toStdString();
#ifdef _WIN32
  // GetModuleHandleW only looks among the modules already loaded and never loads one, so asking
  // does not disturb the answer. Both usual file names of the library are tried.
  EXPECT_EQ(GetModuleHandleW(L"libcurl-4.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleW(L"libcurl.dll"), nullptr);
#else
  // The kernel lists each mapped file with its path here, so a search for the library's name is
  // enough whatever its version suffix.
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_FALSE(maps.readAll().contains("libcurl"));
#endif
}

TEST(NewsView, TimeoutWaitsForTheDeadlineNotLonger) {
  TestHttpServer server;
  HttpReply silent;
  silent.mode = HttpReply::Mode::Silent;
  server.route("/p", silent);
  NewsView view;
  view.setTimeout(std::chrono::milliseconds(800));
  const WatchedLoad load = watchLoad(view, server.url("/p"));
  ASSERT_TRUE(load.finished);
  // The lower bound is 50 ms under the 800 ms deadline to leave room for a timer that fires
  // slightly early. It catches a view that gives up without waiting.
  EXPECT_GE(load.elapsedMs, 750);
  EXPECT_LT(load.elapsedMs, 2000);
}

TEST(NewsView, NonWebAndReservedAddressesFailWithoutNetwork) {
  // The last address is well formed and of an allowed scheme, but names under .invalid are
  // reserved and never resolve. The one before the ftp address's successor aside, each entry
  // differs in what makes it unusable: its scheme, its form or its host.
  for (const char* url : {"file:///etc/passwd", "qrc:/icon/vexa.png", "ftp://127.0.0.1/x", "not a url",
                          "http://news.vexa.invalid/form2/news.htm"}) {
    NewsView view;
    const WatchedLoad load = watchLoad(view, QUrl(QString::fromLatin1(url)), 1000);
    ASSERT_TRUE(load.finished) << url;
    EXPECT_FALSE(load.ok) << url;
    EXPECT_LT(load.elapsedMs, 500) << url;
    EXPECT_TRUE(view.shownText().contains(kCannotOpen)) << url;
    EXPECT_FALSE(view.shownText().contains("root:")) << url;
  }
}

// Each address of a name is tried once: "localhost" reaches a server listening on IPv4 only,
// whichever family the resolver lists first. Nothing listening is refused at once.
TEST(NewsView, ConnectsOnceToEachAddressOfTheName) {
  TestHttpServer server;
  server.route("/p", HttpReply::page("<p>本机</p>"));
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  // The port has to be read before closing, since a closed QTcpServer reports 0. Listening first
  // and then closing gives a port number on which nothing answers.
  const quint16 closedPort = closed.serverPort();
  closed.close();
  const struct {
    QUrl url;
    bool ok;
    QString reason;
  } cases[] = {
      {QUrl(QStringLiteral("http://localhost:%1/p").arg(server.url("/p").port())), true, {}},
      {QUrl(QStringLiteral("http://127.0.0.1:%1/p").arg(closedPort)), false, QStringLiteral("新闻服务器拒绝了连接。")},
      {QUrl(QStringLiteral("http://localhost:%1/p").arg(closedPort)), false, QStringLiteral("新闻服务器拒绝了连接。")},
  };
  for (const auto& c : cases) {
    NewsView view;
    // The watcher's limit is wider than the time allowed below, so a slow load still finishes and
    // is reported as slow, with its reason, and not merely as unfinished.
    const WatchedLoad load = watchLoad(view, c.url, static_cast<int>(3000 + programStartSlackMs()));
    ASSERT_TRUE(load.finished) << c.url.toString().toStdString();
    EXPECT_EQ(load.ok, c.ok) << c.url.toString().toStdString() << ": " << view.failureReason().toStdString();
    // Compared whole, not by fragment: the successful row expects an empty reason and both refused
    // rows the same sentence, whether the host was given as a name or as a number.
    EXPECT_EQ(view.failureReason(), c.reason) << c.url.toString().toStdString();
    EXPECT_LT(load.elapsedMs, 1000 + programStartSlackMs()) << c.url.toString().toStdString();
  }
  // Only the first row reaches this server, so a count of 2 would mean that the page was requested
  // again over another connection.
  EXPECT_EQ(server.hits("/p"), 1);
}

// Declared early because the menu test uses it before its definition further down.
QPoint pointOf(NewsView& view, const QString& text);

// Relative luminance as web contrast rules define it: each channel is made linear, then weighted.
// The weights add up to 1, so white gives 1 and black 0, while a grey of 0.5 gives only about
// 0.21.
double luminance(QColor c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Waiting and failing are drawn in the skin's colours, legibly, with the message in the middle;
// a page that loads afterwards is back on white.
TEST(NewsView, MessagesAreCentredInTheSkinColours) {
  TestHttpServer server;
  server.route("/p", HttpReply::page("<p>正文</p>"));
  NewsView view;
  view.resize(334, 276);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // A name that cannot resolve is the quickest way to bring up the failure message that is
  // examined below.
  ASSERT_FALSE(watchLoad(view, QUrl("http://news.vexa.invalid/")).ok);

  const QImage shot = view.viewport()->grab().toImage();
  // A centred message leaves the corner free, so this pixel serves as the background against which
  // text is told apart in the scan.
  const QColor background = shot.pixelColor(2, 2);
  EXPECT_EQ(background, NewsView::kMessageBackground);
  QRect ink;
  double lightest = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixelColor(x, y) != background) {
        ink |= QRect(x, y, 1, 1);
        // Smoothed letter edges blend into the background, so the lightest pixel comes closest to
        // the real text colour; an average would understate the contrast.
        lightest = std::max(lightest, luminance(shot.pixelColor(x, y)));
      }
  ASSERT_FALSE(ink.isEmpty());
  // The ink is on top of the fraction, so the text must be lighter than its background; dark text
  // would give 1 or less. On pure black, for example, a luminance of at least 0.175 is needed:
  // 0.225 / 0.05 = 4.5.
  EXPECT_GE((lightest + 0.05) / (luminance(background) + 0.05), 4.5);
  EXPECT_NEAR(ink.center().x(), shot.width() / 2, 12);
  EXPECT_NEAR(ink.center().y(), shot.height() / 2, 12);

  ASSERT_TRUE(watchLoad(view, server.url("/p")).ok);
  // A point near the bottom right corner, away from the short text, shows whether the whole
  // viewport went back to white.
  EXPECT_EQ(view.viewport()->grab().toImage().pixelColor(shot.width() - 3, shot.height() - 3), QColor(Qt::white));
  EXPECT_LT(view.cursorRect(QTextCursor(view.document())).top(), 20);  // no message margin left over
}

// The context menu is ours and Chinese in any locale: copy, copy a link's address, select all.
TEST(NewsView, ContextMenuIsChinese) {
  TestHttpServer server;
  server.route("/d/p", HttpReply::page("<p>正文 <a href=\"more.htm\">链接</a></p>"));
  NewsView view;
  view.resize(334, 276);
  view.show();
  ASSERT_TRUE(watchLoad(view, server.url("/d/p")).ok);
  auto texts = [&](const QPoint& at) {
    // The caller owns the menu that is returned, so it is deleted here each time.
    std::unique_ptr<QMenu> menu(view.createNewsMenu(at));
    QStringList shown;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) shown << action->text();
    return shown;
  };
  EXPECT_EQ(texts(pointOf(view, "正文")), QStringList({"复制", "全选"}));
  EXPECT_EQ(texts(pointOf(view, "链接")), QStringList({"复制", "复制链接地址", "全选"}));

  std::unique_ptr<QMenu> menu(view.createNewsMenu(pointOf(view, "链接")));
  // The index counts separators too, so it picks the copy-address entry only while nothing but the
  // copy entry precedes it.
  menu->actions().at(1)->trigger();
  // The page holds only the relative more.htm; what is copied must be the full address, resolved
  // against /d/p to /d/more.htm.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), server.url("/d/more.htm").toString());
}

TEST(NewsView, NewNavigationReplacesOneInFlight) {
  TestHttpServer server;
  HttpReply silent;
  silent.mode = HttpReply::Mode::Silent;
  server.route("/slow", silent);
  server.route("/fast", HttpReply::page("<p>第二页</p>"));
  NewsView view;
  QSignalSpy spy(&view, &NewsView::finished);
  view.navigate(server.url("/slow"));
  // Lets the first load get under way, so that the second one replaces a running request and not
  // one still waiting to start.
  QTest::qWait(100);
  view.navigate(server.url("/fast"));
  ASSERT_TRUE(spy.wait(3000));
  QTest::qWait(200);  // nothing further may arrive from the abandoned load
  // Two navigations but one signal: the abandoned load must not report at all, not even as a
  // failure, or a listener would take its result for that of the new page.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(spy.first().first().toBool());
  EXPECT_TRUE(view.shownText().contains("第二页"));
}

// Clicks the middle of the first occurrence of text in the view.
QPoint pointOf(NewsView& view, const QString& text) {
  // The text must occur on the page: find returns a null cursor otherwise, and the point would
  // mean nothing. Only the point is worked out here; clicking is left to the caller.
  const QTextCursor found = view.document()->find(text);
  QTextCursor mid(view.document());
  mid.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
  // cursorRect answers in viewport coordinates, which are also what anchorAt and a click sent to
  // the viewport expect.
  return view.cursorRect(mid).center();
}

TEST(NewsView, ScriptsAreDroppedAndOnlyWebLinksLeave) {
  TestHttpServer server;
  server.route("/news/page.htm",
               HttpReply::page("<html><head><script>var secret = 'SCRIPTTEXT';</script></head><body>"
                               "<p onclick=\"steal()\">正文</p>"
                               "<img src=\"/pic.png\" width=\"4\" height=\"4\">"
                               "<p><a href=\"javascript:alert('JSLINK')\">脚本链接</a></p>"
                               "<p><a href=\"file:///etc/passwd\">文件链接</a></p>"
                               "<p><a href=\"mailto:team@example.org\">邮件链接</a></p>"
                               "<p><a href=\"data:text/html,hi\">数据链接</a></p>"
                               "<p><a href=\"http://example.org/more\">网页链接</a></p>"
                               "<p><a href=\"next.htm\">相对链接</a></p>"
                               "<SCRIPT type=\"text/javascript\">\ndocument.write('LATESCRIPT')\n</SCRIPT>"
                               "</body></html>"));
  NewsView view;
  QList<QUrl> opened;
  // Replaces the opening of links by a list, so the test sees what would have been opened without
  // starting a browser.
  view.setUrlOpener([&](const QUrl& u) { opened.append(u); });
  view.resize(400, 400);
  view.show();
  ASSERT_TRUE(watchLoad(view, server.url("/news/page.htm")).ok);

  const QString text = view.shownText();
  EXPECT_TRUE(text.contains("正文"));
  for (const char* hidden : {"SCRIPTTEXT", "LATESCRIPT", "steal", "secret"})
    EXPECT_FALSE(text.contains(hidden)) << hidden;
  EXPECT_FALSE(view.toHtml().contains("onclick"));
  EXPECT_EQ(server.hits("/pic.png"), 0);  // page images are never fetched

  const struct {
    const char* text;
    QUrl opens;  // empty: nothing may be opened
  } links[] = {
      {"脚本链接", {}},
      {"文件链接", {}},
      {"邮件链接", {}},
      {"数据链接", {}},
      {"网页链接", QUrl("http://example.org/more")},
      {"相对链接", server.url("/news/next.htm")},
  };
  for (const auto& link : links) {
    opened.clear();
    const QPoint at = pointOf(view, QString::fromUtf8(link.text));
    // Makes sure the click will land on a link. Without this, a missed click would look just like
    // a link that was correctly refused.
    ASSERT_FALSE(view.anchorAt(at).isEmpty()) << link.text;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    if (link.opens.isEmpty()) {
      EXPECT_TRUE(opened.isEmpty()) << link.text << " opened " << opened.value(0).toString().toStdString();
    } else {
      ASSERT_EQ(opened.size(), 1) << link.text;
      EXPECT_EQ(opened.first(), link.opens);
    }
  }
  // Clicking never navigates the view itself.
  EXPECT_TRUE(view.shownText().contains("正文"));
}

TEST(NewsView, NeverReadsLocalFilesForPageResources) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // At 600 pixels the image would push the document far over the height limit checked below, as
  // would the 300-pixel font of the style sheet, so that one check notices either being loaded.
  QImage tall(8, 600, QImage::Format_RGB32);
  tall.fill(Qt::red);
  const QString png = dir.filePath("tall.png");
  ASSERT_TRUE(tall.save(png));
  QFile css(dir.filePath("big.css"));
  ASSERT_TRUE(css.open(QIODevice::WriteOnly));
  css.write("p { font-size: 300px; }");
  css.close();

  NewsView view;
  for (const QString& src : {png, QUrl::fromLocalFile(png).toString(), QStringLiteral("tall.png")}) {
    // The base makes the bare name tall.png point at the real file, so the refusal is truly
    // tested. The closing slash matters: without it the name would resolve beside the directory
    // and not inside it.
    view.document()->setBaseUrl(QUrl::fromLocalFile(dir.path() + "/"));
    view.setHtml(QStringLiteral("<link rel=\"stylesheet\" href=\"%1\"><p>x</p><img src=\"%2\">")
                     .arg(QUrl::fromLocalFile(css.fileName()).toString(), src));
    EXPECT_LT(view.document()->size().height(), 200) << src.toStdString();
    const QVariant res = view.document()->resource(QTextDocument::ImageResource, QUrl(src));
    EXPECT_NE(res.value<QImage>().size(), tall.size()) << src.toStdString();
  }
  for (const char* name : {"qrc:/icon/vexa.png", "data:text/plain,hello"}) {
    const QVariant res = view.loadResource(QTextDocument::HtmlResource, QUrl(name));
    EXPECT_FALSE(res.isNull()) << name;  // null would let QTextDocument try on its own
    EXPECT_TRUE(res.toByteArray().isEmpty()) << name;
  }
}

TEST(NewsView, FragmentLinksStayInsideAndUnknownSchemesAreIgnored) {
  NewsView view;
  int opens = 0;
  view.setUrlOpener([&](const QUrl&) { ++opens; });
  for (const char* link : {"#top", "javascript:void(0)", "file:///etc/passwd", "mailto:a@b.c", "ftp://example.org/",
                           "qrc:/icon/vexa.png", "about:blank", "http://"})
    EXPECT_FALSE(view.activateLink(QUrl(QString::fromLatin1(link)))) << link;
  EXPECT_EQ(opens, 0);
  // QUrl turns the scheme to lower case while parsing, so an address typed in capitals must still
  // count as a web link.
  EXPECT_TRUE(view.activateLink(QUrl("HTTPS://example.org/x")));
  EXPECT_EQ(opens, 1);
}

}  // namespace

// Linux's loopback drops connections past a full queue; Windows' refuses them at once.
#ifndef _WIN32
namespace {

// A listener on [::1] whose queue is full: the kernel drops every further SYN, so a connection
// there never completes, as with a host whose IPv6 route leads nowhere.
class SilentIpv6Port {
 public:
  explicit SilentIpv6Port(quint16 port) {
    listener_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Must be set before bind. It keeps this listener off IPv4, where the test server already
    // holds the same port.
    const int one = 1;
    ::setsockopt(listener_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    // Stays false if any step fails, for example where IPv6 is missing; the test then skips itself
    // instead of failing.
    ok_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(listener_, 0) == 0;
    for (int& filler : fillers_) {
      // Non-blocking, because a connect to a full queue would otherwise hang the constructor.
      // Nothing ever accepts these connections, so they keep the queue occupied for as long as the
      // object lives.
      filler = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Gives the kernel time to finish the handshakes that fill the queue before the view tries to
    // connect.
    QTest::qWait(50);
  }
  ~SilentIpv6Port() {
    for (const int filler : fillers_) ::close(filler);
    ::close(listener_);
  }
  // A copy would close the same descriptors a second time.
  SilentIpv6Port(const SilentIpv6Port&) = delete;
  SilentIpv6Port& operator=(const SilentIpv6Port&) = delete;
  bool ok() const { return ok_; }

 private:
  int listener_ = -1;
  int fillers_[3] = {-1, -1, -1};
  bool ok_ = false;
};

}  // namespace

// A name whose first address (IPv6) never answers still loads from its second (IPv4) at once.
TEST(NewsView, FallsBackWhenTheFirstAddressNeverAnswers) {
  TestHttpServer server;
  server.route("/p", HttpReply::page("<p>第二个地址</p>"));
  const quint16 port = static_cast<quint16>(server.url("/p").port());
  SilentIpv6Port silent(port);
  if (!silent.ok()) GTEST_SKIP() << "no IPv6 loopback here";
  NewsView view;
  // Gives the made-up name two addresses on the same port, the silent IPv6 one first, so the order
  // does not depend on the machine's resolver.
  view.setProgram(NewsView::defaultProgram(), {"--resolve", QStringLiteral("news.test:%1:[::1],127.0.0.1").arg(port)});
  const WatchedLoad load = watchLoad(view, QUrl(QStringLiteral("http://news.test:%1/p").arg(port)), 8000);
  ASSERT_TRUE(load.finished);
  EXPECT_TRUE(load.ok) << view.failureReason().toStdString();
  EXPECT_LT(load.elapsedMs, 3000 + programStartSlackMs());
  EXPECT_TRUE(view.shownText().contains("第二个地址"));
}

#endif

// http_proxy from the environment is honoured, as desktop programs do; no_proxy names exceptions.
TEST(NewsView, GoesThroughTheProxyFromTheEnvironment) {
  TestHttpServer proxy;
  // A client asks a proxy for the full address and not just the path, so the route is keyed by the
  // whole URL.
  proxy.route("http://news.example/form2/news.htm", HttpReply::page("<p>经由代理</p>"));
  const QByteArray proxyUrl = proxy.url("").toEncoded();
  const QByteArray saved = qgetenv("http_proxy");
  const QByteArray savedNo = qgetenv("no_proxy");
  qputenv("http_proxy", proxyUrl);
  // A value left over from the user's environment could exempt the host and bypass the proxy.
  qunsetenv("no_proxy");
  NewsView view;
  const WatchedLoad load = watchLoad(view, QUrl("http://news.example/form2/news.htm"), 5000);
  // From here to the restoring lines only EXPECT is used: an ASSERT would return early and leave
  // the changed environment to later tests.
  EXPECT_TRUE(load.ok) << view.failureReason().toStdString();
  EXPECT_TRUE(view.shownText().contains("经由代理"));
  EXPECT_EQ(proxy.hits("http://news.example/form2/news.htm"), 1);

  // Excepted, the name is looked up itself, and fails.
  qputenv("no_proxy", "news.example");
  EXPECT_FALSE(watchLoad(view, QUrl("http://news.example/form2/news.htm"), 8000).ok);
  // Still 1, so the second load failed without asking the proxy.
  EXPECT_EQ(proxy.hits("http://news.example/form2/news.htm"), 1);
  // qgetenv gives a null array for an unset variable and an empty one for a variable set to
  // nothing, so isNull restores each case as it was.
  if (saved.isNull())
    qunsetenv("http_proxy");
  else
    qputenv("http_proxy", saved);
  if (savedNo.isNull())
    qunsetenv("no_proxy");
  else
    qputenv("no_proxy", savedNo);
}

// The news program on its own and through the view: answers whose status curl reads for us, https
// directly and through a tunnelling proxy, a name server that never answers, its confinement, and
// the view against news programs that misbehave.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QProcess>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "LoadWatch.h"
#include "NewsRun.h"
#include "NewsView.h"
#include "TestHttpServer.h"

namespace {

using vexa::news::Outcome;

// Restores an environment variable when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), saved_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, saved_);
    else
      qunsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  QByteArray saved_;
  bool had_;
};

// Runs the program while this thread's event loop serves the Qt servers: the program runs on
// a thread of its own here.
NewsRun runServed(const QStringList& arguments) {
  NewsRun run;
  bool done = false;
  std::thread runner([&] {
    run = runNews(arguments);
    done = true;
  });
  while (!done) QTest::qWait(10);
  runner.join();
  return run;
}

// Status lines curl has to judge: the program must never pass an error or an upgrade off as the
// page, whatever the spelling.
TEST(NewsProgram, OddStatusLinesAreNeverAPage) {
  const QByteArray page =
      "\r\nContent-Type: text/html\r\nContent-Length: 20\r\nConnection: close\r\n\r\n<p>error page!!</p>\n";
  const struct {
    const char* name;
    QByteArray statusLine;
  } cases[] = {
      {"HTTP/2 in an HTTP/1.1 answer", "HTTP/2 404"},
      {"lower case", "http/1.1 404 Not Found"},
      {"two spaces", "HTTP/1.1  404 Not Found"},
      {"switching protocols never asked for", "HTTP/1.1 101 Switching Protocols"},
      {"no status at all", "HTTP/1.1 OK"},
      {"status out of range", "HTTP/1.1 999 Odd"},
  };
  TestHttpServer server;
  for (const auto& c : cases) {
    server.route("/p", HttpReply::raw(c.statusLine + page));
    const NewsRun run = runServed({server.url("/p").toString()});
    ASSERT_TRUE(run.ran) << c.name;
    ASSERT_TRUE(run.head()) << c.name << ": " << run.out.left(200).toStdString();
    EXPECT_NE(run.head()->outcome, Outcome::Page) << c.name;
    EXPECT_FALSE(run.out.contains("error page")) << c.name;
  }
  // The same answer with a proper 200 is the page: what failed above was the status.
  server.route("/p", HttpReply::raw("HTTP/1.1 200 OK" + page));
  const NewsRun run = runServed({server.url("/p").toString()});
  EXPECT_TRUE(run.isPage()) << run.out.left(200).toStdString();
  EXPECT_TRUE(run.subset().contains("error page!!"));
}

// https directly and through a proxy that tunnels (CONNECT): the proxy's own "200 Connection
// established" is never taken for the page's head, so an error page stays an error, a redirect is
// followed and a compressed body is inflated.
TEST(NewsProgram, HttpsDirectlyAndThroughATunnellingProxy) {
  TestCertificate certificate;
  if (!certificate.ok) GTEST_SKIP() << "no openssl command to make a certificate";
  TestHttpServer server(certificate);
  server.route("/page", HttpReply::page("<p>安全的新闻</p>"));
  HttpReply missing = HttpReply::page("<p>代理后面的错误页</p>");
  missing.status = 404;
  server.route("/missing", missing);
  server.route("/moved", HttpReply::redirect("/page"));
  server.route("/gzip", HttpReply::page(gzipped("<p>压缩的安全新闻</p>")).header("Content-Encoding", "gzip"));
  server.route("/down", HttpReply::redirect("http://127.0.0.1:1/page"));
  HttpReply unsized = HttpReply::page("<p>没有长度的安全新闻</p>");
  unsized.sendContentLength = false;
  server.route("/unsized", unsized);
  // The same, cut under TLS: no close_notify, so nothing says the page is whole.
  HttpReply cut = unsized;
  cut.cutUnderTls = true;
  server.route("/cut", cut);
  TunnelProxy proxy;
  const QString trust = certificate.certificatePath;
  const QString resolve = QStringLiteral("news.test:%1:127.0.0.1").arg(server.port());

  const struct {
    const char* path;
    Outcome outcome;
    long number;
    const char* shown;
  } cases[] = {
      {"/page", Outcome::Page, 0, "安全的新闻"},
      {"/missing", Outcome::HttpError, 404, nullptr},
      {"/moved", Outcome::Page, 0, "安全的新闻"},
      {"/gzip", Outcome::Page, 0, "压缩的安全新闻"},
      {"/down", Outcome::RedirectRefused, 0, nullptr},  // never from https to http
      {"/unsized", Outcome::Page, 0, "没有长度的安全新闻"},
      {"/cut", Outcome::Closed, 18, nullptr},  // curl's code for a partial body
  };
  for (const bool viaProxy : {false, true}) {
    ScopedEnv https("https_proxy", viaProxy ? proxy.url().toEncoded() : QByteArray());
    ScopedEnv noProxy("no_proxy", QByteArray());
    for (const auto& c : cases) {
      const QString where = QStringLiteral("%1 %2").arg(viaProxy ? "proxy" : "direct", c.path);
      QStringList arguments{"--cainfo", trust};
      if (!viaProxy) arguments << "--resolve" << resolve;
      const NewsRun run = runServed(arguments << server.url(QString::fromLatin1(c.path)).toString());
      ASSERT_TRUE(run.head()) << where.toStdString() << ": " << run.out.left(200).toStdString()
                              << run.err.toStdString();
#ifdef _WIN32
      if (run.head()->outcome == Outcome::Tls && underWine())
        GTEST_SKIP() << "wine's Schannel (GnuTLS) fails this server's TLS handshake, and reports no close_notify";
#endif
      EXPECT_EQ(run.head()->outcome, c.outcome) << where.toStdString() << run.err.toStdString();
      EXPECT_EQ(run.head()->number, c.number) << where.toStdString();
      if (c.shown != nullptr) {
        EXPECT_TRUE(run.subset().contains(c.shown)) << where.toStdString();
      }
      EXPECT_FALSE(run.out.contains("错误页")) << where.toStdString();
      if (c.outcome != Outcome::Page) {
        EXPECT_FALSE(run.out.contains("安全新闻")) << where.toStdString();
      }
    }
  }
  EXPECT_EQ(proxy.tunnels(), 8);  // one per request, the followed redirect's included

  // A certificate nobody vouches for fails as such.
  const NewsRun untrusted = runServed({"--resolve", resolve, server.url("/page").toString()});
  ASSERT_TRUE(untrusted.head());
  EXPECT_EQ(untrusted.head()->outcome, Outcome::Tls);

  // A key log asked for in the player's environment is never written: the program drops the
  // variable before the transfer library reads it.
  QTemporaryDir dir;
  const QString keys = dir.filePath("keys");
  ScopedEnv keyLog("SSLKEYLOGFILE", QFile::encodeName(keys));
  const NewsRun logged = runServed({"--cainfo", trust, "--resolve", resolve, server.url("/page").toString()});
  EXPECT_TRUE(logged.isPage()) << logged.err.toStdString();
  EXPECT_FALSE(QFile::exists(keys));
}

// Framing a browser refuses, and curl reads past: whichever of two lengths or codings ends the
// body is anyone's guess, so none is a page.
TEST(NewsProgram, FramingABrowserRefusesIsNeverAPage) {
  const QByteArray body = "<p>framed page</p>\n";  // 19 bytes
  const QByteArray chunkedBody = "13\r\n" + body + "\r\n0\r\n\r\n";
  const struct {
    const char* name;
    QByteArray fields;
    QByteArray body;
  } cases[] = {
      {"two different lengths", "Content-Length: 19\r\nContent-Length: 5\r\n", body},
      {"the same length twice", "Content-Length: 19\r\nContent-Length: 19\r\n", body},
      {"a length in hex", "Content-Length: 0x13\r\n", body},
      {"a signed length", "Content-Length: +19\r\n", body},
      {"a spaced length", "Content-Length: 1 9\r\n", body},
      {"a folded field", "Content-Length: 19\r\nX-Note: one\r\n  two\r\n", body},
      {"a length and chunked", "Content-Length: 19\r\nTransfer-Encoding: chunked\r\n", chunkedBody},
      {"gzip as the transfer coding", "Transfer-Encoding: gzip\r\n", body},
      {"chunked and gzip as transfer codings", "Transfer-Encoding: gzip, chunked\r\n", chunkedBody},
      {"identity as the transfer coding", "Transfer-Encoding: identity\r\n", body},
      {"chunked twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunkedBody},
      {"a chunk size with a sign", "Transfer-Encoding: chunked\r\n", "+13\r\n" + body + "\r\n0\r\n\r\n"},
      {"a chunk without its line end", "Transfer-Encoding: chunked\r\n", "13\r\n" + body + "0\r\n\r\n"},
  };
  TestHttpServer server;
  for (const auto& c : cases) {
    server.route("/p", HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + c.fields +
                                      "Connection: close\r\n\r\n" + c.body));
    const NewsRun run = runServed({server.url("/p").toString()});
    ASSERT_TRUE(run.head()) << c.name << ": " << run.out.left(200).toStdString();
    EXPECT_EQ(run.head()->outcome, Outcome::BadAnswer) << c.name;
    EXPECT_FALSE(run.out.contains("framed page")) << c.name;
  }
  // What a browser reads: one plain length, or chunked alone with an extension and a trailer.
  for (const QByteArray& proper :
       {QByteArray("Content-Length: 19\r\n\r\n") + body,
        QByteArray("Transfer-Encoding: Chunked\r\n\r\n13;a=b\r\n") + body + "\r\n0\r\nX-T: 1\r\n\r\n"}) {
    server.route("/p", HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n" + proper));
    const NewsRun run = runServed({server.url("/p").toString()});
    EXPECT_TRUE(run.isPage()) << proper.toStdString() << run.out.left(200).toStdString();
    EXPECT_TRUE(run.subset().contains("framed page"));
  }
}

// A news server out on the internet may not lead the program into the player's network: where
// the first request went decides. The tests' server stands for a public one (--public).
TEST(NewsProgram, RedirectsFromAPublicAddressStayOutside) {
  TestHttpServer server;
  const int port = server.port();
  server.route("/page", HttpReply::page("<p>外面的新闻</p>"));
  server.route("/out", HttpReply::redirect("/page"));
  server.route("/literal", HttpReply::redirect(QStringLiteral("http://127.0.0.2:%1/page").arg(port).toLatin1()));
  server.route("/local", HttpReply::redirect(QStringLiteral("http://localhost:%1/page").arg(port).toLatin1()));
  server.route("/named", HttpReply::redirect(QStringLiteral("http://inside.test:%1/page").arg(port).toLatin1()));
  server.route("/v6", HttpReply::redirect(QStringLiteral("http://[::ffff:10.0.0.1]:%1/page").arg(port).toLatin1()));
  const QString inside = QStringLiteral("inside.test:%1:127.0.0.2").arg(port);
  const struct {
    const char* path;
    bool fromPublic;
    Outcome outcome;
  } cases[] = {
      {"/out", true, Outcome::Page},
      {"/literal", true, Outcome::RedirectRefused},
      {"/local", true, Outcome::RedirectRefused},
      {"/named", true, Outcome::RedirectRefused},  // judged by the address it resolved to
      {"/v6", true, Outcome::RedirectRefused},
      // From an inward server (the player's own network) anywhere goes: nobody listens there.
      {"/literal", false, Outcome::Refused},
      {"/named", false, Outcome::Refused},
  };
  for (const auto& c : cases) {
    QStringList arguments{"--resolve", inside};
    if (c.fromPublic)
      arguments << "--public"
                << "127.0.0.1";
    const NewsRun run = runServed(arguments << server.url(QString::fromLatin1(c.path)).toString());
    ASSERT_TRUE(run.head()) << c.path << ": " << run.out.left(200).toStdString();
    EXPECT_EQ(run.head()->outcome, c.outcome) << c.path << (c.fromPublic ? " from public" : " from inside");
  }
}

// The shipped program does its one job: the switches that point it at other servers, other
// certificates or the file system are the tests' build's alone.
TEST(NewsProgram, TheShippedProgramTakesNoTestSwitches) {
  for (const QStringList& extra : {QStringList{"--resolve", "a:1:127.0.0.1"}, QStringList{"--cainfo", "/etc/hosts"},
                                   QStringList{"--public", "127.0.0.1"}, QStringList{"--check-read", "/etc/hosts"},
                                   QStringList{"--check-write", "/tmp"}}) {
    const NewsRun run = runNews(QStringList(extra) << "http://127.0.0.1:1/", VEXA_NEWS_SHIPPED_PATH);
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(run.exitCode, 2) << extra.join(' ').toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << extra.join(' ').toStdString();
  }
}

#ifndef _WIN32
// Linux only: a private mount namespace stands in the name server.
// A UDP socket that takes queries and never answers, at port 53 of a loopback address, named
// in a resolv.conf that a private mount namespace lays over the system's for the news program
// alone (through a small wrapper). Needs the privilege to make one; skipped elsewhere.
class DeadNameServer {
 public:
  DeadNameServer() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(0x7f0000b5);  // 127.0.0.181
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    QFile resolv(dir_.filePath("resolv.conf"));
    QFile wrapper(dir_.filePath("news-in-namespace"));
    if (!resolv.open(QIODevice::WriteOnly) || !wrapper.open(QIODevice::WriteOnly)) return;
    resolv.write("nameserver 127.0.0.181\noptions timeout:30 attempts:1\n");
    wrapper.write("#!/bin/sh\nexec unshare -m sh -c 'mount --bind \"$0\" /etc/resolv.conf && shift && exec \"$@\"' " +
                  QFile::encodeName(resolv.fileName()) + " x " + VEXA_NEWS_PROGRAM_PATH + " \"$@\"\n");
    wrapper.close();
    wrapper.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    program_ = wrapper.fileName();
    // Whether a namespace can be had here at all.
    const NewsRun probe = runNews({"--check-read", "/etc/resolv.conf"}, program_.toLocal8Bit().constData());
    ok_ = probe.ran && probe.exitCode == 0;
  }
  ~DeadNameServer() {
    if (socket_ >= 0) ::close(socket_);
  }
  DeadNameServer(const DeadNameServer&) = delete;
  DeadNameServer& operator=(const DeadNameServer&) = delete;
  bool ok() const { return ok_; }
  QString program() const { return program_; }

 private:
  int socket_ = -1;
  QTemporaryDir dir_;
  QString program_;
  bool ok_ = false;
};

// The name is looked up by a program that waits on a name server that never answers: the view
// gives up at its deadline, and its thread never waited meanwhile.
TEST(NewsProgram, ANameServerThatNeverAnswersCostsTheDeadlineOnly) {
  DeadNameServer dns;
  if (!dns.ok()) GTEST_SKIP() << "no private mount namespace or port 53 here";
  ScopedEnv proxy("http_proxy", QByteArray());
  NewsView view;
  view.setProgram(dns.program());
  view.setTimeout(std::chrono::milliseconds(1500));
  const WatchedLoad load = watchLoad(view, QUrl("http://news.vexa-test.example/form2/news.htm"), 8000);
  ASSERT_TRUE(load.finished);
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(view.failureReason(), QStringLiteral("等待超时。"));
  EXPECT_LT(load.elapsedMs, 4000);
  EXPECT_LT(load.longestGapMs, kHeldUiMs);
}
#endif

#ifndef _WIN32
// Linux: Landlock.
// Where the kernel has Landlock, the program reads nothing of the player's and writes nowhere;
// what name resolution needs stays readable.
TEST(NewsProgram, ConfinedToWhatFetchingNeeds) {
  QTemporaryFile mine(QDir::homePath() + QStringLiteral("/vexa-news-test-XXXXXX"));
  ASSERT_TRUE(mine.open());
  mine.write("secret");
  mine.close();
  const NewsRun run = runNews({"--check-read", mine.fileName(), "--check-read", "/etc/hosts", "--check-write", "/tmp",
                               "--check-write", QDir::homePath()});
  ASSERT_TRUE(run.ran);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  if (run.err.contains("Landlock is not available")) GTEST_SKIP() << "no Landlock in this kernel";
  const QByteArray err = run.err;
  EXPECT_TRUE(err.contains("check-read " + mine.fileName().toLocal8Bit() + ": denied")) << err.toStdString();
  EXPECT_TRUE(err.contains("check-read /etc/hosts: allowed")) << err.toStdString();
  EXPECT_TRUE(err.contains("check-write /tmp: denied")) << err.toStdString();
  EXPECT_TRUE(err.contains("check-write " + QDir::homePath().toLocal8Bit() + ": denied")) << err.toStdString();
  EXPECT_FALSE(err.contains("could not")) << err.toStdString();
}
#endif

#ifndef _WIN32
// Linux only: the misbehaving programs are shell scripts.
// A news program (here a shell script in its place) that does anything but answer properly is a
// failure to load, shown as such; the view never waits for it past the deadline.
TEST(NewsProgram, TheViewSurvivesAProgramThatMisbehaves) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray good = "VEXA-DOC/1 2\np 0\nt 0 0 9\n假新闻";
  const QByteArray goodPayload = "http://a.example/\n" + good;
  const struct {
    const char* name;
    QByteArray script;  // the body of a shell script
    bool ok;
    QString reason;
  } cases[] = {
      {"answers properly",
       "printf 'VEXA-NEWS/1 page 0 " + QByteArray::number(goodPayload.size()) + "\\n" +
           QByteArray(goodPayload).replace("\n", "\\n") + "'",
       true,
       {}},
      {"crashes", "kill -SEGV $$", false, QStringLiteral("网络错误（代码 2）。")},
      {"crashes after a good answer",
       "printf 'VEXA-NEWS/1 page 0 " + QByteArray::number(goodPayload.size()) + "\\nhttp://a.example/\\n" +
           QByteArray(good).replace("\n", "\\n") + "'; kill -SEGV $$",
       false, QStringLiteral("网络错误（代码 2）。")},
      {"hangs", "exec sleep 60", false, QStringLiteral("等待超时。")},
      {"hangs after half an answer", "printf 'VEXA-NEWS/1 page 0 500\\nhttp://a.example/\\n<p>'; exec sleep 60", false,
       QStringLiteral("等待超时。")},
      {"floods a proper header", "printf 'VEXA-NEWS/1 page 0 2000000\\nhttp://a.example/\\n'; exec cat /dev/zero",
       false, QStringLiteral("网络错误（代码 2）。")},
      {"floods from the start", "exec yes", false, QStringLiteral("网络错误（代码 2）。")},
      {"garbage", "echo hello", false, QStringLiteral("网络错误（代码 2）。")},
      {"exits with an error", "printf 'VEXA-NEWS/1 timeout 0 0\\n'; exit 3", false,
       QStringLiteral("网络错误（代码 2）。")},
      {"says fewer bytes than it sends", "printf 'VEXA-NEWS/1 page 0 5\\nhttp://a.example/\\n<p>more</p>'", false,
       QStringLiteral("网络错误（代码 2）。")},
      {"an unknown outcome", "printf 'VEXA-NEWS/1 hacked 0 0\\n'", false, QStringLiteral("网络错误（代码 2）。")},
      {"a message with its failure", "printf 'VEXA-NEWS/1 timeout 0 4\\nabcd'", false,
       QStringLiteral("网络错误（代码 2）。")},
      {"not UTF-8", "printf 'VEXA-NEWS/1 page 0 23\\nhttp://a.example/\\n<p>\\377\\376'", false,
       QStringLiteral("网络错误（代码 2）。")},
      {"a failure of its own", "printf 'VEXA-NEWS/1 http-error 503 0\\n'", false,
       QStringLiteral("服务器返回错误 503。")},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QStringLiteral("news"));
    QFile::remove(path);
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + c.script + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    NewsView view;
    view.setProgram(path);
    view.setTimeout(std::chrono::milliseconds(1500));
    const WatchedLoad load = watchLoad(view, QUrl("http://a.example/"), 8000);
    ASSERT_TRUE(load.finished) << c.name;
    EXPECT_EQ(load.ok, c.ok) << c.name << ": " << view.failureReason().toStdString();
    EXPECT_EQ(view.failureReason(), c.reason) << c.name;
    EXPECT_LT(load.elapsedMs, 4000) << c.name;
    EXPECT_LT(load.longestGapMs, kHeldUiMs) << c.name;
    if (c.ok) {
      EXPECT_TRUE(view.shownText().contains("假新闻"));
    }
  }

  NewsView view;
  view.setProgram(dir.filePath(QStringLiteral("nothing-here")));
  const WatchedLoad missing = watchLoad(view, QUrl("http://a.example/"), 8000);
  ASSERT_TRUE(missing.finished);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(view.failureReason(), QStringLiteral("网络错误（代码 2）。"));
}
#endif

// The program keeps its own deadline, whatever it waits on or works at: alone, it ends a little
// after it and says so. A name server that never answers (where a private mount namespace can be
// had), and a page whose tag has 100 000 attributes (bounded before the parser sees it).
TEST(NewsProgram, TheProgramKeepsItsOwnDeadline) {
  QByteArray tag = "<p";
  for (int i = 0; i < 100000; ++i) tag += " a" + QByteArray::number(i);
  TestHttpServer server;
  server.route("/p", HttpReply::page(gzipped(tag + ">END")).header("Content-Encoding", "gzip"));
  QElapsedTimer clock;
  clock.start();
  const NewsRun parsed = runServed({"--timeout-ms", "3000", server.url("/p").toString()});
  EXPECT_TRUE(parsed.isPage()) << parsed.out.left(200).toStdString();
  EXPECT_TRUE(parsed.subset().contains("END"));
  EXPECT_LT(clock.elapsed(), 3000 + 1500 + programStartSlackMs());

#ifdef _WIN32
  GTEST_SKIP() << "no name server of the tests' own on Windows (it takes a private mount namespace)";
#else
  DeadNameServer dns;
  if (!dns.ok()) GTEST_SKIP() << "no private mount namespace or port 53 here";
  ScopedEnv proxy("http_proxy", QByteArray());
  clock.restart();
  const NewsRun run = runNews({"--timeout-ms", "1000", "http://news.vexa-test.example/form2/news.htm"},
                              dns.program().toLocal8Bit().constData());
  const qint64 elapsed = clock.elapsed();
  ASSERT_TRUE(run.head()) << run.out.toStdString() << run.err.toStdString();
  EXPECT_EQ(run.head()->outcome, Outcome::Timeout);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_LT(elapsed, 1000 + 1500);
#endif
}

#ifndef _WIN32
// Linux: the program found by its process id through a wrapper script.
// Closing the window while the program waits for a server that never answers ends the program
// at once: quitting never waits for a page.
TEST(NewsProgram, ClosingDuringALoadEndsTheProgramAtOnce) {
  TestHttpServer server;
  HttpReply silent;
  silent.mode = HttpReply::Mode::Silent;
  server.route("/p", silent);
  QTemporaryDir dir;
  const QString pidFile = dir.filePath(QStringLiteral("pid"));
  QFile wrapper(dir.filePath(QStringLiteral("news")));
  ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
  wrapper.write("#!/bin/sh\necho $$ > " + QFile::encodeName(pidFile) + "\nexec " VEXA_NEWS_PROGRAM_PATH " \"$@\"\n");
  wrapper.close();
  wrapper.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

  auto view = std::make_unique<NewsView>();
  view->setProgram(wrapper.fileName());
  QSignalSpy spy(view.get(), &NewsView::finished);
  view->navigate(server.url("/p"));
  // Until the request is in and the program waits for its answer.
  for (int i = 0; i < 300 && server.hits("/p") == 0; ++i) QTest::qWait(10);
  ASSERT_EQ(server.hits("/p"), 1);
  ASSERT_TRUE(spy.isEmpty());
  QFile pid(pidFile);
  ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
  const pid_t program = static_cast<pid_t>(pid.readAll().trimmed().toInt());
  ASSERT_GT(program, 0);
  QElapsedTimer clock;
  clock.start();
  view.reset();
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_NE(::kill(program, 0), 0) << "the program lives on";  // killed and reaped
}
#endif

#ifdef _WIN32
// On Windows the program confines itself in a job of its own and at the low integrity level,
// where it may write nothing of the player's.
TEST(NewsProgram, ConfinedToWhatFetchingNeeds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const NewsRun run = runNews({"--check-write", QDir::toNativeSeparators(dir.path())});
  ASSERT_TRUE(run.ran);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains("could not")) << run.err.toStdString();
  // wine keeps the level in the token but checks no file against it.
  if (underWine()) GTEST_SKIP() << "wine does not enforce integrity levels";
  EXPECT_TRUE(run.err.contains(": denied")) << run.err.toStdString();
}

namespace {

// The news program a view is running, opened to be watched after the view is gone.
HANDLE openNewsProgram(const QObject& owner) {
  const auto processes = owner.findChildren<QProcess*>();
  if (processes.size() != 1 || processes.front()->processId() == 0) return nullptr;
  return OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processes.front()->processId()));
}

}  // namespace

// Closing the window while the program waits for a server that never answers ends the program
// at once: quitting never waits for a page.
TEST(NewsProgram, ClosingDuringALoadEndsTheProgramAtOnce) {
  TestHttpServer server;
  HttpReply silent;
  silent.mode = HttpReply::Mode::Silent;
  server.route("/p", silent);
  auto view = std::make_unique<NewsView>();
  QSignalSpy spy(view.get(), &NewsView::finished);
  view->navigate(server.url("/p"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits("/p") == 1; }, 15000));
  ASSERT_TRUE(spy.isEmpty());
  HANDLE program = openNewsProgram(*view);
  ASSERT_NE(program, nullptr);
  QElapsedTimer clock;
  clock.start();
  view.reset();
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_EQ(WaitForSingleObject(program, 0), WAIT_OBJECT_0) << "the program lives on";
  CloseHandle(program);
}

// The game killed outright (no destructor runs) takes the program with it: the job the program
// runs in dies with the game's handle to it. The game here is this test program run again.
TEST(NewsProgram, AKilledGameTakesTheProgramWithIt) {
  if (qEnvironmentVariableIsSet("VEXA_NEWS_CHILD_URL")) GTEST_SKIP() << "the child itself";
  TestHttpServer server;
  HttpReply silent;
  silent.mode = HttpReply::Mode::Silent;
  server.route("/p", silent);
  QProcess game;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VEXA_NEWS_CHILD_URL"), server.url("/p").toString());
  game.setProcessEnvironment(environment);
  game.setProgram(QCoreApplication::applicationFilePath());
  game.setArguments({QStringLiteral("--gtest_filter=-*")});
  game.start();
  ASSERT_TRUE(game.waitForStarted(15000));
  // Its news program's id, once the request is in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits("/p") == 1 && game.canReadLine(); }, 15000))
      << game.readAllStandardError().toStdString();
  const DWORD id = game.readLine().trimmed().toULong();
  HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, id);
  ASSERT_NE(program, nullptr);
  game.kill();
  ASSERT_TRUE(game.waitForFinished(15000));
  // The program would otherwise wait for its 60 s deadline.
  EXPECT_EQ(WaitForSingleObject(program, 15000), WAIT_OBJECT_0) << "the program outlived the game";
  CloseHandle(program);
}
#endif

}  // namespace

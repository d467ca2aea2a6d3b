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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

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
  TunnelProxy proxy;
  const QString trust = certificate.certificatePath;
  const QString resolve = QStringLiteral("news.test:%1:127.0.0.1").arg(server.port());

  const struct {
    const char* path;
    Outcome outcome;
    long number;
    const char* shown;
  } cases[] = {
      {"/page", Outcome::Page, 0, "安全的新闻"},       {"/missing", Outcome::HttpError, 404, nullptr},
      {"/moved", Outcome::Page, 0, "安全的新闻"},      {"/gzip", Outcome::Page, 0, "压缩的安全新闻"},
      {"/down", Outcome::RedirectRefused, 0, nullptr},  // never from https to http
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
      EXPECT_EQ(run.head()->outcome, c.outcome) << where.toStdString() << run.err.toStdString();
      EXPECT_EQ(run.head()->number, c.number) << where.toStdString();
      if (c.shown != nullptr) {
        EXPECT_TRUE(run.subset().contains(c.shown)) << where.toStdString();
      }
      EXPECT_FALSE(run.out.contains("错误页")) << where.toStdString();
    }
  }
  EXPECT_EQ(proxy.tunnels(), 6);  // one per request, the followed redirect's included

  // A certificate nobody vouches for fails as such.
  const NewsRun untrusted = runServed({"--resolve", resolve, server.url("/page").toString()});
  ASSERT_TRUE(untrusted.head());
  EXPECT_EQ(untrusted.head()->outcome, Outcome::Tls);
}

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
  EXPECT_LT(load.longestGapMs, 200);
}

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

// A news program (here a shell script in its place) that does anything but answer properly is a
// failure to load, shown as such; the view never waits for it past the deadline.
TEST(NewsProgram, TheViewSurvivesAProgramThatMisbehaves) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray good = "<p>假新闻</p>";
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
       "printf 'VEXA-NEWS/1 page 0 " + QByteArray::number(goodPayload.size()) + "\\nhttp://a.example/\\n" + good +
           "'; kill -SEGV $$",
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
    EXPECT_LT(load.longestGapMs, 200) << c.name;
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

// Closing the window during a parse that would take Gumbo minutes (one tag with 120 000 distinct
// attributes, compressed) ends the program at once: quitting never waits for a page.
TEST(NewsProgram, ClosingDuringACostlyParseEndsTheProgramAtOnce) {
  QByteArray tag = "<p";
  for (int i = 0; i < 120000; ++i) tag += " a" + QByteArray::number(i);
  TestHttpServer server;
  server.route("/p", HttpReply::page(gzipped(tag + ">END")).header("Content-Encoding", "gzip"));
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
  // Until the page is in and the program is busy with it.
  for (int i = 0; i < 300 && server.hits("/p") == 0; ++i) QTest::qWait(10);
  QTest::qWait(800);
  ASSERT_TRUE(spy.isEmpty()) << "parsed already: the page is not costly enough to show anything";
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

}  // namespace

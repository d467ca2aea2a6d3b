// vexa-news: fetches the news page, describes it as the view's bounded subset, and writes that
// description (or why there is none) to standard output in the form NewsResult.h gives. The game
// starts it for every load and kills it at its deadline; it confines itself before it reads a
// byte from the network, since everything it reads from there may be hostile, and ends itself at
// its own deadline whatever it is doing then.
//
//   vexa-news [--timeout-ms N] [--size-cap BYTES] URL
//
// The tests' build of it (vexa-news-test, VEXA_NEWS_TEST_SWITCHES) also takes --resolve
// HOST:PORT:ADDR, --cainfo FILE, --public ADDR (an address to take for a public one), and
// --check-read PATH and --check-write DIR: after confining itself, the program tries them and
// says on standard error whether each was "allowed" or "denied".
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <thread>
#endif

#include <QByteArray>
#include <QList>
#include <QString>

#include "NewsConfine.h"
#include "NewsDoc.h"
#include "NewsFetch.h"
#include "NewsPage.h"
#include "NewsResult.h"
#include "NewsText.h"

namespace {

using vexa::news::Outcome;

int usage(const char* why) {
  std::fprintf(stderr, "vexa-news: %s\nusage: vexa-news [--timeout-ms N] [--size-cap BYTES] URL\n", why);
  return 2;
}

// Whoever answers first, the program or its watchdog, is the only one to write.
std::atomic<bool> answered{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool writeAll(const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

int finish(Outcome outcome, long number, const std::string& subset = {}) {
  if (answered.exchange(true)) {
    // The watchdog is answering and ends the program.
#ifdef _WIN32
    for (;;) Sleep(INFINITE);
#else
    for (;;) pause();
#endif
  }
  return writeAll(vexa::news::resultHeader(outcome, number, subset.size()) + subset) ? 0 : 1;
}

#ifndef _WIN32
// The deadline kept whatever the program is doing: a name lookup that curl cannot interrupt, a
// parse that takes too long. The game kills the program at the same deadline; run alone, it ends
// itself a little after it, saying it ran out of time.
char timeoutAnswer[vexa::news::kMaxHeaderLine + 1];
std::size_t timeoutAnswerBytes = 0;

void onDeadline(int) {
  if (answered.exchange(true)) return;
  const ssize_t written = write(STDOUT_FILENO, timeoutAnswer, timeoutAnswerBytes);
  _exit(written == static_cast<ssize_t>(timeoutAnswerBytes) ? 0 : 1);
}

void keepDeadline(std::chrono::milliseconds deadline) {
  const std::string answer = vexa::news::resultHeader(Outcome::Timeout, 28, 0);  // curl's code for a timeout
  timeoutAnswerBytes = answer.copy(timeoutAnswer, sizeof timeoutAnswer);
  struct sigaction action {};
  action.sa_handler = onDeadline;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  const auto at = deadline + std::chrono::milliseconds(200);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(at.count() / 1000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(at.count() % 1000 * 1000);
  setitimer(ITIMER_REAL, &timer, nullptr);
}
#else
// Windows has no signal to interrupt the program with: a thread of its own sleeps until the
// deadline and answers in its place. The process ends at once, never through the libraries'
// clean-up (curl's resolver thread may be held by a name server).
void keepDeadline(std::chrono::milliseconds deadline) {
  const std::string answer = vexa::news::resultHeader(Outcome::Timeout, 28, 0);  // curl's code for a timeout
  std::thread([answer, at = deadline + std::chrono::milliseconds(200)] {
    std::this_thread::sleep_for(at);
    if (answered.exchange(true)) return;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), ok && written == answer.size() ? 0 : 1);
  }).detach();
}
#endif

// What in the player's environment would change what the transfer library does beyond proxies:
// where it writes TLS keys, which TLS library or configuration it loads, its own settings file.
void dropSettings() {
  for (const char* name : {"SSLKEYLOGFILE", "CURL_SSL_BACKEND", "CURL_HOME", "CURL_CA_BUNDLE", "OPENSSL_CONF",
                           "OPENSSL_ENGINES", "OPENSSL_MODULES", "OPENSSL_ia32cap", "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
  }
}

#ifdef VEXA_NEWS_TEST_SWITCHES
void checkRead(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::fprintf(stderr, "check-read %s: %s\n", path.c_str(), file != nullptr ? "allowed" : "denied");
  if (file != nullptr) std::fclose(file);
}

void checkWrite(const std::string& dir) {
  const std::string path = dir + "/vexa-news-check-write";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fprintf(stderr, "check-write %s: %s\n", dir.c_str(), file != nullptr ? "allowed" : "denied");
  if (file != nullptr) {
    std::fclose(file);
    std::remove(path.c_str());
  }
}
#endif

// The page as the view may show it: HTML or plain text, decoded from its charset, bounded.
int showable(const vexa::news::Fetched& fetched) {
  const QByteArray contentType = QByteArray::fromStdString(fetched.contentType);
  const QByteArray mime = contentType.split(';').first().trimmed().toLower();
  const bool html = mime.isEmpty() || mime == "text/html" || mime == "application/xhtml+xml";
  if (!html && mime != "text/plain") return finish(Outcome::Unreadable, 0);
  QString text = vexa::news::decodePage(QByteArray::fromStdString(fetched.body), contentType);
  // Plain text goes the same way, as lines of a page, so that its size is bounded alike.
  if (!html) text = QStringLiteral("<p>") + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + "</p>";
  const QByteArray utf8 = text.toUtf8();
  const std::string subset = vexa::news::pageDoc(std::string_view(utf8.constData(), utf8.size()));
  // The address first, on a line of its own: the page's links are relative to it.
  const std::string payload = fetched.address + '\n' + subset;
  if (payload.size() > vexa::news::kMaxSubsetBytes || fetched.address.find('\n') != std::string::npos)
    return finish(Outcome::Other, 0);
  return finish(Outcome::Page, 0, payload);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // Before anything reads them, libcurl's start-up included.
  dropSettings();
  vexa::news::FetchLimits limits;
  vexa::news::FetchOptions options;
  std::vector<std::string> checkReads;
  std::vector<std::string> checkWrites;
  std::string url;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--timeout-ms" && hasValue) {
      limits.deadline = std::chrono::milliseconds(std::strtoll(argv[++i], nullptr, 10));
    } else if (arg == "--size-cap" && hasValue) {
      limits.bodyBytes = limits.wireBytes = std::strtoll(argv[++i], nullptr, 10);
#ifdef VEXA_NEWS_TEST_SWITCHES
    } else if (arg == "--resolve" && hasValue) {
      options.resolve.emplace_back(argv[++i]);
    } else if (arg == "--cainfo" && hasValue) {
      options.caFile = argv[++i];
    } else if (arg == "--public" && hasValue) {
      options.publicAddresses.emplace_back(argv[++i]);
    } else if (arg == "--check-read" && hasValue) {
      checkReads.emplace_back(argv[++i]);
    } else if (arg == "--check-write" && hasValue) {
      checkWrites.emplace_back(argv[++i]);
#endif
    } else if (arg.rfind("--", 0) == 0 || !url.empty()) {
      return usage("unexpected argument");
    } else {
      url = arg;
    }
  }
  if (url.empty() && checkReads.empty() && checkWrites.empty()) return usage("no address");
  if (limits.deadline.count() <= 0 || limits.bodyBytes <= 0) return usage("bad limit");
  keepDeadline(limits.deadline);

  // Before confinement: curl's set-up reads the TLS library's configuration.
  if (!vexa::news::initFetching()) return finish(Outcome::Other, 2);
  std::vector<std::string> readable;
  if (!options.caFile.empty()) readable.push_back(options.caFile);
  vexa::news::confine(readable);
#ifdef VEXA_NEWS_TEST_SWITCHES
  for (const std::string& path : checkReads) checkRead(path);
  for (const std::string& dir : checkWrites) checkWrite(dir);
#endif
  if (url.empty()) return 0;

  const vexa::news::Fetched fetched = vexa::news::fetchPage(url, limits, options);
  if (fetched.outcome != Outcome::Page) return finish(fetched.outcome, fetched.number);
  return showable(fetched);
}

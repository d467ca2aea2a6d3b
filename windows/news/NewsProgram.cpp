// vexa-news: fetches the news page, boils it down to the view's bounded subset, and writes that
// subset (or why there is none) to standard output in the form NewsResult.h gives. The game
// starts it for every load and kills it at its deadline; it confines itself before it reads a
// byte from the network, since everything it reads from there may be hostile.
//
//   vexa-news [--timeout-ms N] [--size-cap BYTES] [--resolve HOST:PORT:ADDR]... [--cainfo FILE] URL
//
// For the tests also --check-read PATH and --check-write DIR: after confining itself, the program
// tries them and says on standard error whether each was "allowed" or "denied".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <QByteArray>
#include <QList>
#include <QString>

#include "NewsConfine.h"
#include "NewsFetch.h"
#include "NewsPage.h"
#include "NewsResult.h"
#include "NewsText.h"

namespace {

using vexa::news::Outcome;

int usage(const char* why) {
  std::fprintf(stderr,
               "vexa-news: %s\nusage: vexa-news [--timeout-ms N] [--size-cap BYTES] [--resolve ENTRY]... "
               "[--cainfo FILE] URL\n",
               why);
  return 2;
}

bool writeAll(const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

int finish(Outcome outcome, long number, const std::string& subset = {}) {
  return writeAll(vexa::news::resultHeader(outcome, number, subset.size()) + subset) ? 0 : 1;
}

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
  const std::string subset = vexa::news::boundedPage(std::string_view(utf8.constData(), utf8.size()));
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
    } else if (arg == "--resolve" && hasValue) {
      options.resolve.emplace_back(argv[++i]);
    } else if (arg == "--cainfo" && hasValue) {
      options.caFile = argv[++i];
    } else if (arg == "--check-read" && hasValue) {
      checkReads.emplace_back(argv[++i]);
    } else if (arg == "--check-write" && hasValue) {
      checkWrites.emplace_back(argv[++i]);
    } else if (arg.rfind("--", 0) == 0 || !url.empty()) {
      return usage("unexpected argument");
    } else {
      url = arg;
    }
  }
  if (url.empty() && checkReads.empty() && checkWrites.empty()) return usage("no address");
  if (limits.deadline.count() <= 0 || limits.bodyBytes <= 0) return usage("bad limit");

  // Before confinement: curl's set-up reads the TLS library's configuration.
  if (!vexa::news::initFetching()) return finish(Outcome::Other, 2);
  std::vector<std::string> readable;
  if (!options.caFile.empty()) readable.push_back(options.caFile);
  vexa::news::confine(readable);
  for (const std::string& path : checkReads) checkRead(path);
  for (const std::string& dir : checkWrites) checkWrite(dir);
  if (url.empty()) return 0;

  const vexa::news::Fetched fetched = vexa::news::fetchPage(url, limits, options);
  if (fetched.outcome != Outcome::Page) return finish(fetched.outcome, fetched.number);
  return showable(fetched);
}

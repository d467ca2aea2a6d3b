// The news program's transport: libcurl's easy interface, bounded reads, our own redirect rules.
#include "NewsFetch.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace vexa::news {

namespace {

using Clock = std::chrono::steady_clock;

Fetched failure(Outcome outcome, long number) {
  Fetched out;
  out.outcome = outcome;
  out.number = number;
  return out;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// A gzip or zlib ("deflate") body inflated in steps; it knows whether the stream reached its end.
// curl 7.88 takes a compressed stream that stops half-way for a whole one, so it is done here.
struct Inflater {
  Inflater() { ok = inflateInit2(&stream, 15 + 32) == Z_OK; }  // +32: gzip or zlib header
  ~Inflater() {
    if (ok) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream stream{};
  bool ok = false;
  bool ended = false;
};

// "HTTP/1.x NNN" and a space or the line's end, as HTTP/1.1 writes it: the status is curl's
// reading (CURLINFO_RESPONSE_CODE), this only turns away the lines curl reads too kindly.
bool wellFormedStatusLine(std::string_view line) {
  auto digit = [&line](std::size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
  return line.substr(0, 7) == "HTTP/1." && digit(7) && line.size() > 8 && line[8] == ' ' && digit(9) && digit(10) &&
         digit(11) && (line.size() == 12 || line[12] == ' ' || line[12] == '\r' || line[12] == '\n');
}

// One request on one connection of its own.
class Transfer {
 public:
  Transfer(const FetchLimits& limits, std::size_t* headRead) : limits_(limits), headRead_(headRead) {}
  ~Transfer() {
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    curl_slist_free_all(resolve_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The outcome of a GET of url within left; a redirect leaves its target in *redirect.
  Fetched run(const std::string& url, std::chrono::milliseconds left, const FetchOptions& options,
              std::string* redirect);

 private:
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onWrite(char* data, size_t size, size_t count, void* self);
  bool endOfHead();
  bool take(const char* data, std::size_t size);
  std::string field(const char* name) const;
  std::string resolved(const std::string& location) const;
  Fetched verdict(CURLcode result);

  const FetchLimits& limits_;
  std::size_t* headRead_;  // shared by the hops: the head cap is the whole load's
  CURL* easy_ = nullptr;
  curl_slist* resolve_ = nullptr;
  std::unique_ptr<Inflater> inflater_;
  std::string body_;
  std::int64_t wire_ = 0;
  bool headDone_ = false;
  bool headTooLong_ = false;
  bool tooLarge_ = false;
  bool unreadable_ = false;
  bool streamEnded_ = false;  // a compressed body reached its end and more came: stopped there
  // Decided at the end of the head, before any body: a redirect, an error status, a bad answer.
  bool decided_ = false;
  Fetched decision_;
  std::string location_;
  std::string url_;
  bool atHeadStart_ = true;  // the next header line is an answer's status line
};

std::string Transfer::field(const char* name) const {
  // The final answer's own fields, as curl read them: never a proxy's CONNECT answer or an
  // interim one (origin CURLH_HEADER, the last request).
  curl_header* header = nullptr;
  if (curl_easy_header(easy_, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) return {};
  return trimmed(header->value);
}

// The redirect's target as an absolute address, by curl's own URL parser; "invalid:" where it
// makes none (an unknown scheme, a malformed address), which is then refused.
std::string Transfer::resolved(const std::string& location) const {
  std::string out = "invalid:";
  CURLU* url = curl_url();
  if (url == nullptr) return out;
  char* text = nullptr;
  if (curl_url_set(url, CURLUPART_URL, url_.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
    out = text;
  curl_free(text);
  curl_url_cleanup(url);
  return out;
}

Fetched Transfer::run(const std::string& url, std::chrono::milliseconds left, const FetchOptions& options,
                      std::string* redirect) {
  Fetched failed;
  url_ = url;
  easy_ = curl_easy_init();
  if (easy_ == nullptr) {
    failed.number = CURLE_FAILED_INIT;
    return failed;
  }
  for (const std::string& entry : options.resolve) {
    curl_slist* longer = curl_slist_append(resolve_, entry.c_str());
    if (longer == nullptr) {
      failed.number = CURLE_OUT_OF_MEMORY;
      return failed;
    }
    resolve_ = longer;
  }
  CURLcode code = CURLE_OK;
  auto set = [this, &code](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy_, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);  // followed by fetchPage, one request at a time
  set(CURLOPT_NOSIGNAL, 1L);
  // One connection per request, never kept or shared: every failure is the answer's own.
  set(CURLOPT_FRESH_CONNECT, 1L);
  set(CURLOPT_FORBID_REUSE, 1L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, left.count())));
  set(CURLOPT_USERAGENT, "Vexa/2.0");
  // A proxy's "200 Connection established" is not the page's head.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Offered by curl, inflated here (see Inflater); the caps count what is inflated and what came.
  set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.wireBytes));
  set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  set(CURLOPT_WRITEDATA, this);
  if (resolve_ != nullptr) set(CURLOPT_RESOLVE, resolve_);
  if (!options.caFile.empty()) set(CURLOPT_CAINFO, options.caFile.c_str());
  if (code != CURLE_OK) {
    failed.number = code;
    return failed;
  }
  const CURLcode result = curl_easy_perform(easy_);
  Fetched out = verdict(result);
  if (!location_.empty()) *redirect = location_;
  return out;
}

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t bytes = size * count;
  *t->headRead_ += bytes;
  if (*t->headRead_ > t->limits_.headBytes) {
    t->headTooLong_ = true;
    return 0;
  }
  const std::string_view line(data, bytes);
  if (line != "\r\n" && line != "\n") {
    if (t->atHeadStart_ && !t->headDone_) {
      t->atHeadStart_ = false;
      if (!wellFormedStatusLine(line)) {
        // curl takes some malformed status lines for a 200 (a lower-case "http/1.1 404"):
        // an answer whose status cannot be read for certain is no page.
        t->decision_ = failure(Outcome::BadAnswer, 0);
        t->decided_ = true;
        return 0;
      }
    }
    return bytes;
  }
  t->atHeadStart_ = true;
  // The blank line: the end of an interim answer's head, of the final one, or of the trailers.
  if (t->headDone_) return bytes;
  return t->endOfHead() ? bytes : 0;
}

// Decided on the head alone: neither a redirect's nor an error page's body is wanted.
bool Transfer::endOfHead() {
  long status = 0;
  if (const CURLcode code = curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status); code != CURLE_OK) {
    decision_ = failure(Outcome::Other, code);
    decided_ = true;
    return false;
  }
  if (status >= 100 && status < 200 && status != 101) return true;  // interim: the real head follows
  headDone_ = true;
  decided_ = true;
  if (status >= 300 && status < 400) {
    if (const std::string location = field("location"); !location.empty()) {
      location_ = resolved(location);
      decision_.outcome = Outcome::Page;  // judged by fetchPage
      return false;
    }
  }
  if (status >= 400 && status <= 599) {
    decision_ = failure(Outcome::HttpError, status);
    return false;
  }
  // 101 (never asked for), a 3xx without a target, anything outside HTTP's range.
  if (status < 200 || status >= 300) {
    decision_ = failure(Outcome::BadAnswer, status);
    return false;
  }
  decided_ = false;
  const std::string encoding = lower(field("content-encoding"));
  if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
    inflater_ = std::make_unique<Inflater>();
  } else if (!encoding.empty() && encoding != "identity") {
    unreadable_ = true;
    return false;
  }
  const std::string length = field("content-length");
  if (!length.empty() && (length.size() > 18 || std::stoll("0" + length) > limits_.wireBytes)) {
    tooLarge_ = true;
    return false;
  }
  return true;
}

size_t Transfer::onWrite(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t bytes = size * count;
  return t->take(data, bytes) ? bytes : 0;
}

bool Transfer::take(const char* data, std::size_t size) {
  if (!headDone_ || decided_) return false;
  wire_ += static_cast<std::int64_t>(size);
  if (wire_ > limits_.wireBytes) {
    tooLarge_ = true;
    return false;
  }
  if (!inflater_) {
    body_.append(data, size);
    if (static_cast<std::int64_t>(body_.size()) > limits_.bodyBytes) {
      tooLarge_ = true;
      return false;
    }
    return true;
  }
  Inflater& z = *inflater_;
  if (!z.ok) {
    unreadable_ = true;
    return false;
  }
  if (z.ended) {
    // The page is whole; whatever follows its stream is not read.
    streamEnded_ = true;
    return false;
  }
  z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.stream.avail_in = static_cast<uInt>(size);
  char buffer[16384];
  // Until the input is used up and zlib holds nothing back for lack of room; the output is
  // counted against the cap a buffer at a time, so a small bomb never grows past it in memory.
  do {
    z.stream.next_out = reinterpret_cast<Bytef*>(buffer);
    z.stream.avail_out = sizeof buffer;
    const int status = inflate(&z.stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - z.stream.avail_out;
    if (static_cast<std::int64_t>(body_.size() + produced) > limits_.bodyBytes) {
      tooLarge_ = true;
      return false;
    }
    body_.append(buffer, produced);
    if (status == Z_STREAM_END) {
      z.ended = true;
      if (z.stream.avail_in > 0) {
        streamEnded_ = true;
        return false;
      }
      break;
    }
    if (status == Z_BUF_ERROR) break;  // nothing left to do until more input arrives
    if (status != Z_OK) {
      unreadable_ = true;
      return false;
    }
  } while (z.stream.avail_in > 0 || z.stream.avail_out == 0);
  return true;
}

Outcome outcomeOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Outcome::HostNotFound;
    case CURLE_COULDNT_CONNECT: return Outcome::Refused;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return Outcome::Closed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED: return Outcome::Tls;
    case CURLE_BAD_CONTENT_ENCODING: return Outcome::Unreadable;
    case CURLE_OPERATION_TIMEDOUT: return Outcome::Timeout;
    case CURLE_FILESIZE_EXCEEDED: return Outcome::TooLarge;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return Outcome::BadAnswer;
    default: return Outcome::Other;
  }
}

Fetched Transfer::verdict(CURLcode result) {
  Fetched out;
  out.number = result;
  // What our callbacks stopped for comes first: curl only reports that they stopped it.
  if (headTooLong_) {
    out.outcome = Outcome::BadAnswer;
  } else if (tooLarge_) {
    out.outcome = Outcome::TooLarge;
  } else if (unreadable_) {
    out.outcome = Outcome::Unreadable;
  } else if (decided_) {
    out = decision_;
  } else if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && streamEnded_)) {
    // A compressed body that stopped before its stream's end was cut short, however it ended.
    if (!headDone_) {
      out.outcome = Outcome::BadAnswer;
    } else if (inflater_ && !inflater_->ended && inflater_->stream.total_in > 0) {
      out.outcome = Outcome::Closed;
      out.number = CURLE_PARTIAL_FILE;
    } else {
      out.outcome = Outcome::Page;
      out.number = 0;
      out.body = std::move(body_);
      out.contentType = field("content-type");
    }
  } else {
    out.outcome = outcomeOf(result);
    long osError = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osError) != CURLE_OK) osError = 0;
    // A reset while connecting is the server's answer, as a reset later is.
    if (result == CURLE_COULDNT_CONNECT && (osError == ECONNRESET || osError == EPIPE)) out.outcome = Outcome::Closed;
    if (result == CURLE_RECV_ERROR && osError != ECONNRESET && osError != EPIPE && osError != 0)
      out.outcome = Outcome::Other;
    if (result == CURLE_RECV_ERROR && osError == 0) out.outcome = Outcome::BadAnswer;  // curl's own framing check
  }
  return out;
}

bool isWebAddress(const std::string& url) {
  const std::string l = lower(url.substr(0, 8));
  return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0;
}

}  // namespace

bool initFetching() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

Fetched fetchPage(const std::string& url, const FetchLimits& limits, const FetchOptions& options) {
  const Clock::time_point end = Clock::now() + limits.deadline;
  std::size_t headRead = 0;
  std::string address = url;
  for (int hop = 0;; ++hop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return failure(Outcome::Timeout, CURLE_OPERATION_TIMEDOUT);
    std::string target;
    Transfer transfer(limits, &headRead);
    Fetched fetched = transfer.run(address, left, options, &target);
    if (target.empty()) {
      fetched.address = address;
      return fetched;
    }
    // A secure page never leads on to one anyone on the way can rewrite.
    const bool downgrade = lower(address.substr(0, 6)) == "https:" && lower(target.substr(0, 5)) == "http:";
    if (!isWebAddress(target) || downgrade) return failure(Outcome::RedirectRefused, 0);
    if (hop + 1 > limits.redirects) return failure(Outcome::TooManyRedirects, 0);
    address = target;
  }
}

}  // namespace vexa::news

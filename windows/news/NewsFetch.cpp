// The news program's transport: libcurl's easy interface, bounded reads, our own redirect rules.
#include "NewsFetch.h"

#include <curl/curl.h>
#include <zlib.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif
#ifdef VEXA_NEWS_OPENSSL
#include <openssl/ssl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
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

// A gzip or "deflate" body inflated in steps; it knows whether the stream reached its end. curl
// 7.88 takes a compressed stream that stops half-way for a whole one, so it is done here.
// "deflate" is a zlib stream by the standard and a raw one from some servers: which it is shows
// in the first two bytes, so the stream is opened once they are in.
struct Inflater {
  explicit Inflater(bool gzipFraming) : gzip(gzipFraming) {}
  ~Inflater() {
    if (ok) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  // Opens the stream for a body that starts with these bytes (at least two, or all there are).
  void open(std::string_view first) {
    int bits = 15 + 16;  // gzip's framing
    if (!gzip) {
      const bool zlib = first.size() >= 2 && (static_cast<unsigned char>(first[0]) & 0x0f) == 8 &&
                        ((static_cast<unsigned char>(first[0]) << 8) | static_cast<unsigned char>(first[1])) % 31 == 0;
      bits = zlib ? 15 : -15;
    }
    ok = inflateInit2(&stream, bits) == Z_OK;
    opened = true;
  }
  bool gzip;
  std::string start;  // the body's first byte while the second is awaited
  z_stream stream{};
  bool opened = false;
  bool ok = false;
  bool ended = false;
};

#ifdef VEXA_NEWS_OPENSSL
// Whether the server closed its TLS session properly (close_notify) in the transfer under way:
// curl takes a connection that just ends for the end of a body without a length, and a cut by
// anyone on the way looks the same. One transfer at a time runs in the program.
std::atomic<bool> closeNotified{false};

void onTlsInfo(const SSL*, int where, int value) {
  if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT && (value & 0xff) == SSL_AD_CLOSE_NOTIFY) closeNotified = true;
}
#endif

#ifndef VEXA_NEWS_OPENSSL
// curl's Schannel back end (Windows' own TLS) checks for close_notify itself: a TLS stream that
// ends without it fails the read (CURLE_RECV_ERROR, "missing close_notify"). Any other library
// without the call above gives no way to tell a cut from an end.
bool curlChecksCloseNotify() {
  static const bool schannel = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && info->ssl_version != nullptr &&
           std::string_view(info->ssl_version).substr(0, 8) == "Schannel";
  }();
  return schannel;
}
#endif

// The connection reset or broken by the other side, as the socket layer says it.
bool isReset(long error) {
#ifdef _WIN32
  if (error == WSAECONNRESET || error == WSAECONNABORTED) return true;
#endif
  return error == ECONNRESET || error == EPIPE;
}

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host of a web address as curl reads it, IPv6 brackets removed; empty if none.
std::string hostOf(const std::string& url) {
  std::string out;
  CURLU* u = curl_url();
  char* host = nullptr;
  if (u != nullptr && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr)
    out = host;
  curl_free(host);
  curl_url_cleanup(u);
  if (out.size() >= 2 && out.front() == '[' && out.back() == ']') out = out.substr(1, out.size() - 2);
  return lower(out);
}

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
  Transfer(const FetchLimits& limits, const FetchOptions& options, std::size_t* headRead, bool refuseInward)
      : limits_(limits), options_(options), headRead_(headRead), refuseInward_(refuseInward) {}
  ~Transfer() {
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    curl_slist_free_all(resolve_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The outcome of a GET of url within left; a redirect leaves its target in *redirect.
  Fetched run(const std::string& url, std::chrono::milliseconds left, std::string* redirect);
  // The address the request went to (a proxy's, through one); empty if none.
  std::string primaryAddress() const;
  bool inward(const std::string& address) const;

 private:
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onWrite(char* data, size_t size, size_t count, void* self);
  static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  bool headerLine(std::string_view line);
  bool endOfHead();
  bool take(const char* data, std::size_t size);
  bool dechunk(std::string_view in);
  bool unsizedUnderTls() const;
  bool cutUnderTls() const;
  bool payload(std::string_view bytes);
  std::string field(const char* name) const;
  std::string resolved(const std::string& location) const;
  Fetched verdict(CURLcode result);

  const FetchLimits& limits_;
  const FetchOptions& options_;
  std::size_t* headRead_;  // shared by the hops: the head cap is the whole load's
  bool refuseInward_;      // a redirect from a public address: no inward one
  bool inwardRefused_ = false;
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
  // The framing fields of the answer being read, and whether it said anything a browser refuses.
  int contentLengths_ = 0;
  int transferEncodings_ = 0;
  bool badFraming_ = false;
  // The chunked framing, read here (curl hands it over undecoded, so that every byte counts).
  enum class Chunk { Size, Data, DataEnd, Trailer, Done };
  bool chunked_ = false;
  Chunk chunk_ = Chunk::Size;
  std::string chunkLine_;
  std::uint64_t chunkLeft_ = 0;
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

Fetched Transfer::run(const std::string& url, std::chrono::milliseconds left, std::string* redirect) {
  const FetchOptions& options = options_;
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
#if LIBCURL_VERSION_NUM >= 0x075700
  // A name lookup that outlives the deadline is left to itself: curl would otherwise wait for
  // its resolver thread when the handle goes, for as long as the name server keeps it.
  set(CURLOPT_QUICK_EXIT, 1L);
#endif
  set(CURLOPT_USERAGENT, "Vexa/2.0");
  // A proxy's "200 Connection established" is not the page's head.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Offered by curl, inflated here (see Inflater); the caps count what is inflated and what came.
  set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // The chunked framing comes through as it came, to be counted and read strictly here.
  set(CURLOPT_HTTP_TRANSFER_DECODING, 0L);
  set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, this);
#ifdef VEXA_NEWS_OPENSSL
  // Whether the server ends its TLS session properly: a body without a length that ends without
  // it may have been cut by anyone on the way.
  closeNotified = false;
  set(
      CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* context, void*) -> CURLcode {
        SSL_CTX_set_info_callback(static_cast<SSL_CTX*>(context), onTlsInfo);
        return CURLE_OK;
      });
#endif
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

std::string Transfer::primaryAddress() const {
  char* address = nullptr;
  if (easy_ == nullptr || curl_easy_getinfo(easy_, CURLINFO_PRIMARY_IP, &address) != CURLE_OK || address == nullptr)
    return {};
  return address;
}

bool Transfer::inward(const std::string& address) const {
  const auto& open = options_.publicAddresses;
  return std::find(open.begin(), open.end(), address) == open.end() && isInwardAddress(address);
}

// Every connection is opened here, so that the address it goes to is judged before a byte is sent.
curl_socket_t Transfer::onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(self);
  if (purpose == CURLSOCKTYPE_IPCXN && t->refuseInward_) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (address->family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
    if (address->family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
    if (raw == nullptr || inet_ntop(address->family, raw, text, sizeof text) == nullptr || t->inward(text)) {
      t->inwardRefused_ = true;
      return CURL_SOCKET_BAD;
    }
  }
#ifdef SOCK_CLOEXEC
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
#else
  return ::socket(address->family, address->socktype, address->protocol);
#endif
}

// A field of the answer's head: the framing a browser refuses is refused here too, since curl
// reads past it (the first of two lengths, a length that is not a number, a transfer coding it
// does not know as the body's end).
bool Transfer::headerLine(std::string_view line) {
  if (line.front() == ' ' || line.front() == '\t') return false;  // a field folded onto a second line
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string name = lower(std::string(line.substr(0, colon)));
  const std::string value = trimmed(line.substr(colon + 1));
  if (name == "content-length") return ++contentLengths_ == 1 && isDigits(value) && value.size() <= 18;
  if (name == "transfer-encoding") return ++transferEncodings_ == 1 && lower(value) == "chunked";
  return true;
}

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t bytes = size * count;
  // Trailers: counted where the chunked framing is read, as it came.
  if (t->headDone_) return bytes;
  *t->headRead_ += bytes;
  if (*t->headRead_ > t->limits_.headBytes) {
    t->headTooLong_ = true;
    return 0;
  }
  const std::string_view line(data, bytes);
  if (line != "\r\n" && line != "\n") {
    if (t->atHeadStart_) {
      t->atHeadStart_ = false;
      t->contentLengths_ = t->transferEncodings_ = 0;
      t->badFraming_ = false;
      if (!wellFormedStatusLine(line)) {
        // curl takes some malformed status lines for a 200 (a lower-case "http/1.1 404"):
        // an answer whose status cannot be read for certain is no page.
        t->decision_ = failure(Outcome::BadAnswer, 0);
        t->decided_ = true;
        return 0;
      }
    } else if (!t->headerLine(line)) {
      t->badFraming_ = true;
    }
    return bytes;
  }
  t->atHeadStart_ = true;
  // The blank line: the end of an interim answer's head or of the final one.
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
  // Two lengths, or a length and a transfer coding: which one ends the body is anyone's guess.
  if (badFraming_ || (contentLengths_ > 0 && transferEncodings_ > 0)) {
    decision_ = failure(Outcome::BadAnswer, 0);
    return false;
  }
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
    inflater_ = std::make_unique<Inflater>(encoding != "deflate");
  } else if (!encoding.empty() && encoding != "identity") {
    unreadable_ = true;
    return false;
  }
  const std::string length = field("content-length");
  if (!length.empty() && std::stoll(length) > limits_.wireBytes) {
    tooLarge_ = true;
    return false;
  }
  chunked_ = transferEncodings_ > 0;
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
  return chunked_ ? dechunk(std::string_view(data, size)) : payload(std::string_view(data, size));
}

// The chunked framing, as strictly as browsers read it: a size in hex, extensions up to the line's
// bound, CRLF or LF after each line and each chunk, trailers within the head's bound. curl reads
// the same bytes to find the end; a body whose framing fails here is a bad answer.
bool Transfer::dechunk(std::string_view in) {
  // Up to the end of a line into chunkLine_; false while it has not come.
  auto line = [this, &in]() {
    const std::size_t newline = in.find('\n');
    const std::size_t taken = newline == std::string_view::npos ? in.size() : newline + 1;
    chunkLine_.append(in.substr(0, taken));
    in.remove_prefix(taken);
    return newline != std::string_view::npos;
  };
  auto bad = [this] {
    decision_ = failure(Outcome::BadAnswer, 0);
    decided_ = true;
    return false;
  };
  while (!in.empty()) {
    switch (chunk_) {
      case Chunk::Size: {
        const bool whole = line();
        if (chunkLine_.size() > limits_.chunkLine) return bad();
        if (!whole) return true;
        std::string_view text(chunkLine_);
        text.remove_suffix(text.size() >= 2 && text[text.size() - 2] == '\r' ? 2 : 1);
        std::size_t digits = 0;
        std::uint64_t size = 0;
        while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[digits]))) {
          const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[digits])));
          size = size * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
          if (++digits > 15) return bad();
        }
        const std::string_view rest = text.substr(digits);
        if (digits == 0 || (!rest.empty() && rest.front() != ';' && rest.front() != ' ' && rest.front() != '\t'))
          return bad();
        if (rest.find_first_not_of(" \t") != std::string_view::npos && rest[rest.find_first_not_of(" \t")] != ';')
          return bad();
        chunkLine_.clear();
        chunkLeft_ = size;
        chunk_ = size == 0 ? Chunk::Trailer : Chunk::Data;
        break;
      }
      case Chunk::Data: {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, in.size()));
        if (!payload(in.substr(0, n))) return false;
        in.remove_prefix(n);
        chunkLeft_ -= n;
        if (chunkLeft_ == 0) chunk_ = Chunk::DataEnd;
        break;
      }
      case Chunk::DataEnd: {
        const bool whole = line();
        if (chunkLine_ != "\r" && chunkLine_ != "\r\n" && chunkLine_ != "\n") return bad();
        if (whole) {
          chunkLine_.clear();
          chunk_ = Chunk::Size;
        }
        break;
      }
      case Chunk::Trailer: {
        const std::size_t before = chunkLine_.size();
        const bool whole = line();
        *headRead_ += chunkLine_.size() - before;
        if (*headRead_ > limits_.headBytes) {
          headTooLong_ = true;
          return false;
        }
        if (!whole) return true;
        if (chunkLine_ == "\r\n" || chunkLine_ == "\n") chunk_ = Chunk::Done;
        if (chunkLine_.front() == ' ' || chunkLine_.front() == '\t') return bad();
        chunkLine_.clear();
        break;
      }
      case Chunk::Done: return true;  // curl ends the transfer here
    }
  }
  return true;
}

// A body whose end only the connection's end marks, over TLS.
bool Transfer::unsizedUnderTls() const {
  return lower(url_.substr(0, 6)) == "https:" && contentLengths_ == 0 && !chunked_;
}

// Such a body ended without the server's close_notify.
bool Transfer::cutUnderTls() const {
  if (!unsizedUnderTls()) return false;
#ifdef VEXA_NEWS_OPENSSL
  return !closeNotified;
#else
  // With Schannel, curl failed the read of a cut one: this one ended properly.
  return !curlChecksCloseNotify();
#endif
}

// Body bytes as the server encoded them: kept, or inflated, within the caps.
bool Transfer::payload(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  if (size == 0) return true;
  if (!inflater_) {
    body_.append(data, size);
    if (static_cast<std::int64_t>(body_.size()) > limits_.bodyBytes) {
      tooLarge_ = true;
      return false;
    }
    return true;
  }
  Inflater& z = *inflater_;
  std::string joined;
  if (!z.opened) {
    if (z.start.size() + size < 2) {
      z.start.append(data, size);
      return true;
    }
    joined = z.start + std::string(data, size);
    z.open(joined);
    data = joined.data();
    size = joined.size();
  }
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
  if (inwardRefused_) {
    out.outcome = Outcome::RedirectRefused;
    out.number = 0;
  } else if (headTooLong_) {
    out.outcome = Outcome::BadAnswer;
  } else if (tooLarge_) {
    out.outcome = Outcome::TooLarge;
  } else if (unreadable_) {
    out.outcome = Outcome::Unreadable;
  } else if (decided_) {
    out = decision_;
  } else if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && streamEnded_)) {
    // A compressed body that stopped before its stream's end was cut short, however it ended.
    if (!headDone_ || (chunked_ && chunk_ != Chunk::Done)) {
      out.outcome = Outcome::BadAnswer;
    } else if (inflater_ && (!inflater_->opened || !inflater_->ended) &&
               (inflater_->stream.total_in > 0 || !inflater_->start.empty())) {
      out.outcome = Outcome::Closed;
      out.number = CURLE_PARTIAL_FILE;
    } else if (cutUnderTls()) {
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
    if (result == CURLE_COULDNT_CONNECT && isReset(osError)) out.outcome = Outcome::Closed;
    if (result == CURLE_RECV_ERROR && !isReset(osError) && osError != 0) out.outcome = Outcome::Other;
    if (result == CURLE_RECV_ERROR && osError == 0) out.outcome = Outcome::BadAnswer;  // curl's own framing check
#ifndef VEXA_NEWS_OPENSSL
    // Schannel's verdict on a TLS stream that ended without close_notify: a cut body.
    if (result == CURLE_RECV_ERROR && osError == 0 && headDone_ && unsizedUnderTls() && curlChecksCloseNotify()) {
      out.outcome = Outcome::Closed;
      out.number = CURLE_PARTIAL_FILE;
    }
#endif
  }
  return out;
}

bool isWebAddress(const std::string& url) {
  const std::string l = lower(url.substr(0, 8));
  return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0;
}

}  // namespace

bool initFetching() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

bool isInwardAddress(const std::string& address) {
  unsigned char a[16];
  if (inet_pton(AF_INET, address.c_str(), a) == 1) {
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
           (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 100 && (a[1] & 0xc0) == 64) || a[0] >= 224;
  }
  if (inet_pton(AF_INET6, address.c_str(), a) != 1) return false;
  static const unsigned char kZero[16] = {};
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a, kMapped, 12) == 0) {
    char four[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, a + 12, four, sizeof four) == nullptr || isInwardAddress(four);
  }
  const bool unspecifiedOrLoopback = std::memcmp(a, kZero, 15) == 0 && a[15] <= 1;
  return unspecifiedOrLoopback || (a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) || a[0] == 0xff;
}

Fetched fetchPage(const std::string& url, const FetchLimits& limits, const FetchOptions& options) {
  const Clock::time_point end = Clock::now() + limits.deadline;
  std::size_t headRead = 0;
  std::string address = url;
  bool fromPublic = false;  // the first request went to a public address
  for (int hop = 0;; ++hop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return failure(Outcome::Timeout, CURLE_OPERATION_TIMEDOUT);
    std::string target;
    Transfer transfer(limits, options, &headRead, fromPublic);
    Fetched fetched = transfer.run(address, left, &target);
    if (target.empty()) {
      fetched.address = address;
      return fetched;
    }
    if (hop == 0) {
      const std::string first = transfer.primaryAddress();
      fromPublic = !first.empty() && !transfer.inward(first);
    }
    // A secure page never leads on to one anyone on the way can rewrite.
    const bool downgrade = lower(address.substr(0, 6)) == "https:" && lower(target.substr(0, 5)) == "http:";
    if (!isWebAddress(target) || downgrade) return failure(Outcome::RedirectRefused, 0);
    // Inward by its name alone (a proxy connects in our place, and only the name shows).
    const std::string host = hostOf(target);
    const bool inwardName = host == "localhost" || (host.size() > 10 && host.ends_with(".localhost")) ||
                            (isInwardAddress(host) && transfer.inward(host));
    if (fromPublic && inwardName) return failure(Outcome::RedirectRefused, 0);
    if (hop + 1 > limits.redirects) return failure(Outcome::TooManyRedirects, 0);
    address = target;
  }
}

}  // namespace vexa::news

// The news view's HTTP client: libcurl's multi interface on the Qt event loop, bounded reads.
#include "NewsHttp.h"

#include <QSocketNotifier>

#include <curl/curl.h>
#include <zlib.h>

#include "NewsLibs.h"

#include <cerrno>
#include <utility>

namespace {

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }
CURL* easyOf(void* e) { return static_cast<CURL*>(e); }

}  // namespace

// A gzip or zlib ("deflate") body inflated in steps; it knows whether the stream reached its end.
struct NewsInflater {
  NewsInflater() { ok = inflateInit2(&stream, 15 + 32) == Z_OK; }  // +32: gzip or zlib header
  ~NewsInflater() {
    if (ok) inflateEnd(&stream);
  }
  NewsInflater(const NewsInflater&) = delete;
  NewsInflater& operator=(const NewsInflater&) = delete;
  z_stream stream{};
  bool ok = false;
  bool ended = false;
};

bool NewsHttp::openLibraries() {
  // curl_global_init() is not thread-safe: it runs here, on the UI thread, before any transfer.
  static const bool ready = vexa_news::LoadNewsLibs() != nullptr && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

NewsHttp::NewsHttp(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
}

NewsHttp::~NewsHttp() {
  abort();
  const QList<int> open = watches_.keys();
  for (const int fd : open) unwatch(fd);
  if (multi_ != nullptr) curl_multi_cleanup(multiOf(multi_));
}

bool NewsHttp::ensureMulti() {
  if (multi_ != nullptr) return true;
  if (!openLibraries()) return false;
  multi_ = curl_multi_init();
  if (multi_ == nullptr) return false;
  curl_multi_setopt(multiOf(multi_), CURLMOPT_SOCKETFUNCTION, &NewsHttp::onSocket);
  curl_multi_setopt(multiOf(multi_), CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multiOf(multi_), CURLMOPT_TIMERFUNCTION, &NewsHttp::onTimer);
  curl_multi_setopt(multiOf(multi_), CURLMOPT_TIMERDATA, this);
  return true;
}

QByteArray NewsHttp::header(const QByteArray& name) const {
  QByteArray value;
  for (const auto& [field, text] : fields_) {
    if (field != name) continue;
    if (!value.isEmpty()) value += ", ";
    value += text;
  }
  return value;
}

void NewsHttp::get(const QUrl& url, qint64 bodyCap, std::chrono::milliseconds deadline) {
  abort();
  running_ = true;
  url_ = url;
  bodyCap_ = bodyCap;
  deadline_ = deadline;
  ++attempt_;
  if (!ensureMulti()) {
    // Without libcurl (or Gumbo) there is no fetching: the request fails as one that found no
    // network does, from the event loop like every other failure.
    QMetaObject::invokeMethod(
        this,
        [this, attempt = attempt_] {
          if (attempt != attempt_ || !running_) return;
          running_ = false;
          emit failed(Error::Other, static_cast<int>(CURLE_FAILED_INIT));
        },
        Qt::QueuedConnection);
    return;
  }
  // curl takes no new transfer while it is calling us; this one starts as soon as it returns.
  if (driving_ > 0)
    startPending_ = true;
  else
    start();
}

void NewsHttp::start() {
  startPending_ = false;
  stopped_ = false;
  tooLarge_ = false;
  headTooLong_ = false;
  headDone_ = false;
  unreadable_ = false;
  inflater_.reset();
  bodyRead_ = 0;
  headRead_ = 0;
  status_ = 0;
  fields_.clear();
  previousField_.clear();

  CURL* easy = curl_easy_init();
  easy_ = easy;
  curl_easy_setopt(easy, CURLOPT_URL, url_.toEncoded().constData());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are the view's to follow, one request at a time, by its own rules.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // One connection per request, never kept or shared: every failure is the answer's own.
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline_.count()));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vexa/2.0");
  // Offered by curl, inflated here (see inflater_); the cap counts what is inflated.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &NewsHttp::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &NewsHttp::onWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  if (!resolve_.isEmpty()) {
    curl_slist* list = nullptr;
    for (const QByteArray& entry : resolve_) list = curl_slist_append(list, entry.constData());
    resolveList_ = list;
    curl_easy_setopt(easy, CURLOPT_RESOLVE, list);
  }
  curl_multi_add_handle(multiOf(multi_), easy);
}

void NewsHttp::abort() {
  running_ = false;
  startPending_ = false;
  if (easy_ == nullptr) return;
  if (driving_ > 0) {
    // Inside a callback: the callback returns an error and the handle goes once curl is back.
    stopped_ = true;
    return;
  }
  dropEasy();
}

void NewsHttp::dropEasy() {
  CURL* easy = easyOf(std::exchange(easy_, nullptr));
  if (easy == nullptr) return;
  curl_multi_remove_handle(multiOf(multi_), easy);
  curl_easy_cleanup(easy);
  curl_slist_free_all(static_cast<curl_slist*>(std::exchange(resolveList_, nullptr)));
}

int NewsHttp::onSocket(void* /*easy*/, int fd, int what, void* self, void* /*socketData*/) {
  auto* http = static_cast<NewsHttp*>(self);
  if (what == CURL_POLL_REMOVE) {
    http->unwatch(fd);
    return 0;
  }
  Watch& watch = http->watches_[fd];
  auto ensure = [http, fd](QSocketNotifier*& notifier, QSocketNotifier::Type type, int events) {
    if (notifier == nullptr) {
      notifier = new QSocketNotifier(fd, type, http);
      QObject::connect(notifier, &QSocketNotifier::activated, http, [http, fd, events] { http->drive(fd, events); });
    }
  };
  const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
  const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
  if (wantRead) ensure(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN);
  if (wantWrite) ensure(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
  if (watch.read != nullptr) watch.read->setEnabled(wantRead);
  if (watch.write != nullptr) watch.write->setEnabled(wantWrite);
  return 0;
}

void NewsHttp::unwatch(int fd) {
  const Watch watch = watches_.take(fd);
  // Possibly called from a notifier's own signal: disabled now, deleted once back in the loop.
  for (QSocketNotifier* notifier : {watch.read, watch.write}) {
    if (notifier == nullptr) continue;
    notifier->setEnabled(false);
    notifier->disconnect(this);
    notifier->deleteLater();
  }
}

int NewsHttp::onTimer(void* /*multi*/, long timeoutMs, void* self) {
  auto* http = static_cast<NewsHttp*>(self);
  if (timeoutMs < 0)
    http->timer_.stop();
  else
    http->timer_.start(static_cast<int>(timeoutMs));
  return 0;
}

size_t NewsHttp::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* http = static_cast<NewsHttp*>(self);
  const size_t bytes = size * count;
  if (http->stopped_) return 0;
  http->headRead_ += static_cast<qsizetype>(bytes);
  if (http->headRead_ > kHeadCap) {
    http->headTooLong_ = true;
    return 0;
  }
  QByteArray line(data, static_cast<qsizetype>(bytes));
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.startsWith("HTTP/")) {
    // A new answer (an interim one came before): only the last one's fields count.
    http->fields_.clear();
    http->status_ = line.mid(9, 3).toInt();
    return bytes;
  }
  if (!line.isEmpty()) {
    if ((line[0] == ' ' || line[0] == '\t') && !http->fields_.isEmpty()) {
      http->fields_.last().second += ' ' + line.trimmed();  // an old-style continuation line
      return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return bytes;
    http->fields_.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    return bytes;
  }
  // The blank line: the head of an interim answer, the final one, or the end of the trailers.
  if (http->status_ < 200 || http->headDone_) return bytes;
  http->headDone_ = true;
  const QByteArray encoding = http->header("content-encoding").trimmed().toLower();
  if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
    http->inflater_ = std::make_unique<NewsInflater>();
  } else if (!encoding.isEmpty() && encoding != "identity") {
    http->unreadable_ = true;
  }
  emit http->headReceived();
  if (http->unreadable_) return 0;
  return http->stopped_ || !http->running_ || http->startPending_ ? 0 : bytes;
}

size_t NewsHttp::onWrite(char* data, size_t size, size_t count, void* self) {
  auto* http = static_cast<NewsHttp*>(self);
  const size_t bytes = size * count;
  if (http->stopped_ || !http->running_) return 0;
  return http->deliver(data, static_cast<qsizetype>(bytes)) ? bytes : 0;
}

bool NewsHttp::deliver(const char* data, qsizetype size) {
  if (!inflater_) {
    bodyRead_ += size;
    if (bodyRead_ > bodyCap_) {
      tooLarge_ = true;
      return false;
    }
    emit bodyReceived(QByteArray(data, size));
    return !stopped_ && running_;
  }
  NewsInflater& z = *inflater_;
  if (!z.ok) {
    unreadable_ = true;
    return false;
  }
  if (z.ended) return true;  // whatever follows the stream is ignored
  z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.stream.avail_in = static_cast<uInt>(size);
  char buffer[16384];
  // Until the input is used up and zlib holds nothing more back for lack of room; the output is
  // counted against the cap a buffer at a time, so a small bomb never grows past it in memory.
  do {
    z.stream.next_out = reinterpret_cast<Bytef*>(buffer);
    z.stream.avail_out = sizeof buffer;
    const int status = inflate(&z.stream, Z_NO_FLUSH);
    const auto produced = static_cast<qsizetype>(sizeof buffer - z.stream.avail_out);
    bodyRead_ += produced;
    if (bodyRead_ > bodyCap_) {
      tooLarge_ = true;
      return false;
    }
    if (produced > 0) {
      emit bodyReceived(QByteArray(buffer, produced));
      if (stopped_ || !running_) return false;
    }
    if (status == Z_STREAM_END) {
      z.ended = true;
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

void NewsHttp::drive(int fd, int events) {
  int stillRunning = 0;
  ++driving_;
  curl_multi_socket_action(multiOf(multi_), fd, events, &stillRunning);
  --driving_;
  CURLMsg* message = nullptr;
  int left = 0;
  CURLcode result = CURLE_OK;
  bool done = false;
  while ((message = curl_multi_info_read(multiOf(multi_), &left)) != nullptr) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easyOf(easy_)) {
      done = true;
      result = message->data.result;
    }
  }
  if (stopped_) {
    // Dropped by the receiver from a callback: no more signals for it.
    dropEasy();
  } else if (done) {
    long osError = 0;
    curl_easy_getinfo(easyOf(easy_), CURLINFO_OS_ERRNO, &osError);
    const bool tooLarge = tooLarge_;
    const bool headTooLong = headTooLong_;
    const bool unreadable = unreadable_;
    // A compressed body that stopped before its stream's end was cut short, however it ended.
    const bool cutShort = result == CURLE_OK && inflater_ && !inflater_->ended && inflater_->stream.total_in > 0;
    inflater_.reset();
    dropEasy();
    running_ = false;
    if (result == CURLE_OK && !cutShort) {
      emit finished();
    } else if (cutShort) {
      emit failed(Error::Closed, static_cast<int>(CURLE_PARTIAL_FILE));
    } else {
      Error error = errorFor(result);
      if (tooLarge) error = Error::TooLarge;
      if (headTooLong) error = Error::BadAnswer;
      if (unreadable) error = Error::Unreadable;
      // A reset while connecting is the server's answer, as a reset later is.
      if (result == CURLE_COULDNT_CONNECT && (osError == ECONNRESET || osError == EPIPE)) error = Error::Closed;
      if (result == CURLE_RECV_ERROR && osError != ECONNRESET && osError != EPIPE && osError != 0) error = Error::Other;
      if (result == CURLE_RECV_ERROR && osError == 0) error = Error::BadAnswer;  // curl's own framing check
      emit failed(error, static_cast<int>(result));
    }
  }
  if (startPending_ && easy_ == nullptr) start();
}

NewsHttp::Error NewsHttp::errorFor(int code) const {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Error::HostNotFound;
    case CURLE_COULDNT_CONNECT: return Error::Refused;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return Error::Closed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED: return Error::Tls;
    case CURLE_BAD_CONTENT_ENCODING: return Error::Unreadable;
    case CURLE_OPERATION_TIMEDOUT: return Error::Timeout;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return Error::BadAnswer;
    default: return Error::Other;
  }
}

#pragma once
// A one-shot HTTP(S) GET for the news view, on libcurl's multi interface driven by the Qt event
// loop (socket notifiers and a timer, no thread): closing the program mid-load costs nothing.
// curl frames, decompresses and connects (both address families, proxies from the environment,
// certificates from the system store); what is read stays bounded here.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QSocketNotifier;
struct NewsInflater;

class NewsHttp : public QObject {
  Q_OBJECT
 public:
  enum class Error {
    HostNotFound,
    Refused,
    Closed,      // reset, or closed before the answer was complete
    Tls,         // handshake or certificate failure
    BadAnswer,   // not HTTP, or a malformed or oversized head or chunk framing
    TooLarge,    // the decoded body passed the cap given to get()
    Unreadable,  // a content encoding we cannot decode, or a broken compressed stream
    Timeout,
    Other
  };
  // The status line and header fields together, interim (1xx) answers and trailers included.
  static constexpr qsizetype kHeadCap = 64 * 1024;

  // Opens libcurl and Gumbo (see NewsLibs.h) and sets curl up, once; false, then and later,
  // when either is missing. get() calls it; the view calls it first thing on the UI thread.
  static bool openLibraries();

  explicit NewsHttp(QObject* parent = nullptr);
  ~NewsHttp() override;
  NewsHttp(const NewsHttp&) = delete;
  NewsHttp& operator=(const NewsHttp&) = delete;

  // Starts fetching url (http or https), dropping any request in progress: one connection, no
  // retry, redirects not followed. At most bodyCap bytes after decompression; one more and the
  // request fails with TooLarge. The whole request ends by the deadline. Returns at once. Where
  // the libraries cannot be opened it fails with Other (CURLE_FAILED_INIT).
  void get(const QUrl& url, qint64 bodyCap, std::chrono::milliseconds deadline);
  // Drops the request in progress, if any, without another signal.
  void abort();
  bool isRunning() const { return running_; }
  // Fixed answers for the name lookup, as "host:port:address[,address...]": for the tests.
  void setResolve(const QList<QByteArray>& entries) { resolve_ = entries; }

  // Valid from headReceived() on.
  int status() const { return status_; }
  // The field's value (several of the same name joined by ", "), or empty; name in lower case.
  QByteArray header(const QByteArray& name) const;

 signals:
  // The final (non-1xx) head is in; the receiver may abort() or get() again.
  void headReceived();
  // Body bytes, decompressed; the receiver may abort().
  void bodyReceived(const QByteArray& bytes);
  void finished();
  // curlCode is the CURLcode behind the error, for the record.
  void failed(NewsHttp::Error error, int curlCode);

 private:
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
  };
  static int onSocket(void* easy, int fd, int what, void* self, void* socketData);
  static int onTimer(void* multi, long timeoutMs, void* self);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onWrite(char* data, size_t size, size_t count, void* self);

  bool ensureMulti();
  void start();
  void drive(int fd, int events);
  void dropEasy();
  void unwatch(int fd);
  Error errorFor(int code) const;
  bool deliver(const char* data, qsizetype size);

  void* multi_ = nullptr;  // made by the first get(), once the libraries are open
  void* easy_ = nullptr;
  void* resolveList_ = nullptr;
  QList<QByteArray> resolve_;
  QHash<int, Watch> watches_;
  QTimer timer_;
  quint64 attempt_ = 0;  // get() calls so far: a failure posted for an older one is dropped
  int driving_ = 0;      // inside curl: handles may not be added or removed now
  bool startPending_ = false;
  bool running_ = false;
  bool stopped_ = false;  // the receiver dropped the request from a callback
  bool tooLarge_ = false;
  bool headTooLong_ = false;
  bool headDone_ = false;
  bool unreadable_ = false;  // an encoding we cannot decode, or a broken compressed stream
  // Set up at the end of the head for a compressed body: curl 7.88 takes a compressed stream
  // that stops half-way for a whole one, so the body is inflated here, where its end shows.
  std::unique_ptr<NewsInflater> inflater_;
  QUrl url_;
  qint64 bodyCap_ = 0;
  qint64 bodyRead_ = 0;
  qsizetype headRead_ = 0;
  std::chrono::milliseconds deadline_{10000};
  int status_ = 0;
  QList<QPair<QByteArray, QByteArray>> fields_;
  QByteArray previousField_;
};

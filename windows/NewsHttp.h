#pragma once
// A one-shot HTTP/1.1 GET over a connection of our own, for the news view. Qt's sockets (and so
// its network access manager) check a pending connection by calling connect() again; when the
// server has reset it meanwhile, that call opens a new connection, again and again, out of sight
// of any signal. Here the connection is made once, every socket error ends the request at once,
// and all that is read stays bounded.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

class QHostInfo;
class QSocketNotifier;

class NewsHttp : public QObject {
  Q_OBJECT
 public:
  enum class Error {
    HostNotFound,
    Refused,
    Closed,     // reset, or closed before the answer was complete
    Tls,        // handshake or certificate failure, or no TLS available for https
    BadAnswer,  // not HTTP/1.x, or a malformed or oversized head or chunk framing
    TooLarge,   // the body passed the cap given to get()
    Other
  };
  // The status line and header fields together, interim (1xx) answers included.
  static constexpr qsizetype kHeadCap = 64 * 1024;

  explicit NewsHttp(QObject* parent = nullptr);
  ~NewsHttp() override;
  NewsHttp(const NewsHttp&) = delete;
  NewsHttp& operator=(const NewsHttp&) = delete;

  // Whether this build and machine can speak TLS, which https needs.
  static bool tlsAvailable();

  // Starts fetching url (http or https), dropping any request in progress. At most bodyCap body
  // bytes are read off the wire; one more and the request fails with TooLarge. Returns at once.
  void get(const QUrl& url, qint64 bodyCap);
  // Drops the request in progress, if any, without another signal.
  void abort();
  bool isRunning() const { return running_; }

  // Valid from headReceived() on.
  int status() const { return status_; }
  // The field's value (several of the same name joined by ", "), or empty; name in lower case.
  QByteArray header(const QByteArray& name) const;

 signals:
  // The final (non-1xx) head is in; the receiver may abort().
  void headReceived();
  // Body bytes as sent, chunked framing removed, content encoding kept; the receiver may abort().
  void bodyReceived(const QByteArray& bytes);
  void finished();
  // socketError is the QAbstractSocket::SocketError behind Other, else -1.
  void failed(NewsHttp::Error error, int socketError);

 private:
  enum class Stage { Head, ChunkSize, ChunkData, ChunkEnd, Trailer, Body, Done };

  void onLookedUp(const QHostInfo& info);
  void connectNext();
  void onConnectDone();
  void handOver(qintptr descriptor);
  void sendRequest();
  void onReadyRead();
  void onSocketError();
  // Each returns false once the request has ended (finished, failed or aborted by a receiver).
  bool consume(QByteArray& input);
  bool takeHead(QByteArray& input);
  bool takeFramingLine(const QByteArray& line);
  bool startBody();
  bool deliver(const QByteArray& bytes);
  void finish();
  void failWith(Error error, int socketError = -1);

  // Connecting: the name lookup, the addresses left to try, the connection under way.
  int lookupId_ = -1;
  QList<QHostAddress> addresses_;
  QSocketNotifier* connecting_ = nullptr;
  int lastConnectError_ = 0;
  // Reading and writing, once connected.
  QPointer<QTcpSocket> socket_;
  quint64 request_ = 0;  // counts requests, so that stale callbacks can tell
  bool running_ = false;
  bool https_ = false;
  QUrl url_;
  qint64 bodyCap_ = 0;
  qint64 bodyRead_ = 0;
  qint64 left_ = -1;  // of the declared length, or of the current chunk; -1: until the close
  qsizetype headRead_ = 0;
  QByteArray pending_;  // an incomplete head or chunk line
  Stage stage_ = Stage::Head;
  int status_ = 0;
  QList<QPair<QByteArray, QByteArray>> fields_;
};

#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 for exercising the news view against real
// sockets: it can answer normally, stay silent, or drip a body out a byte at a time.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class QTcpSocket;

struct HttpReply {
  enum class Mode { Send, Silent, Drip, Raw };

  Mode mode = Mode::Send;
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool sendContentLength = true;  // without it the body ends when the connection closes
  // Over TLS: the connection closed under the TLS layer, without its close_notify, as a cut does.
  bool cutUnderTls = false;
  int dripIntervalMs = 1000;

  static HttpReply page(const QByteArray& body, const QByteArray& contentType = "text/html; charset=utf-8");
  static HttpReply redirect(const QByteArray& location, int status = 302);
  // The bytes as the whole answer, status line included, then a close.
  static HttpReply raw(const QByteArray& bytes);
  HttpReply& header(const QByteArray& name, const QByteArray& value);
};

// A certificate for "news.test", made with the openssl command for this run, and its key.
struct TestCertificate {
  TestCertificate();
  bool ok = false;
  QString certificatePath;  // PEM, for the client to trust
  QSslConfiguration server;
  QTemporaryDir dir;
};

class TestHttpServer : public QObject {
  Q_OBJECT
 public:
  TestHttpServer();
  // Over TLS with the given certificate; url() then names https://news.test:<port>.
  explicit TestHttpServer(const TestCertificate& certificate);

  QUrl url(const QString& path) const;
  quint16 port() const { return server_->serverPort(); }
  void route(const QByteArray& path, const HttpReply& reply) { routes_.insert(path, reply); }
  // How many requests asked for path so far.
  int hits(const QByteArray& path) const { return hits_.value(path); }

 private:
  void onConnection();
  void respond(QTcpSocket* socket, const QByteArray& path);

  std::unique_ptr<QTcpServer> server_;
  bool tls_ = false;
  QHash<QByteArray, HttpReply> routes_;
  QHash<QByteArray, int> hits_;
};

// A proxy that answers CONNECT and then passes bytes both ways, to 127.0.0.1 at the port asked
// for whatever the host: an https_proxy for the tests.
class TunnelProxy : public QObject {
  Q_OBJECT
 public:
  TunnelProxy();
  QUrl url() const;
  int tunnels() const { return tunnels_; }

 private:
  QTcpServer server_;
  int tunnels_ = 0;
};

// gzip framing around qCompress's deflate stream, so tests need no zlib of their own.
QByteArray gzipped(const QByteArray& data);

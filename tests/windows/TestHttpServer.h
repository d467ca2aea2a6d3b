#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 for exercising the news view against real
// sockets: it can answer normally, stay silent, or drip a body out a byte at a time.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

struct HttpReply {
  enum class Mode { Send, Silent, Drip };

  Mode mode = Mode::Send;
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool sendContentLength = true;  // without it the body ends when the connection closes
  int dripIntervalMs = 1000;

  static HttpReply page(const QByteArray& body, const QByteArray& contentType = "text/html; charset=utf-8");
  static HttpReply redirect(const QByteArray& location, int status = 302);
  HttpReply& header(const QByteArray& name, const QByteArray& value);
};

class TestHttpServer : public QObject {
  Q_OBJECT
 public:
  TestHttpServer();

  QUrl url(const QString& path) const;
  void route(const QByteArray& path, const HttpReply& reply) { routes_.insert(path, reply); }
  // How many requests asked for path so far.
  int hits(const QByteArray& path) const { return hits_.value(path); }

 private:
  void onConnection();
  void respond(QTcpSocket* socket, const QByteArray& path);

  QTcpServer server_;
  QHash<QByteArray, HttpReply> routes_;
  QHash<QByteArray, int> hits_;
};

// gzip framing around qCompress's deflate stream, so tests need no zlib of their own.
QByteArray gzipped(const QByteArray& data);

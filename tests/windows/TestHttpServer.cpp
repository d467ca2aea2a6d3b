// A scriptable HTTP server on loopback for the news view tests.
#include "TestHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <memory>

HttpReply HttpReply::page(const QByteArray& body, const QByteArray& contentType) {
  HttpReply r;
  r.body = body;
  r.headers.append({"Content-Type", contentType});
  return r;
}

HttpReply HttpReply::redirect(const QByteArray& location, int status) {
  HttpReply r;
  r.status = status;
  r.headers.append({"Location", location});
  return r;
}

HttpReply& HttpReply::header(const QByteArray& name, const QByteArray& value) {
  headers.append({name, value});
  return *this;
}

TestHttpServer::TestHttpServer() {
  connect(&server_, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
  if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("test server cannot listen");
}

QUrl TestHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void TestHttpServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
      if (request->endsWith("\r\n\r\n")) return;  // one request per connection
      *request += socket->readAll();
      if (!request->contains("\r\n\r\n")) return;
      request->truncate(request->indexOf("\r\n\r\n") + 4);
      const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
      respond(socket, line.value(1));
    });
  }
}

void TestHttpServer::respond(QTcpSocket* socket, const QByteArray& path) {
  ++hits_[path];
  const bool known = routes_.contains(path);
  const HttpReply reply = known ? routes_.value(path) : HttpReply::page("no such page", "text/plain");
  const int status = known ? reply.status : 404;
  if (reply.mode == HttpReply::Mode::Silent) return;

  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Test\r\nConnection: close\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (reply.sendContentLength) head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  head += "\r\n";
  socket->write(head);

  if (reply.mode == HttpReply::Mode::Send) {
    socket->write(reply.body);
    socket->disconnectFromHost();  // after the pending bytes are written
    return;
  }
  auto* drip = new QTimer(socket);
  auto sent = std::make_shared<qsizetype>(0);
  connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = reply.body] {
    if (*sent >= body.size()) {
      drip->stop();
      socket->disconnectFromHost();
      return;
    }
    socket->write(body.mid((*sent)++, 1));
  });
  drip->start(reply.dripIntervalMs);
}

namespace {

quint32 crc32(const QByteArray& data) {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  quint32 crc = 0xFFFFFFFFu;
  for (const char ch : data) crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void appendLe32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFFu);
}

}  // namespace

QByteArray gzipped(const QByteArray& data) {
  // qCompress = 4-byte length, then a zlib stream: 2-byte header, raw deflate, 4-byte Adler-32.
  const QByteArray z = qCompress(data, 9);
  QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
  out += z.mid(6, z.size() - 6 - 4);
  appendLe32(out, crc32(data));
  appendLe32(out, static_cast<quint32>(data.size()));
  return out;
}

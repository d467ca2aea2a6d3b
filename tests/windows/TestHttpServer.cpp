// A scriptable HTTP server on loopback for the news view tests.
#include "TestHttpServer.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <array>
#include <memory>

// Scripts HTTP answers for tests and serves them from loopback sockets. The HttpReply builders
// describe an answer; TestHttpServer collects one request head per connection, counts its path and
// hands it to respond(), which looks the path up and sends the reply in its mode. TestCertificate
// supplies the TLS identity for the encrypted variant, and must be built before that server.
// TunnelProxy carries CONNECT clients to a loopback port, and gzipped() wraps data as a gzip
// member. Sockets own the helpers made for them, so a closing connection also ends its timer or
// upstream socket.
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

HttpReply HttpReply::raw(const QByteArray& bytes) {
  HttpReply r;
  r.mode = Mode::Raw;
  r.body = bytes;
  return r;
}

// Appends rather than replaces, so a repeated name goes out as two header lines, in the order
// added. Returning the same object lets calls be chained onto page() or redirect().
HttpReply& HttpReply::header(const QByteArray& name, const QByteArray& value) {
  headers.append({name, value});
  return *this;
}

TestCertificate::TestCertificate() {
#ifdef VEXA_TEST_CERTIFICATE_DIR
  // Made by the build machine's openssl when the tests were configured (a cross build's tests
  // run where there is none).
  certificatePath = QStringLiteral(VEXA_TEST_CERTIFICATE_DIR "/cert.pem");
  const QString keyPath = QStringLiteral(VEXA_TEST_CERTIFICATE_DIR "/key.pem");
#else
  if (!dir.isValid()) return;
  certificatePath = dir.filePath(QStringLiteral("cert.pem"));
  const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                            "-nodes", "-keyout", keyPath, "-out", certificatePath, "-days", "2",
                                            "-subj", "/CN=news.test", "-addext", "subjectAltName=DNS:news.test"});
  // waitForFinished() also returns false when the program cannot be started, so a machine without
  // openssl leaves ok false.
  if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return;
#endif
  QFile cert(certificatePath);
  QFile key(keyPath);
  if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return;
  server = QSslConfiguration::defaultConfiguration();
  server.setLocalCertificate(QSslCertificate(cert.readAll()));
  server.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
  // Unparsable PEM gives a null certificate or key rather than an error, so both are checked
  // before ok is set.
  ok = !server.localCertificate().isNull() && !server.privateKey().isNull();
}

TestHttpServer::TestHttpServer() : server_(std::make_unique<QTcpServer>()) {
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::onConnection);
  // Port 0 lets the system pick a free port, so servers running side by side do not collide; url()
  // and port() read back the number chosen.
  if (!server_->listen(QHostAddress::LocalHost, 0)) qFatal("test server cannot listen");
}

TestHttpServer::TestHttpServer(const TestCertificate& certificate) : tls_(true) {
  auto server = std::make_unique<QSslServer>();
  server->setSslConfiguration(certificate.server);
  server_ = std::move(server);
  // A QSslServer's connections are pending once their handshake is done.
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::onConnection);
  if (!server_->listen(QHostAddress::LocalHost, 0)) qFatal("test server cannot listen");
}

QUrl TestHttpServer::url(const QString& path) const {
  // The host has to be the name in the certificate, or the client's host name check fails.
  if (tls_) return QUrl(QStringLiteral("https://news.test:%1%2").arg(server_->serverPort()).arg(path));
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->serverPort()).arg(path));
}

void TestHttpServer::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
      // Once a request has been answered, the buffer ends exactly at its blank line, so later
      // bytes on this connection are ignored.
      if (request->endsWith("\r\n\r\n")) return;  // one request per connection
      *request += socket->readAll();
      if (!request->contains("\r\n\r\n")) return;
      // Dropping whatever followed the head makes the endsWith() test above hold from now on.
      request->truncate(request->indexOf("\r\n\r\n") + 4);
      const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
      // "GET /a HTTP/1.1" splits into three parts and part 1 is "/a"; value() yields an empty path
      // when the line has no second part.
      respond(socket, line.value(1));
    });
  }
}

void TestHttpServer::respond(QTcpSocket* socket, const QByteArray& path) {
  // Counted before the mode is looked at, so silent replies and unknown paths count as hits too.
  ++hits_[path];
  const bool known = routes_.contains(path);
  const HttpReply reply = known ? routes_.value(path) : HttpReply::page("no such page", "text/plain");
  const int status = known ? reply.status : 404;
  // The socket stays open with nothing written, so the client waits until it gives up.
  if (reply.mode == HttpReply::Mode::Silent) return;
  if (reply.mode == HttpReply::Mode::Raw) {
    socket->write(reply.body);
    socket->disconnectFromHost();
    return;
  }

  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Test\r\nConnection: close\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  // In Drip mode this announces the full size at once, while the body follows byte by byte.
  if (reply.sendContentLength) head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  head += "\r\n";
  socket->write(head);

  if (reply.mode == HttpReply::Mode::Send && reply.cutUnderTls) {
    // Once every byte is on the wire, the connection is shut under the TLS layer: Qt's own close
    // would send close_notify first.
    auto* tls = qobject_cast<QSslSocket*>(socket);
    // Runs after each encrypted write and returns until both the plain and the encrypted buffers
    // are empty; acting sooner would lose part of the body.
    auto cut = [socket, tls] {
      if (socket->bytesToWrite() > 0 || (tls != nullptr && tls->encryptedBytesToWrite() > 0)) return;
#ifdef _WIN32
      ::shutdown(static_cast<SOCKET>(socket->socketDescriptor()), SD_BOTH);
#else
      ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_RDWR);
#endif
      socket->abort();
    };
    if (tls != nullptr) connect(tls, &QSslSocket::encryptedBytesWritten, socket, cut);
    socket->write(reply.body);
    return;
  }
  if (reply.mode == HttpReply::Mode::Send) {
    socket->write(reply.body);
    socket->disconnectFromHost();  // after the pending bytes are written
    return;
  }
  // As a child of the socket, the timer goes with it when the client hangs up early.
  auto* drip = new QTimer(socket);
  auto sent = std::make_shared<qsizetype>(0);
  connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = reply.body] {
    // The close comes one tick after the last byte: 3 bytes at 1000 ms leave at 1, 2 and 3 s, and
    // the connection closes at 4 s.
    if (*sent >= body.size()) {
      drip->stop();
      socket->disconnectFromHost();
      return;
    }
    socket->write(body.mid((*sent)++, 1));
  });
  drip->start(reply.dripIntervalMs);
}

TunnelProxy::TunnelProxy() {
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* client = server_.nextPendingConnection()) {
      auto* upstream = new QTcpSocket(client);
      auto request = std::make_shared<QByteArray>();
      connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, request] {
        // The upstream state tells the phases apart: unconnected means the CONNECT head is still
        // being gathered, anything else means tunnel bytes to pass on.
        if (upstream->state() != QAbstractSocket::UnconnectedState) {
          upstream->write(client->readAll());
          return;
        }
        *request += client->readAll();
        if (!request->contains("\r\n\r\n")) return;
        const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
        if (line.value(0) != "CONNECT") {
          client->write("HTTP/1.1 405 Not Allowed\r\nContent-Length: 0\r\n\r\n");
          client->disconnectFromHost();
          return;
        }
        ++tunnels_;
        // From "news.test:4433" only 4433 is used; the host is dropped, which is how a made-up
        // name reaches a loopback server.
        const quint16 port = line.value(1).split(':').last().toUShort();
        // The client hears 200 only once the upstream is connected, so it does not start its TLS
        // handshake too early.
        connect(upstream, &QTcpSocket::connected, client,
                [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, port);
      });
    }
  });
  if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("test proxy cannot listen");
}

QUrl TunnelProxy::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

namespace {

quint32 crc32(const QByteArray& data) {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      // One shift per bit of the index: 128 takes seven plain shifts to become 1, and the eighth
      // gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  quint32 crc = 0xFFFFFFFFu;
  for (const char ch : data) crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFFu] ^ (crc >> 8);
  // The final inversion cancels the initial value for empty input, whose checksum is therefore 0.
  return crc ^ 0xFFFFFFFFu;
}

void appendLe32(QByteArray& out, quint32 v) {
  // Lowest byte first, as gzip's trailer requires: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFFu);
}

}  // namespace

QByteArray gzipped(const QByteArray& data) {
  // qCompress = 4-byte length, then a zlib stream: 2-byte header, raw deflate, 4-byte Adler-32.
  const QByteArray z = qCompress(data, 9);
  // The length is given explicitly because the header contains zero bytes, at which a plain C
  // string would end.
  QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
  // Skips 4 + 2 bytes in front and 4 behind: of 30 bytes, the 20 from offset 6 are kept.
  out += z.mid(6, z.size() - 6 - 4);
  appendLe32(out, crc32(data));
  // The trailer holds the uncompressed size, after the checksum of the uncompressed data.
  appendLe32(out, static_cast<quint32>(data.size()));
  return out;
}

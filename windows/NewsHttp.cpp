// The news view's HTTP/1.1 client: one connection, one GET, no retries, bounded reads.
#include "NewsHttp.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// What one readyRead takes at a time, and what the socket may buffer beyond that: the kernel's
// buffers then apply back pressure instead of our memory.
constexpr qint64 kReadStep = 16 * 1024;
constexpr qint64 kSocketBuffer = 64 * 1024;
// A chunk-size line is a few hex digits; extensions are allowed but never need this much.
constexpr qsizetype kChunkLineCap = 1024;

// Splits one line (without its LF, and CR) off the front of buffer, if it holds a whole one.
bool takeLine(QByteArray& buffer, QByteArray& line) {
  const qsizetype end = buffer.indexOf('\n');
  if (end < 0) return false;
  line = buffer.left(end);
  if (line.endsWith('\r')) line.chop(1);
  buffer.remove(0, end + 1);
  return true;
}

bool parseDecimal(const QByteArray& text, qint64& value) {
  if (text.isEmpty() || text.size() > 18) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  value = text.toLongLong();
  return true;
}

}  // namespace

NewsHttp::NewsHttp(QObject* parent) : QObject(parent) {}

NewsHttp::~NewsHttp() { abort(); }

bool NewsHttp::tlsAvailable() {
#if QT_CONFIG(ssl)
  return QSslSocket::supportsSsl();
#else
  return false;
#endif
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

void NewsHttp::get(const QUrl& url, qint64 bodyCap) {
  abort();
  url_ = url;
  bodyCap_ = bodyCap;
  bodyRead_ = 0;
  left_ = -1;
  headRead_ = 0;
  pending_.clear();
  stage_ = Stage::Head;
  status_ = 0;
  fields_.clear();

  const bool https = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
  QTcpSocket* socket = nullptr;
#if QT_CONFIG(ssl)
  if (https && tlsAvailable()) socket = new QSslSocket(this);
#endif
  if (socket == nullptr) socket = new QTcpSocket(this);
  socket_ = socket;
  socket->setReadBufferSize(kSocketBuffer);
  connect(socket, &QAbstractSocket::connected, this, &NewsHttp::onConnected);
  connect(socket, &QIODevice::readyRead, this, &NewsHttp::onReadyRead);
  connect(socket, &QAbstractSocket::errorOccurred, this, &NewsHttp::onSocketError);

  // Started from the event loop: a refused loopback connection can fail inside connectToHost(),
  // and callers must be able to connect to failed() after get() returns.
  QTimer::singleShot(0, socket, [this, socket, https] {
    const quint16 port = static_cast<quint16>(url_.port(https ? 443 : 80));
    if (!https) {
      socket->connectToHost(url_.host(), port);
      return;
    }
#if QT_CONFIG(ssl)
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
      tls->connectToHostEncrypted(url_.host(), port);
      return;
    }
#endif
    failWith(Error::Tls);
  });
}

void NewsHttp::abort() {
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  if (socket == nullptr) return;
  // Disconnected first: abort() can report the closing on the spot.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void NewsHttp::onConnected() {
  QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';  // an IPv6 literal
  if (url_.port() != -1) host += ':' + QByteArray::number(url_.port());
  QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url_.hasQuery()) target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
  // We inflate gzip and deflate ourselves, in steps against the cap. One request per
  // connection keeps the framing simple: the answer ends by its length, its chunks, or the close.
  socket_->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                 "\r\nUser-Agent: Vexa/2.0\r\nAccept: text/html, text/plain;q=0.8\r\n"
                 "Accept-Encoding: gzip, deflate\r\nConnection: close\r\n\r\n");
}

void NewsHttp::onReadyRead() {
  QTcpSocket* socket = socket_;
  while (socket_ == socket && socket != nullptr && socket->bytesAvailable() > 0) {
    QByteArray input = socket->read(std::min(socket->bytesAvailable(), kReadStep));
    if (!consume(input)) return;
  }
}

void NewsHttp::onSocketError() {
  QTcpSocket* socket = socket_;
  if (socket == nullptr) return;
  const QAbstractSocket::SocketError error = socket->error();
  // What arrived before a close still counts: it may be a whole answer.
  onReadyRead();
  if (socket_ != socket) return;
  switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
      if (stage_ == Stage::Body && left_ < 0)
        finish();  // a body without length or chunks ends with the connection
      else
        failWith(Error::Closed);
      return;
    case QAbstractSocket::HostNotFoundError: failWith(Error::HostNotFound); return;
    case QAbstractSocket::ConnectionRefusedError: failWith(Error::Refused); return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: failWith(Error::Tls); return;
    default: failWith(Error::Other, static_cast<int>(error)); return;
  }
}

bool NewsHttp::consume(QByteArray& input) {
  QByteArray line;
  while (!input.isEmpty() && stage_ != Stage::Done) {
    switch (stage_) {
      case Stage::Head:
        if (!takeHead(input)) return false;
        break;
      case Stage::Body: {
        const QByteArray bytes = left_ < 0 ? input : input.left(left_);
        input.remove(0, bytes.size());
        if (left_ >= 0) left_ -= bytes.size();
        if (!deliver(bytes)) return false;
        if (left_ == 0) {
          finish();
          return false;
        }
        break;
      }
      case Stage::ChunkData: {
        const QByteArray bytes = input.left(left_);
        input.remove(0, bytes.size());
        left_ -= bytes.size();
        if (!deliver(bytes)) return false;
        if (left_ == 0) stage_ = Stage::ChunkEnd;
        break;
      }
      case Stage::ChunkSize:
      case Stage::ChunkEnd:
      case Stage::Trailer: {
        pending_ += input;
        input.clear();
        if (!takeLine(pending_, line)) {
          const qsizetype cap = stage_ == Stage::Trailer ? kHeadCap : kChunkLineCap;
          if (pending_.size() <= cap) return true;  // the rest of the line is still to come
          failWith(Error::BadAnswer);
          return false;
        }
        input = std::exchange(pending_, {});  // what follows the line goes round again
        if (!takeFramingLine(line)) return false;
        break;
      }
      case Stage::Done: break;
    }
  }
  return stage_ != Stage::Done && socket_ != nullptr;
}

bool NewsHttp::takeFramingLine(const QByteArray& line) {
  switch (stage_) {
    case Stage::ChunkSize: {
      bool ok = false;
      const QByteArray digits = line.left(line.indexOf(';')).trimmed();
      left_ = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
      if (!ok || left_ < 0) break;
      stage_ = left_ == 0 ? Stage::Trailer : Stage::ChunkData;
      return true;
    }
    case Stage::ChunkEnd:
      if (!line.isEmpty()) break;
      stage_ = Stage::ChunkSize;
      return true;
    default:
      // Trailer fields are read past; they count against the head's bound.
      headRead_ += line.size() + 2;
      if (headRead_ > kHeadCap) break;
      if (!line.isEmpty()) return true;
      finish();
      return false;
  }
  failWith(Error::BadAnswer);
  return false;
}

bool NewsHttp::takeHead(QByteArray& input) {
  pending_ += input;
  input.clear();
  qsizetype end = pending_.indexOf("\r\n\r\n");
  qsizetype blank = 4;
  if (const qsizetype bare = pending_.indexOf("\n\n"); bare >= 0 && (end < 0 || bare < end)) {
    end = bare;
    blank = 2;
  }
  if (end < 0) {
    if (headRead_ + pending_.size() > kHeadCap) failWith(Error::BadAnswer);
    return socket_ != nullptr;
  }
  headRead_ += end + blank;
  if (headRead_ > kHeadCap) {
    failWith(Error::BadAnswer);
    return false;
  }
  input = pending_.mid(end + blank);
  const QList<QByteArray> lines = pending_.left(end).split('\n');
  pending_.clear();

  // "HTTP/1.x 200 Reason"; anything else is not an answer we can frame.
  const QByteArray statusLine = lines.first().trimmed();
  const QByteArray code = statusLine.mid(9, 3);
  qint64 status = 0;
  if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ' ||
      !parseDecimal(code, status) || (statusLine.size() > 12 && statusLine[12] != ' ')) {
    failWith(Error::BadAnswer);
    return false;
  }
  fields_.clear();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray fieldLine = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
    if (fieldLine.isEmpty()) continue;
    if ((fieldLine[0] == ' ' || fieldLine[0] == '\t') && !fields_.isEmpty()) {
      fields_.last().second += ' ' + fieldLine.trimmed();  // an old-style continuation line
      continue;
    }
    const qsizetype colon = fieldLine.indexOf(':');
    if (colon <= 0) {
      failWith(Error::BadAnswer);
      return false;
    }
    fields_.append({fieldLine.left(colon).trimmed().toLower(), fieldLine.mid(colon + 1).trimmed()});
  }
  status_ = static_cast<int>(status);
  // Interim answers (100 Continue, 103 Early Hints) are read past; the final one follows.
  if (status_ < 200) return true;
  return startBody();
}

bool NewsHttp::startBody() {
  const QByteArray coding = header("transfer-encoding").toLower();
  const QList<QByteArray> lengths = header("content-length").split(',');
  qint64 length = -1;
  if (!coding.isEmpty()) {
    // Chunked when it is the last coding; any other ends with the close.
    stage_ = coding.trimmed().endsWith("chunked") ? Stage::ChunkSize : Stage::Body;
  } else if (!lengths.first().isEmpty()) {
    for (const QByteArray& text : lengths) {
      qint64 value = 0;
      if (!parseDecimal(text.trimmed(), value) || (length >= 0 && value != length)) {
        failWith(Error::BadAnswer);
        return false;
      }
      length = value;
    }
    stage_ = Stage::Body;
  } else {
    stage_ = Stage::Body;
  }
  if (status_ == 204 || status_ == 304) length = 0;  // never a body
  left_ = stage_ == Stage::Body ? length : -1;

  const QTcpSocket* socket = socket_;
  emit headReceived();
  if (socket_ != socket || socket == nullptr) return false;
  if (left_ == 0) {
    finish();
    return false;
  }
  return true;
}

bool NewsHttp::deliver(const QByteArray& bytes) {
  if (bytes.isEmpty()) return true;
  bodyRead_ += bytes.size();
  if (bodyRead_ > bodyCap_) {
    failWith(Error::TooLarge);
    return false;
  }
  const QTcpSocket* socket = socket_;
  emit bodyReceived(bytes);
  return socket_ == socket && socket != nullptr;
}

void NewsHttp::finish() {
  stage_ = Stage::Done;
  abort();
  emit finished();
}

void NewsHttp::failWith(Error error, int socketError) {
  stage_ = Stage::Done;
  abort();
  emit failed(error, socketError);
}

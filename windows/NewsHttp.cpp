// The news view's HTTP/1.1 client: one connection, one GET, no retries, bounded reads.
#include "NewsHttp.h"

#include <QHostInfo>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Errors after which the next address of the name is worth a try: this one was never reached.
bool unreachable(int error) {
  return error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH || error == EADDRNOTAVAIL ||
         error == EAFNOSUPPORT;
}

NewsHttp::Error errorFor(int error) {
  switch (error) {
    case ECONNREFUSED: return NewsHttp::Error::Refused;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return NewsHttp::Error::Closed;
    default: return NewsHttp::Error::Other;
  }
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
  running_ = true;
  url_ = url;
  https_ = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
  bodyCap_ = bodyCap;
  bodyRead_ = 0;
  left_ = -1;
  headRead_ = 0;
  pending_.clear();
  stage_ = Stage::Head;
  status_ = 0;
  fields_.clear();
  lastConnectError_ = 0;

  if (https_ && !tlsAvailable()) {
    // Reported from the event loop, like every other outcome of get().
    QTimer::singleShot(0, this, [this, request = request_] {
      if (request == request_) failWith(Error::Tls);
    });
    return;
  }
  // Asynchronous even for an address literal, whose answer comes from the event loop.
  lookupId_ = QHostInfo::lookupHost(url.host(), this, [this, request = request_](const QHostInfo& info) {
    if (request == request_) onLookedUp(info);
  });
}

void NewsHttp::abort() {
  ++request_;
  running_ = false;
  if (lookupId_ != -1) QHostInfo::abortHostLookup(std::exchange(lookupId_, -1));
  addresses_.clear();
  if (connecting_ != nullptr) {
    const auto descriptor = static_cast<int>(connecting_->socket());
    delete std::exchange(connecting_, nullptr);
    ::close(descriptor);
  }
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  if (socket == nullptr) return;
  // Disconnected first: abort() can report the closing on the spot.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void NewsHttp::onLookedUp(const QHostInfo& info) {
  lookupId_ = -1;
  addresses_ = info.addresses();
  if (info.error() != QHostInfo::NoError || addresses_.isEmpty()) {
    failWith(Error::HostNotFound);
    return;
  }
  connectNext();
}

// Each address once, in the resolver's order (IPv6 before IPv4 for "localhost"); the next one
// only when this one cannot be reached at all. A connection reset is the server's answer.
void NewsHttp::connectNext() {
  while (!addresses_.isEmpty()) {
    const QHostAddress address = addresses_.takeFirst();
    sockaddr_storage storage{};
    socklen_t length = 0;
    const auto port = static_cast<quint16>(url_.port(https_ ? 443 : 80));
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
      auto* in = reinterpret_cast<sockaddr_in*>(&storage);
      in->sin_family = AF_INET;
      in->sin_port = htons(port);
      in->sin_addr.s_addr = htonl(address.toIPv4Address());
      length = sizeof *in;
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port);
      const Q_IPV6ADDR bytes = address.toIPv6Address();
      std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
      length = sizeof *in6;
    }
    const int descriptor = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
      lastConnectError_ = errno;
      continue;
    }
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
      handOver(descriptor);
      return;
    }
    if (errno == EINPROGRESS) {
      connecting_ = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
      connect(connecting_, &QSocketNotifier::activated, this, &NewsHttp::onConnectDone);
      return;
    }
    lastConnectError_ = errno;
    ::close(descriptor);
    if (!unreachable(lastConnectError_)) break;
  }
  failWith(errorFor(lastConnectError_), static_cast<int>(QAbstractSocket::NetworkError));
}

void NewsHttp::onConnectDone() {
  const auto descriptor = static_cast<int>(connecting_->socket());
  delete std::exchange(connecting_, nullptr);
  // Asked once: connect() is never called again on this socket (see the top of the header).
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error == 0) {
    handOver(descriptor);
    return;
  }
  ::close(descriptor);
  lastConnectError_ = error;
  if (unreachable(error))
    connectNext();
  else
    failWith(errorFor(error), static_cast<int>(QAbstractSocket::NetworkError));
}

void NewsHttp::handOver(qintptr descriptor) {
  QTcpSocket* socket = nullptr;
#if QT_CONFIG(ssl)
  auto* tls = https_ ? new QSslSocket(this) : nullptr;
  socket = tls;
#endif
  if (socket == nullptr) socket = new QTcpSocket(this);
  socket_ = socket;
  socket->setReadBufferSize(kSocketBuffer);
  connect(socket, &QIODevice::readyRead, this, &NewsHttp::onReadyRead);
  connect(socket, &QAbstractSocket::errorOccurred, this, &NewsHttp::onSocketError);
  if (!socket->setSocketDescriptor(descriptor)) {
    ::close(static_cast<int>(descriptor));
    failWith(Error::Other, static_cast<int>(socket->error()));
    return;
  }
#if QT_CONFIG(ssl)
  if (tls != nullptr) {
    tls->setPeerVerifyName(url_.host());
    connect(tls, &QSslSocket::encrypted, this, &NewsHttp::sendRequest);
    tls->startClientEncryption();
    return;
  }
#endif
  sendRequest();
}

void NewsHttp::sendRequest() {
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
      const QByteArray digits = line.split(';').first().trimmed();  // extensions are ignored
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

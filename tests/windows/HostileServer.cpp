// The thread-based loopback server for hostile answers.
#include "HostileServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <zlib.h>

#include <QtGlobal>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

#ifdef _WIN32
// Winsock's spellings of the same calls; its socket handles fit in an int.
using socklen_t = int;
// sendAll() passes this flag on both platforms; zero adds nothing to the call here.
constexpr int MSG_NOSIGNAL = 0;  // no SIGPIPE on Windows
constexpr int SHUT_WR = SD_SEND;
int poll(pollfd* fds, unsigned long count, int timeoutMs) { return WSAPoll(fds, count, timeoutMs); }
int closeSocket(int fd) { return ::closesocket(static_cast<SOCKET>(fd)); }
// One parameter where the Linux call takes four. INVALID_SOCKET becomes -1, so serve() can tell
// failure by a negative number on either platform.
int accept4(int listener) {
  const SOCKET fd = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  return fd == INVALID_SOCKET ? -1 : static_cast<int>(fd);
}
void pause100ms() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
void setSendTimeout(int fd, int seconds) {
  // Winsock takes this option as a DWORD of milliseconds, not as a timeval: 20 seconds go in as
  // 20000.
  const DWORD ms = static_cast<DWORD>(seconds) * 1000;
  ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
// Winsock refuses socket calls until WSAStartup has run in the process, so it comes before the
// first socket here.
int openListener() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
  return fd == INVALID_SOCKET ? -1 : static_cast<int>(fd);
}
#else
int closeSocket(int fd) { return ::close(fd); }
// Close-on-exec keeps the connection out of programs the test starts meanwhile. A child holding a
// copy would keep the connection open after closeSocket().
int accept4(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
void pause100ms() { ::usleep(100 * 1000); }
void setSendTimeout(int fd, int seconds) {
  const timeval sendTimeout{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
}
int openListener() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
#endif

// setsockopt with the option's value, whichever pointer type the platform takes.
template <typename T>
void setOption(int fd, int level, int name, const T& value) {
  ::setsockopt(fd, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// kFloodBytes is exactly 3200 of these, so the loops that step by kChunk send neither more nor
// less than a declared length of kFloodBytes.
constexpr std::size_t kChunk = 64 * 1024;

// Mostly one letter with a random one now and then: deflate gets it to about a twenty-fifth,
// just below the ratio (40 to 1) at which Qt suspects a decompression bomb, so only a cap on the
// inflated size stops it, and whatever inflates a whole read buffer at once shows in memory.
void fillText(std::vector<char>& buffer, std::minstd_rand& random) {
  // The array also holds the terminating zero, so the index is taken modulo 4, not modulo its
  // size.
  static constexpr char kLetters[] = "acgt";
  // About 1024 of the 65536 bytes in a chunk are drawn from the four letters.
  for (char& c : buffer) c = (random() % 64 == 0) ? kLetters[random() % 4] : 'x';
}

}  // namespace

// Binds to loopback with port 0, so the kernel picks a free port and servers can run side by side.
// The port is known and listening has begun before the constructor returns, so a client may use
// url() immediately: its connection waits in the backlog until serve() accepts it.
HostileServer::HostileServer(Answer answer) : answer_(answer) {
  listener_ = openListener();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The order matters and the first failure ends the chain. getsockname comes last because it
  // overwrites address with the port that bind chose.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    qFatal("hostile server cannot listen");
  port_ = ntohs(address.sin_port);
  // Started last, since serve() uses listener_ from its first turn.
  thread_ = std::thread([this] { serve(); });
}

HostileServer::~HostileServer() {
  // The flag must be set before the join, or serve() would loop forever. An idle thread notices
  // within its 50 ms poll; one blocked in a send notices only when that send returns, at worst
  // after the send timeout. The listener is closed after the join, so the thread never polls a
  // closed descriptor.
  stop_ = true;
  thread_.join();
  closeSocket(listener_);
}

// The path has no effect on the answer: answer() reads the request but only looks for its end.
QUrl HostileServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/form2/news.htm").arg(port_)); }

// Connections are served one after another on this thread; further clients wait in the backlog
// while answer() runs.
void HostileServer::serve() {
  while (!stop_) {
    pollfd waiting{};
    waiting.fd = listener_;
    waiting.events = POLLIN;
    // The short wait bounds how long stop_ can go unread. A timeout and an error both lead back to
    // the loop's test.
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int fd = accept4(listener_);
    if (fd < 0) continue;
    // Counted before the answer, so connections that are reset unread count too.
    ++connections_;
    answer(fd);
  }
}

// Returns true only when every byte was accepted, looping over partial sends. A size of zero is a
// success without a send, which the gzip flood relies on when deflate has no output yet. A stop
// with bytes left returns false, which ends the callers' loops.
bool HostileServer::sendAll(int fd, const char* data, std::size_t size, bool countAsBody) {
  while (size > 0 && !stop_) {
    const ssize_t n = ::send(fd, data, static_cast<int>(size), MSG_NOSIGNAL);
    if (n <= 0) return false;  // the client went away, or stopped reading for the send timeout
    // Added piece by piece, so what was accepted before a failure still counts.
    if (countAsBody) sent_ += n;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return size == 0;
}

void HostileServer::answer(int fd) {
  // A small send buffer keeps what sits in this side's kernel close to nothing, so the count
  // of accepted bytes is what the client's side took in. The timeout ends a stalled client.
  const int sendBuffer = 64 * 1024;
  setOption(fd, SOL_SOCKET, SO_SNDBUF, sendBuffer);
  setSendTimeout(fd, 20);

  // Lingering switched on with a time of zero makes close send a reset instead of an orderly end.
  // It has to be set before the close.
  const linger reset{1, 0};
  if (answer_ == Answer::ResetOnArrival) {
    setOption(fd, SOL_SOCKET, SO_LINGER, reset);
    closeSocket(fd);
    return;
  }

  // The request head, up to its blank line (or whatever arrives within a second).
  std::string request;
  char buffer[4096];
  // The whole text is searched each time, because the blank line may be split between two reads.
  // The poll's second starts afresh with each wait.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd readable{};
    readable.fd = fd;
    readable.events = POLLIN;
    if (poll(&readable, 1, 1000) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }

  // Left without its blank line: each case adds its own last headers and then ends the head.
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n";
  switch (answer_) {
    // ResetOnArrival has returned above, so only ResetAfterRequest gets here.
    case Answer::ResetOnArrival:
    case Answer::ResetAfterRequest: {
      setOption(fd, SOL_SOCKET, SO_LINGER, reset);
      closeSocket(fd);
      return;
    }
    case Answer::ResetMidBody: {
      head += "\r\n";
      const std::string half = "<p>half a page</p>";
      if (sendAll(fd, head.data(), head.size(), false)) sendAll(fd, half.data(), half.size(), true);
      pause100ms();  // so that the part arrives before the reset
      setOption(fd, SOL_SOCKET, SO_LINGER, reset);
      closeSocket(fd);
      // Returns instead of breaking, since the shutdown and close after the switch must not touch
      // a descriptor already closed.
      return;
    }
    case Answer::TruncatedGzip: {
      head += "Content-Encoding: gzip\r\n\r\n";
      if (!sendAll(fd, head.data(), head.size(), false)) break;
      // Grown to at least 20000 bytes with varying but repeatable numbers, so the compressed
      // stream stays long enough to be cut: at 18 bytes, 18 * 7919 % 100003 adds 42539.
      std::string page = "<p>half a page</p>";
      while (page.size() < 20000) page += "<p>" + std::to_string(page.size() * 7919 % 100003) + "</p>";
      // The bound plus room for the gzip header and trailer lets one deflate call with Z_FINISH
      // write the whole stream.
      std::vector<char> out(compressBound(static_cast<uLong>(page.size())) + 64);
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
      z.next_in = reinterpret_cast<Bytef*>(page.data());
      z.avail_in = static_cast<uInt>(page.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      const std::size_t whole = out.size() - z.avail_out;
      deflateEnd(&z);
      // Half the stream lacks its final part and the gzip trailer, the only signs of a cut when
      // the connection closes normally.
      sendAll(fd, out.data(), whole / 2, true);
      break;
    }
    case Answer::GzipThenFlood: {
      head += "Content-Encoding: gzip\r\n\r\n";
      if (!sendAll(fd, head.data(), head.size(), false)) break;
      std::string page = "<p>whole page</p>";
      std::vector<char> out(compressBound(static_cast<uLong>(page.size())) + 64);
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
      z.next_in = reinterpret_cast<Bytef*>(page.data());
      z.avail_in = static_cast<uInt>(page.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      deflateEnd(&z);
      // Only the bytes deflate wrote go out. They form a complete stream with its trailer, so the
      // letters that follow lie outside it.
      if (!sendAll(fd, out.data(), out.size() - z.avail_out, true)) break;
      const std::vector<char> chunk(kChunk, 'x');
      for (std::int64_t left = kFloodBytes; left > 0; left -= static_cast<std::int64_t>(kChunk))
        if (!sendAll(fd, chunk.data(), kChunk, true)) break;
      break;
    }
    case Answer::OneByteChunks: {
      head += "Transfer-Encoding: chunked\r\n\r\n";
      if (!sendAll(fd, head.data(), head.size(), false)) break;
      // Many chunks to a send, so that the flood is the client's reading, not this thread's.
      std::string chunks;
      // Six bytes on the wire carry one of content, 24576 bytes to a send. The flood's size counts
      // the framing, and no closing zero-size chunk is ever sent.
      for (int i = 0; i < 4096; ++i) chunks += "1\r\nx\r\n";
      for (std::int64_t left = kFloodBytes; left > 0; left -= static_cast<std::int64_t>(chunks.size()))
        if (!sendAll(fd, chunks.data(), chunks.size(), true)) break;
      break;
    }
    case Answer::LongExtensions:
    case Answer::EndlessExtension: {
      head += "Transfer-Encoding: chunked\r\n\r\n";
      if (!sendAll(fd, head.data(), head.size(), false)) break;
      // Nearly all of it framing: what counts against the cap is every byte that came.
      std::string chunks;
      if (answer_ == Answer::LongExtensions) {
        // Each chunk takes 4007 bytes for one of content, so the sixteen make 64112 bytes.
        for (int i = 0; i < 16; ++i) chunks += "1;" + std::string(4000, 'e') + "\r\nx\r\n";
      } else {
        // The size and semicolon go out once; the letters after them contain no line end, so the
        // chunk's first line never finishes.
        if (!sendAll(fd, "1;", 2, true)) break;
        chunks = std::string(kChunk, 'e');
      }
      for (std::int64_t left = kFloodBytes; left > 0; left -= static_cast<std::int64_t>(chunks.size()))
        if (!sendAll(fd, chunks.data(), chunks.size(), true)) break;
      break;
    }
    case Answer::SmallPage: {
      const std::string body = "<p>small page</p>";
      head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      if (sendAll(fd, head.data(), head.size(), false)) sendAll(fd, body.data(), body.size(), true);
      break;
    }
    case Answer::FloodWithLength:
    case Answer::FloodNoLength: {
      if (answer_ == Answer::FloodWithLength) head += "Content-Length: " + std::to_string(kFloodBytes) + "\r\n";
      head += "\r\n";
      if (!sendAll(fd, head.data(), head.size(), false)) break;
      const std::vector<char> chunk(kChunk, 'x');
      for (std::int64_t left = kFloodBytes; left > 0; left -= static_cast<std::int64_t>(kChunk))
        if (!sendAll(fd, chunk.data(), kChunk, true)) break;
      break;
    }
    case Answer::FloodGzip: {
      head += "Content-Encoding: gzip\r\n\r\n";
      if (!sendAll(fd, head.data(), head.size(), false)) break;
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);  // +16: gzip framing
      // The fixed seed makes the flood the same in every run.
      std::minstd_rand random(7);
      std::vector<char> in(kChunk);
      std::vector<char> out(kChunk);
      bool open = true;
      // Here kFloodBytes counts the text before compression; at about a twenty-fifth, some 8 MiB
      // cross the wire.
      for (std::int64_t left = kFloodBytes; open && left > 0; left -= static_cast<std::int64_t>(kChunk)) {
        fillText(in, random);
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        // A full output buffer may mean deflate holds more, so it is called again until it leaves
        // room. Going on to the next chunk earlier would overwrite input not yet consumed.
        do {
          z.next_out = reinterpret_cast<Bytef*>(out.data());
          z.avail_out = static_cast<uInt>(out.size());
          // All chunks belong to one stream; only the last, when left is down to 65536, finishes
          // it and writes the trailer.
          deflate(&z, left <= static_cast<std::int64_t>(kChunk) ? Z_FINISH : Z_NO_FLUSH);
          open = sendAll(fd, out.data(), out.size() - z.avail_out, true);
        } while (open && z.avail_out == 0);
      }
      deflateEnd(&z);
      break;
    }
  }
  ::shutdown(fd, SHUT_WR);
  closeSocket(fd);
}

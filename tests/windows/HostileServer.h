#pragma once
// A loopback HTTP server on a thread of its own, with plain blocking sockets, for the answers
// that cost the client something: an endless body (declared, undeclared, gzip-compressed) and
// connections reset on arrival. It counts what it managed to hand to the kernel, independently
// of the event loop of the program under test.

#include <QUrl>

#include <atomic>
#include <cstdint>
#include <thread>

class HostileServer {
 public:
  enum class Answer {
    SmallPage,          // a short page, for comparison in the same run
    FloodWithLength,    // 200 OK, Content-Length of 200 MiB, then that many bytes
    FloodNoLength,      // 200 OK, no length: the body ends when the connection does
    FloodGzip,          // gzip without a length, inflating about 25-fold (under Qt's bomb alarm)
    ResetAfterRequest,  // reads the request, then resets the connection (SO_LINGER 0, close)
    ResetOnArrival,     // resets each connection as soon as it is accepted
    ResetMidBody,       // 200 OK without a length, part of a page, then a reset
    TruncatedGzip,      // 200 OK gzip without a length, the first half of the stream, then a normal close
    GzipThenFlood,      // 200 OK gzip without a length, a whole small page, then endless bytes
    OneByteChunks,      // 200 OK chunked, endless chunks of one byte each
    LongExtensions,     // 200 OK chunked, endless chunks of one byte, each with 4000 bytes of extension
    EndlessExtension    // 200 OK chunked, one chunk size whose extension never ends
  };
  static constexpr std::int64_t kFloodBytes = std::int64_t{200} << 20;

  explicit HostileServer(Answer answer);
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  QUrl url() const;
  // Body bytes (as sent on the wire) that send() accepted, over all connections.
  std::int64_t bodyBytesSent() const { return sent_.load(); }
  int connections() const { return connections_.load(); }

 private:
  void serve();
  void answer(int fd);
  bool sendAll(int fd, const char* data, std::size_t size, bool countAsBody);

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> sent_{0};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

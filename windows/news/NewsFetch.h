#pragma once
// The news program's HTTP(S) GET on libcurl's easy interface: one connection per request, no
// retry, redirects followed here by our own rules, and every read bounded. Blocking is fine in a
// process of its own that the game kills at its deadline.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "NewsResult.h"

namespace vexa::news {

struct FetchLimits {
  // Body bytes after decompression: what the page costs in memory.
  std::int64_t bodyBytes = 1 << 20;
  // Body bytes as they came, the chunked framing (sizes, extensions, trailers) included: a
  // compressed body never needs more than its inflated size, and bytes after a compressed
  // stream's end stop the transfer at once.
  std::int64_t wireBytes = 1 << 20;
  // The status line and header fields together, interim answers and trailers included.
  std::size_t headBytes = 64 * 1024;
  // The whole load, redirects and name lookups included.
  std::chrono::milliseconds deadline{10000};
  // One line of the chunked framing (a chunk's size and its extensions).
  std::size_t chunkLine = 4096;
  int redirects = 3;
};

struct FetchOptions {
  // Fixed answers for the name lookup ("host:port:address,..."), for the tests.
  std::vector<std::string> resolve;
  // Certificates to trust instead of the system's, for the tests.
  std::string caFile;
  // Addresses taken for public ones, so that the tests' loopback server can stand for a public
  // host that redirects inwards.
  std::vector<std::string> publicAddresses;
};

struct Fetched {
  Outcome outcome = Outcome::Other;
  long number = 0;  // the status of an error answer, or curl's code where that is the news
  std::string body;
  std::string contentType;
  std::string address;  // of the page, after redirects
};

// curl_global_init: once, before anything else runs in the program.
bool initFetching();

// Redirects from a public address to an inward one (loopback, private, link-local) are refused:
// where the first request went decides. A news server on the player's own network may lead
// anywhere; one out on the internet may not lead into it.
Fetched fetchPage(const std::string& url, const FetchLimits& limits, const FetchOptions& options);

// Whether a numeric address (IPv4 or IPv6 text) is an inward one; false for anything else.
bool isInwardAddress(const std::string& address);

}  // namespace vexa::news

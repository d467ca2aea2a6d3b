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
  // Body bytes as they came (after the chunked framing, before decompression): a compressed
  // body never needs more than its inflated size, and bytes after a compressed stream's end
  // stop the transfer at once.
  std::int64_t wireBytes = 1 << 20;
  // The status line and header fields together, interim answers and trailers included.
  std::size_t headBytes = 64 * 1024;
  // The whole load, redirects included.
  std::chrono::milliseconds deadline{10000};
  int redirects = 3;
};

struct FetchOptions {
  // Fixed answers for the name lookup ("host:port:address,..."), for the tests.
  std::vector<std::string> resolve;
  // Certificates to trust instead of the system's, for the tests.
  std::string caFile;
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

Fetched fetchPage(const std::string& url, const FetchLimits& limits, const FetchOptions& options);

}  // namespace vexa::news

#pragma once
// What the news program writes to its standard output, and the game reads: one header line, then
// exactly as many bytes as it announces, then nothing.
//
//   VEXA-NEWS/1 <outcome> <number> <length>\n<length bytes>
//
// The outcome is a word from a fixed list; the number is the HTTP status of an error answer or
// the transfer library's code of an error without a word of its own, else 0; the bytes are, after
// "page", the page's address (after redirects) on a line of its own and then the description of
// its bounded subset (NewsDoc.h), and nothing after any other outcome. The game
// words every message itself: the program cannot make it show a text of the program's choosing,
// only a page. Plain C++, shared by both sides.

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::news {

enum class Outcome {
  Page,
  HostNotFound,
  Refused,
  Closed,     // reset, or closed before the answer was complete
  Tls,        // handshake or certificate failure
  BadAnswer,  // not HTTP, a malformed or oversized head, a status that is neither page nor error
  TooLarge,
  Unreadable,  // a type or encoding that cannot be shown, a broken compressed stream
  Timeout,
  HttpError,         // number: the status (400 to 599)
  RedirectRefused,   // to a scheme other than http/https, or from https to http
  TooManyRedirects,  //
  Other              // number: the transfer library's code
};

// The largest description the program can write under its limits is well below this (see
// NewsDoc.h); the game reads no more than this and the header line.
inline constexpr std::size_t kMaxSubsetBytes = 2u << 20;
inline constexpr std::size_t kMaxHeaderLine = 64;
inline constexpr std::string_view kResultMagic = "VEXA-NEWS/1";

inline constexpr std::string_view kOutcomeWords[] = {
    "page",    "host-not-found", "refused",          "closed",
    "tls",     "bad-answer",     "too-large",        "unreadable",
    "timeout", "http-error",     "redirect-refused", "too-many-redirects",
    "other"};

inline std::string_view wordOf(Outcome outcome) { return kOutcomeWords[static_cast<int>(outcome)]; }

inline std::string resultHeader(Outcome outcome, long number, std::size_t length) {
  return std::string(kResultMagic) + ' ' + std::string(wordOf(outcome)) + ' ' + std::to_string(number) + ' ' +
         std::to_string(length) + '\n';
}

struct ResultHead {
  Outcome outcome = Outcome::Other;
  long number = 0;
  std::size_t length = 0;
  std::size_t headerBytes = 0;  // the header line with its newline
};

// The header at the start of output, once its whole line is there; nullopt while it may still
// come (not a newline yet, and short enough). Sets *malformed when it never can be a header.
inline std::optional<ResultHead> parseResultHead(std::string_view output, bool* malformed) {
  *malformed = false;
  const std::size_t newline = output.find('\n');
  if (newline == std::string_view::npos) {
    *malformed = output.size() > kMaxHeaderLine;
    return std::nullopt;
  }
  *malformed = true;
  if (newline > kMaxHeaderLine) return std::nullopt;
  std::string_view line = output.substr(0, newline);
  auto field = [&line]() {
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return word;
  };
  auto number = [](std::string_view text, auto* out) {
    if (text.empty() || text.size() > 9) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return error == std::errc() && end == text.data() + text.size() && *out >= 0;
  };
  if (field() != kResultMagic) return std::nullopt;
  const std::string_view word = field();
  ResultHead head;
  bool known = false;
  for (int i = 0; i <= static_cast<int>(Outcome::Other) && !known; ++i) {
    if (kOutcomeWords[i] == word) {
      head.outcome = static_cast<Outcome>(i);
      known = true;
    }
  }
  if (!known || !number(field(), &head.number) || !number(field(), &head.length) || !line.empty()) return std::nullopt;
  if (head.length > (head.outcome == Outcome::Page ? kMaxSubsetBytes : 0)) return std::nullopt;
  if (head.outcome == Outcome::HttpError && (head.number < 400 || head.number > 599)) return std::nullopt;
  head.headerBytes = newline + 1;
  *malformed = false;
  return head;
}

}  // namespace vexa::news

// libFuzzer target: any bytes as a news page, rewritten into the view's subset under the default
// limits and under small ones (so that every cap is reached often). The subset must come out
// balanced, within its nesting and size bounds; a violation aborts, which libFuzzer reports.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "NewsPage.h"

namespace {

void check(bool ok, const char* what, const std::string& out) {
  if (ok) return;
  std::fprintf(stderr, "news_page_fuzz: %s\n%s\n", what, out.substr(0, 2000).c_str());
  std::abort();
}

void checkSubset(std::string_view page, const vexa::news::PageLimits& limits) {
  const std::string out = vexa::news::boundedPage(page, limits);
  int depth = 0;
  int deepest = 0;
  for (std::size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
    if (out.compare(at, 2, "</") == 0) {
      --depth;
      check(depth >= 0, "a tag closed that was never opened", out);
      continue;
    }
    if (out.compare(at, 3, "<br") != 0 && out.compare(at, 3, "<hr") != 0 && out.compare(at, 4, "<img") != 0)
      deepest = std::max(deepest, ++depth);
  }
  check(depth == 0, "tags left open", out);
  // html and body, the capped elements, and a row and cell under the deepest table.
  check(deepest <= limits.depth + 4, "nested too deep", out);
  // Every byte of text may be escaped (at most 6 bytes for one) or get a break mark beside it.
  check(out.size() <= 64 + limits.textBytes * 9 + limits.elements * 2200 + 8 * 1024, "larger than its bounds allow",
        out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  checkSubset(page, vexa::news::PageLimits{});
  vexa::news::PageLimits small;
  small.parserTags = 60;
  small.depth = 4;
  small.tableDepth = 1;
  small.tableColumns = 3;
  small.cellSpan = 2;
  small.tableCells = 8;
  small.parserErrors = 5;
  small.elements = 20;
  small.textBytes = 300;
  small.wordChars = 7;
  checkSubset(page, small);
  return 0;
}

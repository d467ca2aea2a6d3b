// libFuzzer target: any bytes as a news page, described under the default limits and under small
// ones (so that every cap is reached often). The description must be one the game accepts: the
// reader that checks it for the view is the judge. A violation aborts, which libFuzzer reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "NewsDoc.h"
#include "NewsPage.h"

namespace {

void checkDescription(std::string_view page, const vexa::news::PageLimits& limits) {
  const std::string out = vexa::news::pageDoc(page, limits);
  if (vexa::news::readDoc(out)) return;
  std::fprintf(stderr, "news_page_fuzz: a description the game refuses\n%s\n", out.substr(0, 2000).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  checkDescription(page, vexa::news::PageLimits{});
  vexa::news::PageLimits small;
  small.parserTags = 60;
  small.parserAttributes = 3;
  small.tableDepth = 1;
  small.tableColumns = 3;
  small.cellSpan = 2;
  small.tableCells = 8;
  small.tableTextBytes = 20;
  small.parserErrors = 5;
  small.blocks = 6;
  small.runs = 10;
  small.images = 2;
  small.textBytes = 300;
  small.wordChars = 7;
  checkDescription(page, small);
  // Larger than the description allows: the writer keeps the description's bounds whatever it is
  // asked.
  vexa::news::PageLimits large;
  large.parserTags = 4000;
  large.tableDepth = 5;
  large.tableColumns = 100;
  large.cellSpan = 50;
  large.tableCells = 100000;
  large.tableTextBytes = 1 << 20;
  large.blocks = 100000;
  large.runs = 100000;
  large.images = 1000;
  large.textBytes = 1 << 20;
  checkDescription(page, large);
  return 0;
}

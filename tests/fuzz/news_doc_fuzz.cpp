// libFuzzer target: any bytes as the description of a news page that a news program taken over
// could send. The reader must never crash or read out of bounds, and whatever it accepts must keep
// every bound (tables closed, links declared before use, counts within the limits).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "NewsDoc.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "news_doc_fuzz: accepted, yet %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vexa::news::DocKind;
  using L = vexa::news::DocLimits;
  const auto records = vexa::news::readDoc(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!records) return 0;
  check(records->size() <= L::records, "too many records");
  int depth = 0;
  std::size_t links = 0, text = 0, blocks = 0;
  for (const auto& r : *records) {
    check(vexa::news::plainText(r.text), "text that is not plain");
    switch (r.kind) {
      case DocKind::Table: check(++depth <= L::tableDepth, "tables too deep"); break;
      case DocKind::End: check(--depth >= 0, "an end without a table"); break;
      case DocKind::Cell: check(depth > 0, "a cell outside a table"); break;
      case DocKind::Link: ++links; break;
      case DocKind::Text:
        check(static_cast<std::size_t>(r.n[1]) <= links, "a link used before it was declared");
        text += r.text.size();
        break;
      case DocKind::Paragraph:
      case DocKind::Heading:
      case DocKind::Item:
      case DocKind::Pre:
      case DocKind::Rule: ++blocks; break;
      case DocKind::Break:
      case DocKind::Image: break;
    }
  }
  check(depth == 0, "a table left open");
  check(text <= L::textBytes && links <= L::links && blocks <= L::blocks, "past a bound");
  return 0;
}

#pragma once
// The news page as the view gets it: whatever HTML arrived, parsed by Gumbo and described as a
// small, flat subset (paragraphs, headings, breaks, list items, links, emphasis, images, tables
// at most two deep) in the typed form of NewsDoc.h, within its bounds. The game builds its
// document from that description alone and never parses markup from here. Plain C++ on Gumbo
// alone: it runs in the news program, and the fuzzer builds it by itself.

#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::news {

struct PageLimits {
  // Tags handed to the parser: its tree building costs up to the square of the nesting, so the
  // tags past this many are dropped before parsing (their text stays, flat).
  std::size_t parserTags = 600;
  // Attributes of one tag handed to the parser: it compares each new one with those before it,
  // so a tag with more keeps its name only.
  std::size_t parserAttributes = 32;
  // Parse errors the parser keeps (it keeps every one unless told, a page of NULs makes millions).
  int parserErrors = 100;
  // Tables within tables; a deeper one is shown as lines of text.
  int tableDepth = 2;
  // A table's columns (its widest row, spans counted) and the rows or columns one cell may span.
  // The rich-text layout's cost grows with the grid: past either bound the table is shown as
  // lines of text, as a table too deep is.
  int tableColumns = 16;
  int cellSpan = 4;
  // Grid squares (rows times columns) of all the tables of a page, those of a table in a table
  // three times (the layout goes over an inner table again and again): past it a table is lines
  // of text.
  int tableCells = 160;
  // Bytes of text in all; past it the text ends with a visible note.
  std::size_t textBytes = 8 * 1024;
  // Characters in a row without a place to break; a longer run gets one after every so many.
  std::size_t wordChars = 40;
  // Images, and their size in pixels: past them an image is its alt text.
  std::size_t images = 30;
  int imageSide = 400;
  // Blocks and runs of text; past them the page ends with the note. (The description's own
  // bounds, NewsDoc.h, cap all of these whatever is asked here.)
  std::size_t blocks = 400;
  std::size_t runs = 600;
  // Bytes of text in all the tables of a page (the layout sizes a cell's text again and again):
  // a table whose text would pass it is lines of text.
  std::size_t tableTextBytes = 900;
};

// The note that ends a page whose text passed the limit.
inline constexpr std::string_view kTruncatedNote = "……（页面过长，后面的内容没有显示）";

// UTF-8 HTML in, the page's description (NewsDoc.h) out. Linear in the input past the parser's
// share, and never recursive, whatever the page.
std::string pageDoc(std::string_view html, const PageLimits& limits = {});

// The first step alone: html with every tag past the first maxTags removed (a space in its
// place, so words stay apart), comments and script or style text after that point dropped, and
// a tag with more than maxAttributes attributes reduced to its name.
std::string capTags(std::string_view html, std::size_t maxTags, std::size_t maxAttributes = 32);

}  // namespace vexa::news

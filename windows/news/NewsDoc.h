#pragma once
// The news page as the program sends it and the game receives it: a typed description of a small
// subset (blocks, runs of text with a few styles, links, images by name, tables), never markup.
// The program writes it under the limits below; the game reads it against the same limits as if
// the program had been taken over, and builds its document from it alone. Plain C++, shared by
// both sides and the fuzzer.
//
//   VEXA-DOC/1 <records>\n   then exactly that many records, then nothing. A record is one line
//   of ASCII, a kind and its numbers each after one space; a record with text ends in the text's
//   byte count, and the text follows the newline directly (it has no terminator of its own).
//
//   p <align>                        a paragraph; align 0 as inherited, 1 left, 2 centre, 3 right
//   h <level> <align>                a heading, level 1 to 6
//   li <depth> <ordered>             a list item, depth 1 to kMaxListDepth, ordered 0 or 1
//   pre                              a paragraph in a fixed-width font
//   hr                               a horizontal rule
//   a <bytes>\n<href>                declares the next link, numbered from 1
//   t <styles> <link> <bytes>\n<text>  text in the current block: styles a sum of Style bits,
//                                    link 0 or a link declared before
//   br                               a line break in the current block
//   img <width> <height> <bytes>\n<name>  an image by name, sides in pixels (0: its own)
//   table <rows> <columns>           a table in the current block's place; cells follow
//   cell <row> <column> <rowspan> <colspan>  the innermost open table's next cell, in reading order
//   end                              closes the innermost open table
//
// Text, links and image names are UTF-8 without control characters. Text before a block record in
// the page or in a cell goes into an implicit paragraph.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::news {

inline constexpr std::string_view kDocMagic = "VEXA-DOC/1";

// The bounds of what the game lays out. The layout's cost grows with the text, the blocks and the
// grid squares of the tables (an inner table's many times over): together these keep the worst
// page within a frame's budget at the window's size (measured by bench/news_bench).
struct DocLimits {
  static constexpr std::size_t records = 2000;
  static constexpr std::size_t blocks = 400;  // paragraphs, headings, list items, rules
  static constexpr std::size_t runs = 600;    // text, breaks and images
  static constexpr std::size_t textBytes = 9 * 1024;
  // Of that, in tables: the layout sizes every cell again and again to find its columns' widths.
  static constexpr std::size_t tableTextBytes = 1024;
  static constexpr std::size_t links = 200;
  static constexpr std::size_t linkBytes = 2048;
  static constexpr std::size_t images = 30;
  static constexpr int imageSide = 400;
  static constexpr std::size_t imageNameBytes = 2048;
  static constexpr int listDepth = 6;
  static constexpr int headingLevels = 6;
  static constexpr int tableDepth = 2;
  static constexpr int tableColumns = 16;
  static constexpr int cellSpan = 4;
  // Grid squares (rows times columns) of all the tables of a page, an inner table's counted
  // innerTableWeight times: the layout goes over an inner table again and again.
  static constexpr int gridSquares = 160;
  static constexpr int innerTableWeight = 3;
  static constexpr std::size_t tables = 40;
  static constexpr std::size_t recordLine = 48;  // a record's line, its newline aside
};

enum Style : unsigned { Bold = 1, Italic = 2, Underline = 4, Strike = 8, Code = 16 };
inline constexpr unsigned kAllStyles = 31;

enum class DocKind { Paragraph, Heading, Item, Pre, Rule, Link, Text, Break, Image, Table, Cell, End };

struct DocRecord {
  DocKind kind = DocKind::Paragraph;
  // Paragraph: align. Heading: level, align. Item: depth, ordered. Text: styles, link.
  // Image: width, height. Table: rows, columns. Cell: row, column, rowspan, colspan.
  int n[4] = {0, 0, 0, 0};
  std::string_view text;  // Link, Text, Image: into the bytes read
};

// Whether text is UTF-8 that the layout takes as plain characters: no control characters (they
// would split blocks or stand for objects), no line or paragraph separators, no object marks.
bool plainText(std::string_view text);

// The records of a description that keeps every rule and bound above, or nullopt. The views
// point into bytes, which must outlive the result.
std::optional<std::vector<DocRecord>> readDoc(std::string_view bytes);

// The writing side: records appended to a description whose header comes at the end, when the
// count is known. It checks nothing: the page's walk keeps the bounds.
class DocWriter {
 public:
  void block(DocKind kind, int a = 0, int b = 0);
  void link(std::string_view href);
  void text(unsigned styles, int link, std::string_view text);
  void lineBreak();
  void image(int width, int height, std::string_view name);
  void table(int rows, int columns);
  void cell(int row, int column, int rowspan, int colspan);
  void end();
  std::size_t records() const { return records_; }
  std::string take() const;

 private:
  void line(std::string_view kind, std::initializer_list<long> numbers);
  std::string body_;
  std::size_t records_ = 0;
};

}  // namespace vexa::news

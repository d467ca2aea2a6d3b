// The news page described as a bounded, flat subset: Gumbo parses, an explicit stack walks.
#include "NewsPage.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "NewsDoc.h"

namespace vexa::news {

namespace {

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Where "</name" next starts, case-insensitively, from at; npos if nowhere.
std::size_t findEndTag(std::string_view html, std::size_t at, std::string_view name) {
  for (std::size_t pos = html.find("</", at); pos != std::string_view::npos; pos = html.find("</", pos + 2)) {
    if (html.size() - pos - 2 < name.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(html[pos + 2 + k])) == name[k];
    if (same) return pos;
  }
  return std::string_view::npos;
}

// Elements whose text the tokenizer reads up to their end tag without looking for tags inside.
bool isRawText(std::string_view name) {
  static constexpr std::string_view kNames[] = {"script", "style",  "textarea", "title",
                                                "xmp",    "iframe", "noembed",  "noframes"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

enum class Role {
  Drop,         // neither the element nor its text (scripts, styles, the head, form controls)
  Transparent,  // the text without the element
  Inline,       // emphasis and links
  Block,        // paragraphs, headings and the like
  List,
  Item,
  Table,
  Row,
  Cell,
  Break,
  Rule,
  Image
};

struct Mapping {
  Role role;
  unsigned style = 0;                  // Inline: the style it adds
  DocKind block = DocKind::Paragraph;  // Block: what it starts
  int level = 0;                       // Heading: its level; List: 1 if ordered
};

Mapping mappingFor(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: return {Role::Drop};
    case GUMBO_TAG_A: return {Role::Inline};
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG: return {Role::Inline, Bold};
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM: return {Role::Inline, Italic};
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS: return {Role::Inline, Underline};
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL: return {Role::Inline, Strike};
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP: return {Role::Inline, Code};
    case GUMBO_TAG_H1: return {Role::Block, 0, DocKind::Heading, 1};
    case GUMBO_TAG_H2: return {Role::Block, 0, DocKind::Heading, 2};
    case GUMBO_TAG_H3: return {Role::Block, 0, DocKind::Heading, 3};
    case GUMBO_TAG_H4: return {Role::Block, 0, DocKind::Heading, 4};
    case GUMBO_TAG_H5: return {Role::Block, 0, DocKind::Heading, 5};
    case GUMBO_TAG_H6: return {Role::Block, 0, DocKind::Heading, 6};
    case GUMBO_TAG_PRE: return {Role::Block, 0, DocKind::Pre};
    case GUMBO_TAG_P:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_CAPTION: return {Role::Block};
    case GUMBO_TAG_UL:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_DIR: return {Role::List};
    case GUMBO_TAG_OL: return {Role::List, 0, DocKind::Paragraph, 1};
    case GUMBO_TAG_LI: return {Role::Item};
    case GUMBO_TAG_TABLE: return {Role::Table};
    case GUMBO_TAG_TR: return {Role::Row};
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH: return {Role::Cell};
    case GUMBO_TAG_BR: return {Role::Break};
    case GUMBO_TAG_HR: return {Role::Rule};
    case GUMBO_TAG_IMG: return {Role::Image};
    default: return {Role::Transparent};
  }
}

std::string_view attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
  return a != nullptr ? std::string_view(a->value) : std::string_view();
}

// Digits only, and within reason: a layout sized by the page must stay small.
bool smallNumber(std::string_view text, int max) {
  if (text.empty() || text.size() > 4) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return std::stoi(std::string(text)) <= max;
}

// An address or a name as the description may carry it: the tabs and line ends browsers drop
// from addresses dropped, and nothing else that is not plain text.
std::string cleanAddress(std::string_view value, std::size_t maxBytes) {
  std::string out;
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  while (!out.empty() && out.front() == ' ') out.erase(0, 1);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.size() <= maxBytes && plainText(out) ? out : std::string();
}

int alignOf(const GumboElement& element) {
  if (element.tag == GUMBO_TAG_CENTER) return 2;
  const std::string align = lower(attribute(element, "align"));
  return align == "left" ? 1 : align == "center" ? 2 : align == "right" ? 3 : 0;
}

// Where each cell of a table sits in its grid.
struct CellPlace {
  int row, column, rowspan, colspan;
};

struct Block {
  DocKind kind = DocKind::Paragraph;
  int a = 0, b = 0;
};

class Writer {
 public:
  explicit Writer(const PageLimits& limits);

  void walk(GumboNode* root);
  std::string take() const { return doc_.take(); }

 private:
  struct Frame {
    GumboNode* node;
    unsigned next = 0;   // the next child to visit
    bool style = false;  // pushed a style
    bool block = false;  // pushed a block
    bool list = false;   // opened a list level
    bool table = false;  // wrote a table
    bool cell = false;   // wrote a cell
    bool flat = false;   // a table, row or block shown flat: a break after it
    bool pre = false;
  };
  struct Table {
    std::unordered_map<const GumboNode*, CellPlace> cells;
    bool inCell = false;
  };
  struct Style {
    unsigned styles = 0;
    int link = -1;  // into hrefs_
  };

  void enter(GumboNode* node);
  void leave(const Frame& frame);
  void text(std::string_view text, bool preformatted);
  void put(std::string_view ch);
  void flushRun();
  bool openBlock();
  void boundary(const Block& next);
  void boundary() { boundary(continuing()); }
  Block continuing() const;
  void lineBreak();
  void image(const GumboElement& element);
  bool layOut(const GumboElement& table, int* rows, int* columns, Table* out) const;
  int span(const GumboElement& cell, const char* name) const;
  bool textHere() const { return tables_.empty() || tables_.back().inCell; }
  // Whether a record of this kind fits and still leaves room for the note and the open tables' ends.
  bool room(std::size_t blocks, std::size_t runs) const;

  PageLimits limits_;
  DocWriter doc_;
  std::vector<Frame> stack_;
  std::vector<Style> styles_{Style{}};
  std::vector<Block> blocks_{Block{}};
  std::vector<int> lists_;  // 1 for each ordered list open, 0 for each other
  std::vector<Table> tables_;
  std::vector<std::string> hrefs_;
  std::vector<int> linkNumbers_;  // of hrefs_ in the description, 0 until first used
  std::string run_;
  Style runStyle_;
  Block pending_;
  bool hasPending_ = false;
  int pre_ = 0;
  int squares_ = 0;  // grid squares of the tables written so far
  int linksWritten_ = 0;
  std::size_t blockCount_ = 0;
  std::size_t runCount_ = 0;
  std::size_t tableCount_ = 0;
  std::size_t images_ = 0;
  std::size_t text_ = 0;
  std::size_t tableText_ = 0;         // judged, as the parser left it
  std::size_t tableTextWritten_ = 0;  // written
  std::size_t wordRun_ = 0;           // characters since the last place a line may break
  bool truncated_ = false;
  bool lastSpace_ = true;
};

Writer::Writer(const PageLimits& limits) : limits_(limits) {
  // Whatever is asked, the description keeps its own bounds.
  using L = DocLimits;
  limits_.tableDepth = std::clamp(limits_.tableDepth, 0, L::tableDepth);
  limits_.tableColumns = std::clamp(limits_.tableColumns, 1, L::tableColumns);
  limits_.cellSpan = std::clamp(limits_.cellSpan, 1, L::cellSpan);
  limits_.tableCells = std::clamp(limits_.tableCells, 0, L::gridSquares);
  // Text with its marks to break words (3 bytes each) and the note fits the description's bound.
  limits_.wordChars = std::max<std::size_t>(limits_.wordChars, 8);
  limits_.textBytes = std::min(limits_.textBytes, (L::textBytes - 256) * limits_.wordChars / (limits_.wordChars + 3));
  limits_.images = std::min(limits_.images, L::images);
  limits_.imageSide = std::clamp(limits_.imageSide, 0, L::imageSide);
  limits_.blocks = std::min(limits_.blocks, L::blocks - 1);
  limits_.runs = std::min(limits_.runs, L::runs - 1);
  limits_.tableTextBytes =
      std::min(limits_.tableTextBytes, (L::tableTextBytes - 16) * limits_.wordChars / (limits_.wordChars + 3));
}

// The bytes of text beneath node, as the parser left them (white space collapses and breaks in
// long words come later; the budget allows for those).
std::size_t textBeneath(const GumboNode* node) {
  std::size_t bytes = 0;
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      bytes += std::strlen(n->v.text.text);
    } else if (n->type == GUMBO_NODE_ELEMENT) {
      // What the walk may write besides: a space between the cells of a table shown flat, an
      // image's alt text in its place.
      if (n->v.element.tag == GUMBO_TAG_TD || n->v.element.tag == GUMBO_TAG_TH) bytes += 1;
      if (n->v.element.tag == GUMBO_TAG_IMG) bytes += std::min<std::size_t>(attribute(n->v.element, "alt").size(), 256);
      const GumboVector& children = n->v.element.children;
      for (unsigned i = 0; i < children.length; ++i) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
  }
  return bytes;
}

bool Writer::room(std::size_t blocks, std::size_t runs) const {
  using L = DocLimits;
  // Kept back: the note's paragraph and run, and an end for every table that may be open.
  const std::size_t reserve = 2 + static_cast<std::size_t>(L::tableDepth);
  return blockCount_ + blocks <= limits_.blocks && runCount_ + runs <= limits_.runs &&
         doc_.records() + blocks + runs + 2 + reserve <= L::records;
}

void Writer::walk(GumboNode* root) {
  enter(root);
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    const GumboVector& children = frame.node->v.element.children;
    if (truncated_ || frame.next >= children.length) {
      const Frame done = frame;
      stack_.pop_back();
      leave(done);
      continue;
    }
    enter(static_cast<GumboNode*>(children.data[frame.next++]));
  }
  flushRun();
  if (truncated_) {
    doc_.block(DocKind::Paragraph);
    doc_.text(0, 0, kTruncatedNote);
  }
}

void Writer::enter(GumboNode* node) {
  if (truncated_) return;
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE: text(node->v.text.text, pre_ > 0); return;
    case GUMBO_NODE_CDATA: text(node->v.text.text, false); return;
    case GUMBO_NODE_COMMENT:
    case GUMBO_NODE_DOCUMENT: return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: break;
  }
  const GumboElement& element = node->v.element;
  const Mapping mapping =
      element.tag_namespace == GUMBO_NAMESPACE_HTML ? mappingFor(element.tag) : Mapping{Role::Transparent};
  if (mapping.role == Role::Drop || node->type == GUMBO_NODE_TEMPLATE) return;
  Frame frame{node};

  switch (mapping.role) {
    case Role::Inline: {
      Style style = styles_.back();
      style.styles |= mapping.style;
      if (element.tag == GUMBO_TAG_A) {
        const std::string href = cleanAddress(attribute(element, "href"), DocLimits::linkBytes);
        if (!href.empty() && hrefs_.size() < DocLimits::links) {
          style.link = static_cast<int>(hrefs_.size());
          hrefs_.push_back(href);
          linkNumbers_.push_back(0);
        }
      }
      styles_.push_back(style);
      frame.style = true;
      break;
    }
    case Role::Block: {
      Block block{mapping.block, mapping.block == DocKind::Heading ? mapping.level : alignOf(element), 0};
      if (mapping.block == DocKind::Heading) block.b = alignOf(element);
      blocks_.push_back(block);
      frame.block = true;
      boundary(block);
      if (element.tag == GUMBO_TAG_PRE) {
        ++pre_;
        frame.pre = true;
      }
      break;
    }
    case Role::List:
      lists_.push_back(mapping.level);
      frame.list = true;
      boundary();
      break;
    case Role::Item: {
      const int depth = std::clamp(static_cast<int>(lists_.size()), 1, DocLimits::listDepth);
      const Block item{DocKind::Item, depth, lists_.empty() ? 0 : lists_.back()};
      blocks_.push_back(item);
      frame.block = true;
      boundary(item);
      break;
    }
    case Role::Table: {
      int rows = 0;
      int columns = 0;
      Table table;
      const int weight = tables_.empty() ? 1 : DocLimits::innerTableWeight;
      // The text of an outer table counts for the tables within it.
      const std::size_t textIn = tables_.empty() ? textBeneath(node) : 0;
      if (static_cast<int>(tables_.size()) < limits_.tableDepth && textHere() && tableCount_ < DocLimits::tables &&
          tableText_ + textIn <= limits_.tableTextBytes && layOut(element, &rows, &columns, &table) &&
          rows * columns * weight <= limits_.tableCells - squares_ && room(0, 0)) {
        tableText_ += textIn;
        flushRun();
        hasPending_ = false;
        squares_ += rows * columns * weight;
        ++tableCount_;
        doc_.table(rows, columns);
        tables_.push_back(std::move(table));
        frame.table = true;
      } else {
        boundary();
        frame.flat = true;
      }
      break;
    }
    case Role::Row:
      if (tables_.empty() || tables_.back().cells.empty() || tables_.back().inCell) {
        boundary();
        frame.flat = true;
      }
      break;
    case Role::Cell: {
      if (!tables_.empty() && !tables_.back().inCell) {
        const auto place = tables_.back().cells.find(node);
        if (place != tables_.back().cells.end()) {
          const CellPlace& c = place->second;
          doc_.cell(c.row, c.column, c.rowspan, c.colspan);
          tables_.back().inCell = true;
          frame.cell = true;
          blocks_.push_back(Block{});
          frame.block = true;
          hasPending_ = false;
          lastSpace_ = true;
          wordRun_ = 0;
          break;
        }
      }
      text(" ", true);  // a cell of a table shown flat
      break;
    }
    case Role::Break: lineBreak(); return;
    case Role::Rule:
      if (textHere() && room(1, 0)) {
        flushRun();
        hasPending_ = false;
        doc_.block(DocKind::Rule);
        ++blockCount_;
      }
      boundary();
      return;
    case Role::Image: image(element); return;
    case Role::Drop:
    case Role::Transparent: break;
  }
  stack_.push_back(frame);
}

void Writer::leave(const Frame& frame) {
  if (frame.style) {
    styles_.pop_back();
  }
  if (frame.pre) --pre_;
  if (frame.list) lists_.pop_back();
  if (frame.cell) {
    flushRun();
    tables_.back().inCell = false;
    hasPending_ = false;
  }
  if (frame.block) {
    blocks_.pop_back();
    if (!frame.cell) boundary();
  }
  if (frame.table) {
    flushRun();
    doc_.end();
    tables_.pop_back();
    boundary();
  }
  if (frame.flat) boundary();
}

// What a block goes on as after something inside it: a list item's text after a nested block is
// a plain paragraph (a second item would show a second bullet).
Block Writer::continuing() const {
  Block block = blocks_.back();
  if (block.kind == DocKind::Item) block = Block{};
  return block;
}

void Writer::boundary(const Block& next) {
  flushRun();
  pending_ = next;
  hasPending_ = true;
  lastSpace_ = true;  // white space at a block's start shows as nothing
  wordRun_ = 0;
}

bool Writer::openBlock() {
  if (!hasPending_) return true;
  if (!room(1, 1)) {
    truncated_ = true;
    return false;
  }
  doc_.block(pending_.kind, pending_.a, pending_.b);
  ++blockCount_;
  hasPending_ = false;
  return true;
}

void Writer::flushRun() {
  if (run_.empty()) return;
  int number = 0;
  if (runStyle_.link >= 0) {
    int& written = linkNumbers_[static_cast<std::size_t>(runStyle_.link)];
    if (written == 0) {
      doc_.link(hrefs_[static_cast<std::size_t>(runStyle_.link)]);
      written = ++linksWritten_;
    }
    number = written;
  }
  doc_.text(runStyle_.styles, number, run_);
  run_.clear();
}

// One character into the current run, the block and run opened as needed.
void Writer::put(std::string_view ch) {
  if (!textHere()) return;
  if (!tables_.empty()) {
    // The tables' text was judged before they were written; this only keeps the bound if that
    // judgement fell short.
    tableTextWritten_ += ch.size();
    if (tableTextWritten_ > DocLimits::tableTextBytes) {
      truncated_ = true;
      return;
    }
  }
  const Style& style = styles_.back();
  if (!run_.empty() && (style.styles != runStyle_.styles || style.link != runStyle_.link)) flushRun();
  if (run_.empty()) {
    if (!openBlock()) return;
    // A new run, and maybe a link record before it.
    if (!room(0, 2)) {
      truncated_ = true;
      return;
    }
    ++runCount_;
    runStyle_ = style;
  }
  run_ += ch;
}

void Writer::lineBreak() {
  if (!textHere()) return;
  flushRun();
  if (!openBlock()) return;
  if (!room(0, 1)) {
    truncated_ = true;
    return;
  }
  doc_.lineBreak();
  ++runCount_;
  lastSpace_ = true;
  wordRun_ = 0;
}

void Writer::image(const GumboElement& element) {
  const std::string name = cleanAddress(attribute(element, "src"), DocLimits::imageNameBytes);
  if (name.empty() || images_ >= limits_.images || !textHere()) {
    text(attribute(element, "alt").substr(0, 256), false);
    return;
  }
  flushRun();
  if (!openBlock()) return;
  if (!room(0, 1)) {
    truncated_ = true;
    return;
  }
  ++images_;
  ++runCount_;
  int sides[2] = {0, 0};
  const char* keys[2] = {"width", "height"};
  for (int i = 0; i < 2; ++i)
    if (const std::string_view v = attribute(element, keys[i]); smallNumber(v, limits_.imageSide))
      sides[i] = std::stoi(std::string(v));
  doc_.image(sides[0], sides[1], name);
  lastSpace_ = false;
}

int Writer::span(const GumboElement& cell, const char* name) const {
  const std::string_view v = attribute(cell, name);
  return smallNumber(v, limits_.cellSpan) ? std::max(1, std::stoi(std::string(v))) : 1;
}

// Each cell's place in the table's grid, as a browser puts it: a cell takes the first column in
// its row that no cell from the rows above reaches down into. False if the grid is wider than the
// bound or larger than the page's budget, or has no cell.
bool Writer::layOut(const GumboElement& table, int* rows, int* columns, Table* out) const {
  const int width = limits_.tableColumns;
  std::vector<bool> taken;  // width squares a row
  int row = 0;
  *rows = 0;
  *columns = 0;
  auto takeRow = [&](const GumboElement& tr) {
    int column = 0;
    for (unsigned i = 0; i < tr.children.length; ++i) {
      const auto* cell = static_cast<const GumboNode*>(tr.children.data[i]);
      if (cell->type != GUMBO_NODE_ELEMENT ||
          (cell->v.element.tag != GUMBO_TAG_TD && cell->v.element.tag != GUMBO_TAG_TH))
        continue;
      const auto square = [&](int y, int x) { return static_cast<std::size_t>(y * width + x); };
      while (column < width && square(row, column) < taken.size() && taken[square(row, column)]) ++column;
      const int colspan = span(cell->v.element, "colspan");
      const int rowspan = span(cell->v.element, "rowspan");
      if (column + colspan > width) return false;
      const std::size_t needed = square(row + rowspan, 0);
      if (needed > taken.size()) taken.resize(needed, false);
      for (int y = row; y < row + rowspan; ++y)
        for (int x = column; x < column + colspan; ++x) taken[square(y, x)] = true;
      out->cells[cell] = CellPlace{row, column, rowspan, colspan};
      column += colspan;
      *columns = std::max(*columns, column);
      *rows = std::max(*rows, row + rowspan);
      if (*rows * *columns > limits_.tableCells) return false;
    }
    ++row;
    return true;
  };
  for (unsigned i = 0; i < table.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(table.children.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& part = child->v.element;
    if (part.tag == GUMBO_TAG_TR && !takeRow(part)) return false;
    if (part.tag != GUMBO_TAG_TBODY && part.tag != GUMBO_TAG_THEAD && part.tag != GUMBO_TAG_TFOOT) continue;
    for (unsigned j = 0; j < part.children.length; ++j) {
      const auto* tr = static_cast<const GumboNode*>(part.children.data[j]);
      if (tr->type == GUMBO_NODE_ELEMENT && tr->v.element.tag == GUMBO_TAG_TR && !takeRow(tr->v.element)) return false;
    }
  }
  return !out->cells.empty();
}

void Writer::text(std::string_view text, bool preformatted) {
  for (std::size_t i = 0; i < text.size() && !truncated_;) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view ch = text.substr(i, length);
    i += length;
    const bool space = ch.size() == 1 && std::isspace(static_cast<unsigned char>(ch[0]));
    if (preformatted && ch == "\n") {
      lineBreak();
      continue;
    }
    if (!space && !plainText(ch)) continue;  // control characters and the like show as nothing
    if (text_ + ch.size() > limits_.textBytes) {
      truncated_ = true;
      return;
    }
    if (space && !preformatted) {
      // Runs of white space show as one, and count as one.
      if (lastSpace_) continue;
      lastSpace_ = true;
      wordRun_ = 0;
      text_ += 1;
      put(" ");
      continue;
    }
    lastSpace_ = false;
    text_ += ch.size();
    if (space) {
      wordRun_ = 0;
      put(" ");
      continue;
    }
    if (++wordRun_ > limits_.wordChars) {
      put("\u200b");  // a zero-width space: a place for the line to break
      wordRun_ = 1;
    }
    put(ch);
  }
}

// From just past a tag's name: where the tag ends (past its '>', or at the input's end), and how
// many attributes it has, read as the tokenizer reads them: a quote opens a value only after '='.
std::size_t tagEnd(std::string_view html, std::size_t at, std::size_t* attributes) {
  enum class State { Between, Name, AfterName, BeforeValue, Quoted, Unquoted };
  State state = State::Between;
  char quote = 0;
  *attributes = 0;
  for (std::size_t i = at; i < html.size(); ++i) {
    const char c = html[i];
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    switch (state) {
      case State::Between:
        if (c == '>') return i + 1;
        if (!space && c != '/') {
          ++*attributes;
          state = State::Name;
        }
        break;
      case State::Name:
        if (c == '>') return i + 1;
        if (space) state = State::AfterName;
        if (c == '/') state = State::Between;
        if (c == '=') state = State::BeforeValue;
        break;
      case State::AfterName:
        if (c == '>') return i + 1;
        if (c == '/') {
          state = State::Between;
        } else if (c == '=') {
          state = State::BeforeValue;
        } else if (!space) {
          ++*attributes;
          state = State::Name;
        }
        break;
      case State::BeforeValue:
        if (c == '>') return i + 1;
        if (c == '"' || c == '\'') {
          quote = c;
          state = State::Quoted;
        } else if (!space) {
          state = State::Unquoted;
        }
        break;
      case State::Quoted:
        if (c == quote) state = State::Between;
        break;
      case State::Unquoted:
        if (c == '>') return i + 1;
        if (space) state = State::Between;
        break;
    }
  }
  return html.size();
}
}  // namespace

std::string capTags(std::string_view html, std::size_t maxTags, std::size_t maxAttributes) {
  std::string out;
  out.reserve(html.size());
  std::size_t tags = 0;
  std::size_t i = 0;
  const std::size_t n = html.size();
  while (i < n) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    i = lt;
    const bool over = tags >= maxTags;
    std::size_t stop = n;
    if (startsWith(html, i, "<!--")) {
      if (const std::size_t end = html.find("-->", i + 4); end != std::string_view::npos) stop = end + 3;
      if (!over) out.append(html.substr(i, stop - i));
      i = stop;
      continue;
    }
    const bool endTag = i + 1 < n && html[i + 1] == '/';
    const std::size_t nameStart = i + (endTag ? 2 : 1);
    if (nameStart >= n || !isAsciiAlpha(html[nameStart])) {
      if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?' || html[i + 1] == '/')) {
        // A doctype, a processing instruction or a bogus comment: up to the next '>'.
        if (const std::size_t gt = html.find('>', i); gt != std::string_view::npos) stop = gt + 1;
        if (!over) out.append(html.substr(i, stop - i));
        i = stop;
        continue;
      }
      out += '<';
      ++i;
      continue;
    }
    std::size_t nameEnd = nameStart;
    while (nameEnd < n && !std::isspace(static_cast<unsigned char>(html[nameEnd])) && html[nameEnd] != '>' &&
           html[nameEnd] != '/')
      ++nameEnd;
    std::size_t attributes = 0;
    stop = tagEnd(html, nameEnd, &attributes);
    ++tags;
    if (over) {
      out += ' ';
    } else if (attributes > maxAttributes) {
      out.append(html.substr(i, nameEnd - i));
      out += '>';
    } else {
      out.append(html.substr(i, stop - i));
    }
    i = stop;
    if (endTag) continue;
    const std::string name = lower(html.substr(nameStart, nameEnd - nameStart));
    if (!isRawText(name)) continue;
    // Read as text up to its end tag, as the parser does; past the cap it is not page text.
    const std::size_t close = findEndTag(html, i, name);
    const std::size_t end = close == std::string_view::npos ? n : close;
    if (!over) out.append(html.substr(i, end - i));
    i = end;
  }
  return out;
}

std::string pageDoc(std::string_view html, const PageLimits& limits) {
  const std::string capped = capTags(html, limits.parserTags, limits.parserAttributes);
  // Gumbo keeps every parse error it meets unless told otherwise: a page of NUL bytes makes
  // millions of them, hundreds of MB. Nothing here reads them.
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = limits.parserErrors;
  std::unique_ptr<GumboOutput, std::function<void(GumboOutput*)>> parsed(
      gumbo_parse_with_options(&options, capped.data(), capped.size()),
      [&options](GumboOutput* output) { gumbo_destroy_output(&options, output); });
  Writer writer(limits);
  writer.walk(parsed->root);
  return writer.take();
}

}  // namespace vexa::news

// The typed news page: its reader, which trusts nothing it reads, and its writer.
#include "NewsDoc.h"

#include <array>
#include <charconv>

namespace vexa::news {

namespace {

using L = DocLimits;

}  // namespace

// Turns the bytes of a page description into a vector of records, and builds such bytes from
// calls. Reading starts in readDoc(): the reader takes the header line, then as many records as it
// announces, each split into fields, parsed, given its text and passed to check(). That last step
// keeps the page-wide totals and a stack of open tables, so whether a record is accepted depends
// on those before it. One failure ends the read with nullopt and no partial result. DocWriter
// appends records in call order and puts the header in front in take(), as the count is known only
// then.
bool plainText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) return false;
      ++p;
      continue;
    }
    int more = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((c & 0xe0) == 0xc0) {
      more = 1, cp = c & 0x1f, least = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      more = 2, cp = c & 0x0f, least = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
      more = 3, cp = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (end - p <= more) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3f);
    }
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    if (cp <= 0x9f || cp == 0x2028 || cp == 0x2029 || cp == 0xfffc || cp == 0xfffe || cp == 0xffff) return false;
    p += more + 1;
  }
  return true;
}

namespace {

struct Kind {
  std::string_view word;
  DocKind kind;
  int numbers;  // besides a text's byte count
  bool text;
};

// DocRecord::n holds four numbers and record() splits off at most six fields, so a new kind must
// fit both.
constexpr std::array<Kind, 12> kKinds{{
    {"p", DocKind::Paragraph, 1, false},
    {"h", DocKind::Heading, 2, false},
    {"li", DocKind::Item, 2, false},
    {"pre", DocKind::Pre, 0, false},
    {"hr", DocKind::Rule, 0, false},
    {"a", DocKind::Link, 0, true},
    {"t", DocKind::Text, 2, true},
    {"br", DocKind::Break, 0, false},
    {"img", DocKind::Image, 2, true},
    {"table", DocKind::Table, 2, false},
    {"cell", DocKind::Cell, 4, false},
    {"end", DocKind::End, 0, false},
}};

// A decimal number as written: digits only, no sign, no leading zero, at most six digits.
bool number(std::string_view text, long* out) {
  // Six digits cap the value at 999999, so it fits the int record() narrows it to. "0" passes,
  // while an empty field and "05" fail.
  if (text.empty() || text.size() > 6 || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size();
}

// A table being read: its grid, which squares its cells took, and where the last cell was.
struct OpenTable {
  int rows = 0;
  int columns = 0;
  // Stays -1 until the first cell, which check() takes as a table still waiting for one. It also
  // lets a first cell at row 0, column 0 pass the order test.
  int lastRow = -1;
  int lastColumn = -1;
  // One flag per grid square, row after row: the square at row y, column x is y * columns + x.
  std::vector<bool> taken;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) {}
  std::optional<std::vector<DocRecord>> read();

 private:
  bool line(std::string_view* out);
  bool record(DocRecord* out);
  bool check(const DocRecord& r);

  std::string_view in_;
  // A stack with the innermost table at the back; cells and ends apply to that one.
  std::vector<OpenTable> tables_;
  // Totals for the whole page, not lowered when a table closes. links_ is also the highest link
  // number a text may name so far.
  std::size_t blocks_ = 0, runs_ = 0, text_ = 0, tableText_ = 0, links_ = 0, images_ = 0, tableCount_ = 0;
  int squares_ = 0;
};

bool Reader::line(std::string_view* out) {
  // The search covers 49 bytes, a longest line and its newline, so an overlong line fails without
  // a scan of the remaining input.
  const std::size_t newline = in_.substr(0, L::recordLine + 1).find('\n');
  if (newline == std::string_view::npos) return false;
  *out = in_.substr(0, newline);
  in_.remove_prefix(newline + 1);
  return true;
}

bool Reader::record(DocRecord* out) {
  std::string_view text;
  if (!line(&text)) return false;
  std::string_view fields[6];
  int count = 0;
  for (std::size_t at = 0;;) {
    // Stops before a seventh field would be written past the array. Two spaces in a row give an
    // empty field, which number() refuses.
    if (count == 6) return false;
    const std::size_t space = text.find(' ', at);
    fields[count++] = text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (k.word == fields[0]) kind = &k;
  // The field count must match exactly: "t 1 0 5" has four, the word, two numbers and the byte
  // count.
  if (kind == nullptr || count != 1 + kind->numbers + (kind->text ? 1 : 0)) return false;
  out->kind = kind->kind;
  for (int i = 0; i < kind->numbers; ++i) {
    long value = 0;
    if (!number(fields[1 + i], &value)) return false;
    out->n[i] = static_cast<int>(value);
  }
  if (kind->text) {
    long bytes = 0;
    // The line and its newline are already gone from in_, so the count is measured against what
    // follows them. Zero passes here; check() refuses the empty text.
    if (!number(fields[count - 1], &bytes) || static_cast<std::size_t>(bytes) > in_.size()) return false;
    out->text = in_.substr(0, static_cast<std::size_t>(bytes));
    // The next record starts right after the counted bytes: in "t 0 0 2\nhip 1\n" the text is "hi"
    // and the next line "p 1".
    in_.remove_prefix(static_cast<std::size_t>(bytes));
    if (!plainText(out->text)) return false;
  }
  return check(*out);
}

bool Reader::check(const DocRecord& r) {
  const int* n = r.n;
  // Between a table's start and its first cell, and nowhere else, only a cell or its end may come.
  const bool awaitingCell = !tables_.empty() && tables_.back().lastRow < 0;
  if (awaitingCell && r.kind != DocKind::Cell && r.kind != DocKind::End) return false;
  switch (r.kind) {
    case DocKind::Paragraph:
      if (n[0] > 3) return false;
      return ++blocks_ <= L::blocks;
    case DocKind::Heading:
      if (n[0] < 1 || n[0] > L::headingLevels || n[1] > 3) return false;
      return ++blocks_ <= L::blocks;
    case DocKind::Item:
      if (n[0] < 1 || n[0] > L::listDepth || n[1] > 1) return false;
      return ++blocks_ <= L::blocks;
    case DocKind::Pre:
    case DocKind::Rule: return ++blocks_ <= L::blocks;
    case DocKind::Link: return !r.text.empty() && r.text.size() <= L::linkBytes && ++links_ <= L::links;
    case DocKind::Text:
      // With two links declared, 0, 1 and 2 pass and 3 fails, so a text cannot point forward to a
      // later link.
      if (r.text.empty() || static_cast<unsigned>(n[0]) > kAllStyles || static_cast<std::size_t>(n[1]) > links_)
        return false;
      text_ += r.text.size();
      if (!tables_.empty()) tableText_ += r.text.size();
      return text_ <= L::textBytes && tableText_ <= L::tableTextBytes && ++runs_ <= L::runs;
    case DocKind::Break: return ++runs_ <= L::runs;
    case DocKind::Image:
      return n[0] <= L::imageSide && n[1] <= L::imageSide && !r.text.empty() && r.text.size() <= L::imageNameBytes &&
             ++images_ <= L::images && ++runs_ <= L::runs;
    case DocKind::Table: {
      // These bounds come before the multiplication below: two six-digit sides would overflow an
      // int, while 160 by 16 times the weight cannot.
      if (static_cast<int>(tables_.size()) >= L::tableDepth || n[0] < 1 || n[1] < 1 || n[1] > L::tableColumns ||
          n[0] > L::gridSquares || ++tableCount_ > L::tables)
        return false;
      const int weight = tables_.empty() ? 1 : L::innerTableWeight;
      // An outer table of 10 by 8 counts 80 and an inner one of 5 by 4 counts 60, 140 in all;
      // another inner one of 3 by 3 adds 27 and goes over 160.
      squares_ += n[0] * n[1] * weight;
      if (squares_ > L::gridSquares) return false;
      OpenTable table;
      table.rows = n[0];
      table.columns = n[1];
      table.taken.assign(static_cast<std::size_t>(n[0] * n[1]), false);
      tables_.push_back(std::move(table));
      return true;
    }
    case DocKind::Cell: {
      if (tables_.empty()) return false;
      OpenTable& t = tables_.back();
      const int row = n[0], column = n[1], rowspan = n[2], colspan = n[3];
      // Row and column cannot be negative, as number() takes no sign, so only the far edges are
      // tested. This must precede the loops, which index taken without a check.
      if (rowspan < 1 || colspan < 1 || rowspan > L::cellSpan || colspan > L::cellSpan || row + rowspan > t.rows ||
          column + colspan > t.columns)
        return false;
      // In reading order, each cell after the last, and no square taken twice.
      if (row < t.lastRow || (row == t.lastRow && column <= t.lastColumn)) return false;
      for (int y = row; y < row + rowspan; ++y) {
        for (int x = column; x < column + colspan; ++x) {
          const auto square = static_cast<std::size_t>(y * t.columns + x);
          // Catches what the order test lets through: in a table three columns wide, "cell 0 0 2
          // 1" takes squares 0 and 3, so a later "cell 1 0 1 1" fails on square 3.
          if (t.taken[square]) return false;
          t.taken[square] = true;
        }
      }
      t.lastRow = row;
      t.lastColumn = column;
      return true;
    }
    case DocKind::End:
      if (tables_.empty()) return false;
      // The outer table is at the back again with its own last cell, so its order continues where
      // it stopped. Squares that no cell took are accepted.
      tables_.pop_back();
      return true;
  }
  return false;
}

std::optional<std::vector<DocRecord>> Reader::read() {
  std::string_view head;
  // A match also proves that head is long enough for the substr below, which would throw on a
  // shorter one.
  if (!line(&head) || head.substr(0, kDocMagic.size() + 1) != std::string(kDocMagic) + ' ') return std::nullopt;
  long count = 0;
  // The count is bounded before it sizes the vector.
  if (!number(head.substr(kDocMagic.size() + 1), &count) || static_cast<std::size_t>(count) > L::records)
    return std::nullopt;
  std::vector<DocRecord> records(static_cast<std::size_t>(count));
  for (DocRecord& r : records)
    if (!record(&r)) return std::nullopt;
  // Bytes left over or a table still open fail the page. A count of 0 with nothing after it gives
  // an empty vector, not nullopt.
  if (!in_.empty() || !tables_.empty()) return std::nullopt;
  return records;
}

}  // namespace

std::optional<std::vector<DocRecord>> readDoc(std::string_view bytes) { return Reader(bytes).read(); }

void DocWriter::line(std::string_view kind, std::initializer_list<long> numbers) {
  body_ += kind;
  for (const long n : numbers) {
    body_ += ' ';
    body_ += std::to_string(n);
  }
  body_ += '\n';
  // Counts one record per line, so callers append a record's text to body_ directly, without
  // another call here.
  ++records_;
}

void DocWriter::block(DocKind kind, int a, int b) {
  switch (kind) {
    case DocKind::Paragraph: line("p", {a}); break;
    case DocKind::Heading: line("h", {a, b}); break;
    case DocKind::Item: line("li", {a, b}); break;
    case DocKind::Pre: line("pre", {}); break;
    case DocKind::Rule: line("hr", {}); break;
    // Other kinds write nothing and are not counted; they have methods of their own.
    default: break;
  }
}

void DocWriter::link(std::string_view href) {
  // The size is in bytes, not characters, as the reader cuts the text by bytes.
  line("a", {static_cast<long>(href.size())});
  body_ += href;
}

void DocWriter::text(unsigned styles, int link, std::string_view text) {
  line("t", {static_cast<long>(styles), link, static_cast<long>(text.size())});
  body_ += text;
}

void DocWriter::lineBreak() { line("br", {}); }

void DocWriter::image(int width, int height, std::string_view name) {
  line("img", {width, height, static_cast<long>(name.size())});
  body_ += name;
}

void DocWriter::table(int rows, int columns) { line("table", {rows, columns}); }

void DocWriter::cell(int row, int column, int rowspan, int colspan) { line("cell", {row, column, rowspan, colspan}); }

void DocWriter::end() { line("end", {}); }

// Leaves the writer unchanged, so it can be called again after more records. A single lineBreak()
// gives "VEXA-DOC/1 1\nbr\n".
std::string DocWriter::take() const { return std::string(kDocMagic) + ' ' + std::to_string(records_) + '\n' + body_; }

}  // namespace vexa::news

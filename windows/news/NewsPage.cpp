// The news page rewritten as a bounded, flat subset of HTML: Gumbo parses, an explicit stack walks.
#include "NewsPage.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <vector>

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

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        out += c;
        break;
      default: out += c;
    }
  }
}

enum class Role {
  Drop,         // neither the element nor its text (scripts, styles, the head, form controls)
  Transparent,  // the text without the element
  Inline,       // emphasis and links
  Block,        // paragraphs, headings, lists and the like
  List,
  Item,
  Table,
  Row,
  Cell,
  Void  // br, hr, img
};

struct Mapping {
  Role role;
  const char* name;  // what is written; nullptr for Drop and Transparent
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
    case GUMBO_TAG_TRACK: return {Role::Drop, nullptr};
    case GUMBO_TAG_A: return {Role::Inline, "a"};
    case GUMBO_TAG_B: return {Role::Inline, "b"};
    case GUMBO_TAG_STRONG: return {Role::Inline, "strong"};
    case GUMBO_TAG_I: return {Role::Inline, "i"};
    case GUMBO_TAG_EM: return {Role::Inline, "em"};
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS: return {Role::Inline, "u"};
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL: return {Role::Inline, "s"};
    case GUMBO_TAG_SMALL: return {Role::Inline, "small"};
    case GUMBO_TAG_BIG: return {Role::Inline, "big"};
    case GUMBO_TAG_SUB: return {Role::Inline, "sub"};
    case GUMBO_TAG_SUP: return {Role::Inline, "sup"};
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP: return {Role::Inline, "code"};
    case GUMBO_TAG_FONT: return {Role::Inline, "font"};
    case GUMBO_TAG_P: return {Role::Block, "p"};
    case GUMBO_TAG_H1: return {Role::Block, "h1"};
    case GUMBO_TAG_H2: return {Role::Block, "h2"};
    case GUMBO_TAG_H3: return {Role::Block, "h3"};
    case GUMBO_TAG_H4: return {Role::Block, "h4"};
    case GUMBO_TAG_H5: return {Role::Block, "h5"};
    case GUMBO_TAG_H6: return {Role::Block, "h6"};
    case GUMBO_TAG_PRE: return {Role::Block, "pre"};
    case GUMBO_TAG_BLOCKQUOTE: return {Role::Block, "blockquote"};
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
    case GUMBO_TAG_CAPTION: return {Role::Block, "div"};
    case GUMBO_TAG_UL:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_DIR: return {Role::List, "ul"};
    case GUMBO_TAG_OL: return {Role::List, "ol"};
    case GUMBO_TAG_LI: return {Role::Item, "li"};
    case GUMBO_TAG_TABLE: return {Role::Table, "table"};
    case GUMBO_TAG_TR: return {Role::Row, "tr"};
    case GUMBO_TAG_TD: return {Role::Cell, "td"};
    case GUMBO_TAG_TH: return {Role::Cell, "th"};
    case GUMBO_TAG_BR: return {Role::Void, "br"};
    case GUMBO_TAG_HR: return {Role::Void, "hr"};
    case GUMBO_TAG_IMG: return {Role::Void, "img"};
    default: return {Role::Transparent, nullptr};
  }
}

bool isBlockish(Role role) { return role != Role::Inline && role != Role::Transparent && role != Role::Drop; }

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

bool plainWord(std::string_view text) {
  return !text.empty() && text.size() <= 24 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '#';
  });
}

class Writer {
 public:
  Writer(const PageLimits& limits) : limits_(limits) {}

  void walk(GumboNode* root);
  std::string take() { return std::move(out_); }

 private:
  struct Frame {
    GumboNode* node;
    unsigned next = 0;      // the next child to visit
    const char* closing;    // the tag to close when leaving, or nullptr
    bool separate = false;  // a flattened block: a break after it as before it
    bool table = false;
  };

  void enter(GumboNode* node);
  void leave(Frame& frame);
  void text(std::string_view text, bool preformatted);
  void separator();
  bool fitsGrid(const GumboElement& table, int* area) const;
  int span(const GumboElement& cell, const char* name) const;
  void openTag(const char* name, const GumboElement& element);
  bool canOpen() const { return depth_ < limits_.depth && elements_ < limits_.elements; }
  const char* top() const { return open_.empty() ? "" : open_.back(); }

  const PageLimits& limits_;
  std::string out_;
  std::vector<Frame> stack_;
  std::vector<const char*> open_;  // the tags written and not yet closed
  int depth_ = 0;
  int tables_ = 0;
  int cells_ = 0;  // grid squares of the tables written so far
  int pre_ = 0;
  std::size_t elements_ = 0;
  std::size_t images_ = 0;
  std::size_t text_ = 0;
  std::size_t run_ = 0;  // characters since the last place a line may break
  bool truncated_ = false;
  bool lastSpace_ = false;
};

void Writer::walk(GumboNode* root) {
  out_ = "<html><body>";
  enter(root);
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    const GumboVector& children = frame.node->v.element.children;
    if (truncated_ || frame.next >= children.length) {
      Frame done = frame;
      stack_.pop_back();
      leave(done);
      continue;
    }
    enter(static_cast<GumboNode*>(children.data[frame.next++]));
  }
  out_ += "</body></html>";
}

void Writer::enter(GumboNode* node) {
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
      element.tag_namespace == GUMBO_NAMESPACE_HTML ? mappingFor(element.tag) : Mapping{Role::Transparent, nullptr};
  if (mapping.role == Role::Drop || node->type == GUMBO_NODE_TEMPLATE) return;
  Frame frame{node, 0, nullptr};

  bool write = false;
  switch (mapping.role) {
    case Role::Row: write = std::string_view(top()) == "table"; break;
    case Role::Cell: write = std::string_view(top()) == "tr"; break;
    case Role::Item: write = (std::string_view(top()) == "ul" || std::string_view(top()) == "ol") && canOpen(); break;
    case Role::Table: {
      int area = 0;
      write = tables_ < limits_.tableDepth && canOpen() && fitsGrid(element, &area);
      area *= 1 + 2 * tables_;
      write = write && area <= limits_.tableCells - cells_;
      if (write) cells_ += area;
      break;
    }
    case Role::Inline:
    case Role::Block:
    case Role::List:
      // A table's cells and rows are written whenever their table is: text loose in a row is lost.
      write = canOpen() && std::string_view(top()) != "table" && std::string_view(top()) != "tr";
      break;
    case Role::Void:
      if (elements_ < limits_.elements && std::string_view(top()) != "table" && std::string_view(top()) != "tr" &&
          (element.tag != GUMBO_TAG_IMG || images_++ < limits_.images)) {
        openTag(mapping.name, element);
        open_.pop_back();
        --depth_;
      } else if (element.tag == GUMBO_TAG_IMG) {
        text(attribute(element, "alt"), false);
      } else {
        separator();
      }
      return;
    default: break;
  }

  if (write) {
    openTag(mapping.name, element);
    frame.closing = mapping.name;
    if (mapping.role == Role::Table) {
      frame.table = true;
      ++tables_;
    }
    if (element.tag == GUMBO_TAG_PRE) ++pre_;
  } else if (isBlockish(mapping.role)) {
    // Flattened: the text on lines of its own, list items marked, cells apart.
    if (mapping.role == Role::Cell) {
      text(" ", true);
    } else {
      separator();
      frame.separate = true;
      if (mapping.role == Role::Item) text("• ", true);
    }
  }
  stack_.push_back(frame);
}

void Writer::leave(Frame& frame) {
  if (frame.closing != nullptr) {
    out_ += "</";
    out_ += frame.closing;
    out_ += '>';
    open_.pop_back();
    --depth_;
    if (frame.table) --tables_;
    if (frame.node->v.element.tag == GUMBO_TAG_PRE) --pre_;
    run_ = 0;
  } else if (frame.separate) {
    separator();
  }
}

int Writer::span(const GumboElement& cell, const char* name) const {
  const std::string_view v = attribute(cell, name);
  return smallNumber(v, limits_.cellSpan) ? std::max(1, std::stoi(std::string(v))) : 1;
}

// Whether the table's grid stays within the column bound: the widest row, counting the columns
// its cells span and those that cells from the rows above reach down into. *area: the grid
// squares its cells take.
bool Writer::fitsGrid(const GumboElement& table, int* area) const {
  *area = 0;
  std::vector<int> carried(static_cast<std::size_t>(limits_.cellSpan) + 1, 0);  // columns taken in the next rows
  auto row = [&](const GumboElement& tr) {
    int width = carried[0];
    std::rotate(carried.begin(), carried.begin() + 1, carried.end());
    carried.back() = 0;
    for (unsigned i = 0; i < tr.children.length; ++i) {
      const auto* cell = static_cast<const GumboNode*>(tr.children.data[i]);
      if (cell->type != GUMBO_NODE_ELEMENT ||
          (cell->v.element.tag != GUMBO_TAG_TD && cell->v.element.tag != GUMBO_TAG_TH))
        continue;
      const int columns = span(cell->v.element, "colspan");
      const int rows = span(cell->v.element, "rowspan");
      width += columns;
      *area += columns * rows;
      for (int r = 1; r < rows; ++r) carried[static_cast<std::size_t>(r - 1)] += columns;
    }
    return width <= limits_.tableColumns && *area <= limits_.tableCells;
  };
  for (unsigned i = 0; i < table.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(table.children.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& part = child->v.element;
    if (part.tag == GUMBO_TAG_TR && !row(part)) return false;
    if (part.tag != GUMBO_TAG_TBODY && part.tag != GUMBO_TAG_THEAD && part.tag != GUMBO_TAG_TFOOT) continue;
    for (unsigned j = 0; j < part.children.length; ++j) {
      const auto* tr = static_cast<const GumboNode*>(part.children.data[j]);
      if (tr->type == GUMBO_NODE_ELEMENT && tr->v.element.tag == GUMBO_TAG_TR && !row(tr->v.element)) return false;
    }
  }
  return true;
}

void Writer::openTag(const char* name, const GumboElement& element) {
  out_ += '<';
  out_ += name;
  const std::string_view tag(name);
  auto put = [this](const char* key, std::string_view value) {
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    appendEscaped(out_, value.substr(0, 2048), true);
    out_ += '"';
  };
  if (tag == "a") {
    if (const std::string_view href = attribute(element, "href"); !href.empty()) put("href", href);
  } else if (tag == "img") {
    if (const std::string_view src = attribute(element, "src"); !src.empty()) put("src", src);
    if (const std::string_view alt = attribute(element, "alt"); !alt.empty()) put("alt", alt.substr(0, 256));
    for (const char* key : {"width", "height"})
      if (const std::string_view v = attribute(element, key); smallNumber(v, limits_.imageSide)) put(key, v);
  } else if (tag == "td" || tag == "th") {
    for (const char* key : {"colspan", "rowspan"})
      if (const std::string_view v = attribute(element, key); smallNumber(v, limits_.cellSpan)) put(key, v);
  } else if (tag == "font") {
    if (const std::string_view color = attribute(element, "color"); plainWord(color)) put("color", color);
  } else if (tag == "table") {
    out_ += " border=\"1\" cellspacing=\"0\"";
  }
  if (tag == "div" && element.tag == GUMBO_TAG_CENTER) {
    put("align", "center");
  } else if (tag == "p" || tag == "div" || tag[0] == 'h' || tag == "td" || tag == "th") {
    const std::string align = lower(attribute(element, "align"));
    if (align == "left" || align == "center" || align == "right") put("align", align);
  }
  out_ += '>';
  open_.push_back(name);
  ++depth_;
  ++elements_;
  run_ = 0;
}

void Writer::separator() {
  if (elements_ < limits_.elements && !open_.empty() && std::string_view(top()) != "table" &&
      std::string_view(top()) != "tr") {
    out_ += "<br>";
    ++elements_;
  } else {
    out_ += ' ';
  }
  run_ = 0;
}

void Writer::text(std::string_view text, bool preformatted) {
  // Text loose in a table or row would be dropped by the layout: it is kept out of the subset
  // only when it is blank, which is all the parser leaves there.
  for (std::size_t i = 0; i < text.size() && !truncated_;) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view ch = text.substr(i, length);
    i += length;
    if (text_ + ch.size() > limits_.textBytes) {
      truncated_ = true;
      out_ += "<br>";
      out_ += kTruncatedNote;
      return;
    }
    const bool space = ch.size() == 1 && std::isspace(static_cast<unsigned char>(ch[0]));
    if (space && !preformatted) {
      // Runs of white space show as one, and count as one.
      if (lastSpace_) continue;
      lastSpace_ = true;
      run_ = 0;
      text_ += 1;
      out_ += ' ';
      continue;
    }
    lastSpace_ = false;
    text_ += ch.size();
    if (space) {
      run_ = 0;
    } else if (++run_ > limits_.wordChars) {
      out_ += "\u200b";  // a zero-width space: a place for the line to break
      run_ = 1;
    }
    if (preformatted && ch == "\n") run_ = 0;
    appendEscaped(out_, ch, false);
  }
}

}  // namespace

std::string capTags(std::string_view html, std::size_t maxTags) {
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
    if (const std::size_t gt = html.find('>', nameEnd); gt != std::string_view::npos) stop = gt + 1;
    ++tags;
    if (over)
      out += ' ';
    else
      out.append(html.substr(i, stop - i));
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

std::string boundedPage(std::string_view html, const PageLimits& limits) {
  const std::string capped = capTags(html, limits.parserTags);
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

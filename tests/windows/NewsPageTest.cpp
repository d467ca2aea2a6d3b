// The page as the view gets it: what stays, what goes, and bounds that hold for any page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "NewsDoc.h"
#include "NewsPage.h"

namespace {

using vexa::news::capTags;
using vexa::news::DocKind;
using vexa::news::kTruncatedNote;
using vexa::news::pageDoc;
using vexa::news::PageLimits;
using vexa::news::readDoc;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

std::string manyAttributes(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += " a" + std::to_string(i);
  return out;
}

// A page's description as a text picture, one line a block: [p2] a paragraph aligned to the
// centre, [h1 0], [li 2 1], [pre], [hr]; styled text as {3:text} (bold and italic), a link as
// <href|text>, a break as |, an image as [img name w h], tables as [table r c] [cell r c rs cs]
// [end]. The description must be one the game accepts: the picture is empty otherwise.
std::string picture(const std::string& doc) {
  const auto records = readDoc(doc);
  EXPECT_TRUE(records.has_value()) << doc.substr(0, 400);
  if (!records) return {};
  std::string out;
  std::vector<std::string> links;
  for (const auto& r : *records) {
    const std::string text(r.text);
    switch (r.kind) {
      case DocKind::Paragraph: out += "\n[p" + std::to_string(r.n[0]) + "]"; break;
      case DocKind::Heading: out += "\n[h" + std::to_string(r.n[0]) + " " + std::to_string(r.n[1]) + "]"; break;
      case DocKind::Item: out += "\n[li " + std::to_string(r.n[0]) + " " + std::to_string(r.n[1]) + "]"; break;
      case DocKind::Pre: out += "\n[pre]"; break;
      case DocKind::Rule: out += "\n[hr]"; break;
      case DocKind::Link: links.push_back(text); break;
      case DocKind::Text:
        if (r.n[1] > 0)
          out += "<" + links[static_cast<std::size_t>(r.n[1] - 1)] + "|" + text + ">";
        else if (r.n[0] != 0)
          out += "{" + std::to_string(r.n[0]) + ":" + text + "}";
        else
          out += text;
        break;
      case DocKind::Break: out += "|"; break;
      case DocKind::Image:
        out += "[img " + text + " " + std::to_string(r.n[0]) + " " + std::to_string(r.n[1]) + "]";
        break;
      case DocKind::Table: out += "\n[table " + std::to_string(r.n[0]) + " " + std::to_string(r.n[1]) + "]"; break;
      case DocKind::Cell:
        out += "\n[cell " + std::to_string(r.n[0]) + " " + std::to_string(r.n[1]) + " " + std::to_string(r.n[2]) + " " +
               std::to_string(r.n[3]) + "]";
        break;
      case DocKind::End: out += "\n[end]"; break;
    }
  }
  return out;
}

TEST(NewsPage, KeepsWhatANewsPageNeedsAndNothingElse) {
  const struct {
    const char* what;
    std::string page;
    std::vector<std::string> kept;
    std::vector<std::string> gone;
  } cases[] = {
      {"structure",
       "<h2 align=center class=x>标题</h2><p>一 <b>粗</b> <em>斜<b>体</b></em><br>二</p><ul><li>甲<li>乙<ol><li>丙"
       "</ol></ul><a href=\"http://example.org/?a=1&amp;b=2\" style=\"x\">链接</a><img src=\"p.png\" width=40 "
       "height=99999 alt=图><hr><pre>a\n  b</pre>",
       {"[h2 2]标题", "[p0]一 {1:粗} {2:斜}{3:体}|二", "[li 1 0]甲\n[li 1 0]乙\n[li 2 1]丙",
        "<http://example.org/?a=1&b=2|链接>[img p.png 40 0]", "[hr]", "[pre]a|  b"},
       {"class", "style", "99999", "图"}},
      {"scripts, styles, the head and event attributes",
       "<head><title>题</title><style>p{}</style><script>var s='S1';</script></head>"
       "<p onclick=\"steal()\">正文</p><SCRIPT>document.write('S2')</SCRIPT><script>unterminated S3",
       {"[p0]正文"},
       {"S1", "S2", "S3", "steal", "p{}", "题"}},
      {"text is text", "<p>1 &lt; 2 &amp;&amp; 3 > 2 \"q\"</p>", {"1 < 2 && 3 > 2 \"q\""}, {}},
      {"tables two deep, the third as text",
       "<table><tr><td>外<table><tr><td>中<table><tr><td>内一<td>内二</table></table></table>",
       {"[table 1 1]\n[cell 0 0 1 1]外\n[table 1 1]\n[cell 0 0 1 1]中", "内一 内二", "[end]\n[end]"},
       {}},
      {"unknown elements give their text",
       "<section><article><marquee>走马</marquee></article></section>",
       {"走马"},
       {"marquee"}},
      {"white space collapses, and none starts a block", "<p>a    \n\n\t  b</p>\n\n<p>  c</p>", {"[p0]a b\n[p0]c"}, {}},
      {"control characters and addresses with line ends",
       "<p>a\x01\x7f b<a href=\"ja\nva\tscript:x\">l</a><img src=\"\x02.png\" alt=替></p>",
       {"[p0]a", " b<javascript:x|l>[img \ufffd.png 0 0]"},
       {"\x01", "\x7f", "\x02"}},
      {"rows of a table in reading order, spans placed around each other",
       "<table><tr><td rowspan=2>a<td>b<tr><td>c</table>",
       {"[table 2 2]\n[cell 0 0 2 1]a\n[cell 0 1 1 1]b\n[cell 1 1 1 1]c\n[end]"},
       {}},
  };
  for (const auto& c : cases) {
    const std::string out = picture(pageDoc(c.page));
    for (const auto& piece : c.kept)
      EXPECT_NE(out.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << out;
    for (const auto& piece : c.gone)
      EXPECT_EQ(out.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << out;
  }
}

// Whatever the page, its description is one the game accepts, and its text is all there or ends
// with the note that says it is not.
TEST(NewsPage, HostilePagesComeOutWithinTheDescriptionsBounds) {
  const struct {
    const char* what;
    std::string page;
    bool endSurvives;  // the closing words make it through (the page's text is not too long)
  } cases[] = {
      {"5000 nested tables", repeat("<table><tr><td>", 5000) + "END", true},
      {"20000 nested divs", repeat("<div>", 20000) + "END", true},
      {"20000 nested lists", repeat("<ul><li>", 20000) + "END", true},
      {"20000 nested bold", repeat("<b>", 20000) + "END", true},
      {"1 MiB of spans", repeat("<span>", (1 << 20) / 6) + "END", true},
      {"formatting reopened in every block", repeat("<div><i id=1>x</div>", 3000) + "END", true},
      {"a style change at every letter", repeat("<b>x</b>y", 3000) + "END", false},
      {"5000 images", repeat("<img src=a.png width=2000 height=2000>", 5000) + "END", true},
      {"3000 paragraphs", repeat("<p>x</p>", 3000) + "END", true},
      {"3000 links", repeat("<a href=x>y</a> ", 3000) + "END", true},
      {"one 1 MiB word", std::string(1 << 20, 'w') + "END", false},
      {"a tag with 100 000 attributes", "<p" + manyAttributes(100000) + ">END", true},
  };
  // The parser's cap on tags keeps most of these small; without it the description's own bounds
  // (blocks, runs, links, images) are what end them.
  PageLimits uncapped;
  uncapped.parserTags = 20000;
  for (const auto& c : cases) {
    // (Deep nesting uncapped costs the parser its square: those stay capped.)
    if (std::string_view(c.what).find("nested") == std::string_view::npos) {
      EXPECT_FALSE(picture(pageDoc(c.page, uncapped)).empty()) << c.what << " (tags uncapped)";
    }
    const std::string out = picture(pageDoc(c.page));
    ASSERT_FALSE(out.empty()) << c.what;
    if (c.endSurvives)
      EXPECT_NE(out.find("END"), std::string::npos) << c.what;
    else
      EXPECT_NE(out.find(kTruncatedNote), std::string::npos) << c.what;
  }
}

// The layout's cost grows with a table's grid: a table wider than the bound, counting the columns
// its cells span and those that cells above reach down into, is lines of text; a span past the
// bound is dropped.
TEST(NewsPage, TablesStayWithinTheirGrid) {
  const PageLimits limits;  // 16 columns, spans of 4
  auto row = [](const std::string& cell, int n) {
    return "<tr>" + repeat(cell, static_cast<std::size_t>(n)) + "</tr>";
  };
  const struct {
    const char* what;
    std::string page;
    bool table;  // written as a table
    std::vector<std::string> kept;
    std::vector<std::string> gone;
  } cases[] = {
      {"16 columns", "<table>" + row("<td>c</td>", 16) + "</table>", true, {"[table 1 16]"}, {}},
      {"17 columns", "<table>" + row("<td>c</td>", 17) + "</table>", false, {"c c c"}, {}},
      {"spans counted", "<table>" + row("<td colspan=4>c</td>", 5) + "</table>", false, {}, {}},
      {"a span past the bound dropped, its cell kept",
       "<table>" + row("<td colspan=20 rowspan=20>c</td>", 2) + "</table>",
       true,
       {"[table 1 2]", "[cell 0 1 1 1]c"},
       {}},
      {"spans within the bound kept",
       "<table>" + row("<td colspan=4 rowspan=2>c</td>", 4) + "</table>",
       true,
       {"[table 2 16]", "[cell 0 12 2 4]"},
       {}},
      {"rows spanned from above count",
       "<table>" + row("<td rowspan=4>r</td>", 8) + row("<td>c</td>", 9) + "</table>",
       false,
       {},
       {}},
      {"the rows past a span are free again",
       "<table>" + row("<td rowspan=2>r</td>", 8) + row("<td>c</td>", 8) + row("<td>c</td>", 16) + "</table>",
       true,
       {"[cell 1 15 1 1]", "[cell 2 15 1 1]"},
       {}},
      {"160 grid squares in all", "<table>" + repeat(row("<td>c</td>", 16), 10) + "</table>", true, {}, {}},
      {"161 grid squares in all",
       "<table>" + repeat(row("<td>c</td>", 16), 10) + row("<td>c</td>", 1) + "</table>",
       false,
       {},
       {}},
      {"spans counted by their squares",
       "<table>" + repeat(row("<td colspan=4 rowspan=4>c</td>", 4) + "<tr></tr><tr></tr><tr></tr>", 3) + "</table>",
       false,
       {},
       {}},
      {"the budget is the page's",
       "<table>" + repeat(row("<td>c</td>", 16), 6) + "</table><table>" + repeat(row("<td>d</td>", 16), 6) + "</table>",
       true,
       {"[cell 5 15 1 1]c"},
       {"[cell 0 0 1 1]d"}},
      {"text past the tables' budget",
       "<table><tr><td>" + std::string(1000, 'x') + "</td></tr></table>",
       false,
       {},
       {}},
      {"the tables' text budget is the page's",
       "<table><tr><td>" + std::string(600, 'x') + "</td></tr></table><table><tr><td>" + std::string(600, 'y') +
           "</td></tr></table>",
       true,
       {"[cell 0 0 1 1]x"},
       {"[cell 0 0 1 1]y"}},
      {"an inner table costs three times its squares",
       "<table><tr><td><table>" + repeat(row("<td>c</td>", 16), 3) + "</table></td></tr></table>",
       true,
       {"[table 3 16]"},
       {}},
      {"an inner table past that is text",
       "<table><tr><td><table>" + repeat(row("<td>c</td>", 16), 4) + "</table></td></tr></table>",
       true,
       {"[table 1 1]"},
       {"[table 4 16]"}},
  };
  for (const auto& c : cases) {
    const std::string out = picture(pageDoc(c.page, limits));
    EXPECT_EQ(count(out, "[table") > 0, c.table) << c.what << "\n" << out;
    for (const auto& piece : c.kept)
      EXPECT_NE(out.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << out;
    for (const auto& piece : c.gone)
      EXPECT_EQ(out.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << out;
  }
}

TEST(NewsPage, LongWordsGetPlacesToBreak) {
  const std::string out = picture(pageDoc("<p>" + std::string(200, 'w') + "</p>"));
  EXPECT_EQ(count(out, "\u200b"), 4u);  // after every 40 characters
}

// The tags past the cap go, their text stays; script text past it is not let loose as text. A tag
// with too many attributes keeps its name, quoted values read as the parser reads them.
TEST(NewsPage, TagsPastTheParsersCapLeaveTheirTextOnly) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"<p>a</p><p>b</p>", "<p>a</p> b "},
      {"<p>a</p><!-- c --><b>b</b>", "<p>a</p> b "},
      {"<p>a</p><script>if (x<b) y();</script>c", "<p>a</p>  c"},
      {"<p>a</p>1 < 2 <3", "<p>a</p>1 < 2 <3"},
      {"<script>x<b></script><p>a", "<script>x<b></script> a"},
      {"<p a b c>x", "<p>x"},
      {"<p a=1 b='2'>x", "<p a=1 b='2'>x"},
      {"<p a=\"> b c d\">x", "<p a=\"> b c d\">x"},
      {"<p a/b/c>x", "<p>x"},
  };
  for (const auto& c : cases) EXPECT_EQ(capTags(c.in, 2, 2), c.out) << c.in;
}

}  // namespace

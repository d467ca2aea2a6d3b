// The page as the view gets it: what stays, what goes, and bounds that hold for any page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "NewsPage.h"

namespace {

using vexa::news::boundedPage;
using vexa::news::capTags;
using vexa::news::kTruncatedNote;
using vexa::news::PageLimits;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The deepest nesting of the elements written, the void ones aside.
int depthOf(const std::string& html) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    if (html.compare(at, 2, "</") == 0) {
      --depth;
      continue;
    }
    const bool isVoid =
        html.compare(at, 3, "<br") == 0 || html.compare(at, 3, "<hr") == 0 || html.compare(at, 4, "<img") == 0;
    if (!isVoid) deepest = std::max(deepest, ++depth);
  }
  EXPECT_EQ(depth, 0) << "unbalanced";
  return deepest;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(NewsPage, KeepsWhatANewsPageNeedsAndNothingElse) {
  const struct {
    const char* what;
    std::string page;
    std::vector<std::string> kept;
    std::vector<std::string> gone;
  } cases[] = {
      {"structure",
       "<h2 align=center class=x>标题</h2><p>一 <b>粗</b> <em>斜</em><br>二</p><ul><li>甲<li>乙</ul>"
       "<a href=\"http://example.org/?a=1&amp;b=2\" style=\"x\">链接</a><img src=\"p.png\" width=40 height=99999 "
       "alt=图>",
       {"<h2 align=\"center\">标题</h2>", "<b>粗</b>", "<em>斜</em>", "<br>", "<li>甲</li><li>乙</li>",
        "<a href=\"http://example.org/?a=1&amp;b=2\">链接</a>", "<img src=\"p.png\" alt=\"图\" width=\"40\">"},
       {"class", "style", "99999"}},
      {"scripts, styles, the head and event attributes",
       "<head><title>题</title><style>p{}</style><script>var s='S1';</script></head>"
       "<p onclick=\"steal()\">正文</p><SCRIPT>document.write('S2')</SCRIPT><script>unterminated S3",
       {"<p>正文</p>"},
       {"S1", "S2", "S3", "steal", "p{}", "题"}},
      {"text is escaped", "<p>1 &lt; 2 &amp;&amp; 3 > 2 \"q\"</p>", {"1 &lt; 2 &amp;&amp; 3 &gt; 2 \"q\""}, {}},
      {"tables two deep, the third as text",
       "<table><tr><td>外<table><tr><td>中<table><tr><td>内一<td>内二</table></table></table>",
       {"外", "中", "内一", "内二"},
       {}},
      {"unknown elements give their text",
       "<section><article><marquee>走马</marquee></article></section>",
       {"走马"},
       {"marquee"}},
      {"white space collapses", "<p>a    \n\n\t  b</p>", {"a b"}, {}},
  };
  for (const auto& c : cases) {
    const std::string out = boundedPage(c.page);
    for (const auto& piece : c.kept)
      EXPECT_NE(out.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << out;
    for (const auto& piece : c.gone)
      EXPECT_EQ(out.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << out;
  }
  EXPECT_EQ(count(boundedPage(cases[3].page), "<table"), 2u);
}

// Whatever the page, the subset stays shallow and small, and its text is all there or ends with
// the note that says it is not.
TEST(NewsPage, HostilePagesComeOutShallowAndSmall) {
  const PageLimits limits;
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
      {"5000 images", repeat("<img src=a.png width=2000 height=2000>", 5000) + "END", true},
      {"3000 paragraphs", repeat("<p>x</p>", 3000) + "END", true},
      {"one 1 MiB word", std::string(1 << 20, 'w') + "END", false},
  };
  for (const auto& c : cases) {
    const std::string out = boundedPage(c.page, limits);
    EXPECT_LE(depthOf(out), limits.depth + 3) << c.what;
    EXPECT_LT(out.size(), limits.textBytes * 3 + limits.elements * 64) << c.what;
    EXPECT_LE(count(out, "<table"), limits.elements) << c.what;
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
      {"16 columns", "<table>" + row("<td>c</td>", 16) + "</table>", true, {}, {}},
      {"17 columns", "<table>" + row("<td>c</td>", 17) + "</table>", false, {"c c c"}, {}},
      {"spans counted", "<table>" + row("<td colspan=4>c</td>", 5) + "</table>", false, {}, {}},
      {"a span past the bound dropped, its cell kept",
       "<table>" + row("<td colspan=20 rowspan=20>c</td>", 2) + "</table>",
       true,
       {"<td>c</td>"},
       {"colspan", "rowspan"}},
      {"spans within the bound kept",
       "<table>" + row("<td colspan=4 rowspan=2>c</td>", 4) + "</table>",
       true,
       {"colspan=\"4\" rowspan=\"2\""},
       {}},
      {"rows spanned from above count",
       "<table>" + row("<td rowspan=4>r</td>", 8) + row("<td>c</td>", 9) + "</table>",
       false,
       {},
       {}},
      {"the rows past a span are free again",
       "<table>" + row("<td rowspan=2>r</td>", 8) + row("<td>c</td>", 8) + row("<td>c</td>", 16) + "</table>",
       true,
       {},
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
       {"<td>c</td>"},
       {"<td>d</td>"}},
  };
  for (const auto& c : cases) {
    const std::string out = boundedPage(c.page, limits);
    EXPECT_EQ(count(out, "<table") > 0, c.table) << c.what << "\n" << out;
    for (const auto& piece : c.kept)
      EXPECT_NE(out.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << out;
    for (const auto& piece : c.gone)
      EXPECT_EQ(out.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << out;
  }
}

TEST(NewsPage, LongWordsGetPlacesToBreak) {
  const std::string out = boundedPage("<p>" + std::string(200, 'w') + "</p>");
  EXPECT_EQ(count(out, "\u200b"), 4u);  // after every 40 characters
}

// The tags past the cap go, their text stays; script text past it is not let loose as text.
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
  };
  for (const auto& c : cases) EXPECT_EQ(capTags(c.in, 2), c.out) << c.in;
}

}  // namespace

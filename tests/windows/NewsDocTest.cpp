// The game's side of the page's description: the view builds what it accepts, and a description
// past any bound, of an unknown kind or with a number out of place, from a program that frames it
// well, is a failure to load. Fed through the view by a stand-in program that prints the answer.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <string>

#include "LoadWatch.h"
#include "NewsDoc.h"
#include "NewsView.h"

namespace {

using L = vexa::news::DocLimits;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A description of n records in all, the header counting them.
std::string doc(const std::string& records, std::size_t n) {
  return "VEXA-DOC/1 " + std::to_string(n) + "\n" + records;
}

// The length is in bytes, not characters: 标题 is six bytes in UTF-8, giving "t 0 0 6". No line end
// follows the text, so the next record starts right behind its last byte.
std::string text(const std::string& t, int styles = 0, int link = 0) {
  return "t " + std::to_string(styles) + " " + std::to_string(link) + " " + std::to_string(t.size()) + "\n" + t;
}

// Loads a page through a stand-in news program that answers with description, well framed.
struct Load {
  // True only if the load both finished within the wait and succeeded.
  bool ok = false;
  QString reason;
  QString shown;
};

// Writes the framed answer to a file, has the view run a program that prints it, and waits for the
// load. The temporary directory lives until the return, so the files are there for as long as the
// program needs them. If a file cannot be opened, the result is a failed load with an empty
// reason.
Load loadDescription(const std::string& description, NewsView& view) {
  QTemporaryDir dir;
  // The page's address on a line of its own comes before the description, and the frame's size
  // counts both. For a single "p 0" record that is 23 + 13 + 4 = 40 bytes.
  const QByteArray payload = "http://a.example/news/\n" + QByteArray::fromStdString(description);
  QFile answer(dir.filePath("answer"));
  QFile script(dir.filePath("news"));
  if (!answer.open(QIODevice::WriteOnly) || !script.open(QIODevice::WriteOnly)) return {};
  answer.write("VEXA-NEWS/1 page 0 " + QByteArray::number(payload.size()) + "\n" + payload);
  // Closing writes out what is buffered, so the program finds the whole answer.
  answer.close();
#ifdef _WIN32
  // This test program again, as a program that says what the file holds (main.cpp).
  qputenv("VEXA_NEWS_ANSWER_FILE", QFile::encodeName(answer.fileName()));
  view.setProgram(QCoreApplication::applicationFilePath());
#else
  // exec puts cat in the shell's place, so the process the view started is the one that writes the
  // answer.
  script.write("#!/bin/sh\nexec cat " + QFile::encodeName(answer.fileName()) + "\n");
  // Closed before it is run, as Linux refuses to execute a file that is open for writing.
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  view.setProgram(script.fileName());
#endif
  const WatchedLoad load = watchLoad(view, QUrl("http://a.example/news/"), 8000);
#ifdef _WIN32
  // Child processes inherit the environment, so the variable is taken back once this load is over.
  qunsetenv("VEXA_NEWS_ANSWER_FILE");
#endif
  return {load.finished && load.ok, view.failureReason(), view.shownText()};
}

TEST(NewsDoc, TheViewBuildsThePageFromItsDescription) {
  // These are 24 records, the count given to doc() below. Link 1 names the first "a" record, and 0
  // means no link. The first cell spans two rows, so the second row only has a cell for column 1.
  // The numbers in front of more.htm and pic.png are their lengths in bytes.
  const std::string records = "h 1 2\n" + text("标题") + "p 0\n" + text("一") + text("粗", 1) + "a 8\nmore.htm" +
                              text("链接", 0, 1) + "br\n" + text("二") + "li 1 0\n" + text("甲") + "li 2 1\n" +
                              text("乙") + "table 2 2\ncell 0 0 2 1\n" + text("左") + "cell 0 1 1 1\n" + text("右上") +
                              "cell 1 1 1 1\n" + text("右下") + "end\n" + "p 0\nimg 4 4 7\npic.png" + text("完");
  NewsView view;
  view.resize(334, 276);
  const Load load = loadDescription(doc(records, 24), view);
  ASSERT_TRUE(load.ok) << load.reason.toStdString();
  // 一粗链接 is looked for as one piece although it comes from three runs, so nothing may be inserted
  // between runs of a paragraph.
  for (const char* piece : {"标题", "一粗链接", "二", "甲", "乙", "左", "右上", "右下", "完"})
    EXPECT_TRUE(load.shown.contains(QString::fromUtf8(piece))) << piece << "\n" << load.shown.toStdString();

  QTextDocument* page = view.document();
  EXPECT_EQ(page->firstBlock().blockFormat().headingLevel(), 1);
  EXPECT_EQ(page->firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
  QTextTable* table = nullptr;
  int items = 0;
  bool boldSeen = false;
  QString href;
  // Walking the document's blocks also visits those inside table cells, which is how the table is
  // found from a cursor.
  for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
    if (block.textList() != nullptr) ++items;
    if (QTextTable* t = QTextCursor(block).currentTable()) table = t;
    // A fragment ends where the character format changes, so the bold run and the link each come
    // up on their own.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (it.fragment().text() == u"粗") boldSeen = f.fontWeight() == QFont::Bold;
      if (f.isAnchor()) href = f.anchorHref();
    }
  }
  // One item at depth 1 and one at depth 2, of different list kinds.
  EXPECT_EQ(items, 2);
  EXPECT_TRUE(boldSeen);
  EXPECT_EQ(href, "more.htm");
  // Fatal, because the checks below dereference the pointer.
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->cellAt(0, 0).rowSpan(), 2);
}

// Well framed and hostile: each is a failure to load, and the page shown before stays away.
TEST(NewsDoc, DescriptionsPastAnyBoundAreFailures) {
  // The smallest cell: row 0, column 0, spanning one row and one column.
  const std::string cell = "cell 0 0 1 1\n";
  // Apart from the cases about the count itself, the header's number matches the records, so a
  // wrong count cannot be what gets a case refused. Three nested tables, for example, are three
  // table, three cell and three end records: 9.
  const struct {
    const char* what;
    // Squares are rows times columns, and 160 is the most a page may have: 12 by 16 is 192, and
    // two tables of 6 by 16 reach the same sum. A table inside another counts three times, so 4 by
    // 16 inside 1 by 1 makes 1 + 3 * 64 = 193. Eight runs of an eighth of the text bound plus one
    // byte exceed it together, while each alone stays below.
    std::string description;
  } cases[] = {
      // Tables: nested, huge, spanning or placed where they may not be.
      {"three tables deep", doc(repeat("table 1 1\n" + cell, 3) + "end\nend\nend\n", 9)},
      {"17 columns", doc("table 1 17\n" + cell + "end\n", 3)},
      {"161 rows", doc("table 161 1\n" + cell + "end\n", 3)},
      {"12 by 16 squares", doc("table 12 16\n" + cell + "end\n", 3)},
      {"two tables past the page's squares", doc(repeat("table 6 16\n" + cell + "end\n", 2), 6)},
      {"an inner table counted three times", doc("table 1 1\n" + cell + "table 4 16\n" + cell + "end\nend\n", 6)},
      {"a span past the bound", doc("table 1 8\ncell 0 0 1 5\nend\n", 3)},
      {"a span past the table", doc("table 2 2\ncell 1 1 2 1\nend\n", 3)},
      {"cells overlapping", doc("table 2 2\ncell 0 0 2 2\ncell 1 1 1 1\nend\n", 4)},
      {"cells out of order", doc("table 2 2\ncell 1 0 1 1\ncell 0 1 1 1\nend\n", 4)},
      {"text between a table and its first cell", doc("table 1 1\n" + text("x") + cell + "end\n", 4)},
      {"a cell outside a table", doc(cell, 1)},
      {"an end without a table", doc("end\n", 1)},
      {"a table never closed", doc("table 1 1\n" + cell, 2)},
      {"41 tables", doc(repeat("table 1 1\n" + cell + "end\n", 41), 123)},
      // Lists, blocks, runs, text.
      {"a list 7 deep", doc("li 7 0\n", 1)},
      {"a list of a third kind", doc("li 1 2\n", 1)},
      {"a heading of level 7", doc("h 7 0\n", 1)},
      {"a paragraph past the bound", doc(repeat("p 0\n", L::blocks + 1), L::blocks + 1)},
      {"a break past the runs' bound", doc(repeat("br\n", L::runs + 1), L::runs + 1)},
      {"table text past its bound", doc("table 1 2\ncell 0 0 1 1\n" + text(std::string(L::tableTextBytes, 'x')) +
                                            "cell 0 1 1 1\n" + text("y") + "end\n",
                                        6)},
      {"one run past the text bound", doc(text(std::string(L::textBytes + 1, 'x')), 1)},
      {"runs past the text bound together", doc(repeat(text(std::string(L::textBytes / 8 + 1, 'x')), 8), 8)},
      {"an empty run", doc("t 0 0 0\n", 1)},
      {"more records declared than the bound", doc(repeat("hr\n", L::records + 1), L::records + 1)},
      // Links and images.
      {"a link never declared", doc(text("x", 0, 1), 1)},
      {"201 links", doc(repeat("a 1\nx", 201), 201)},
      {"a link of 2049 bytes", doc("a 2049\n" + std::string(2049, 'x'), 1)},
      {"31 images", doc(repeat("img 0 0 1\nx", 31), 31)},
      {"an image 401 pixels wide", doc("img 401 1 1\nx", 1)},
      // Kinds and numbers.
      {"an unknown kind", doc("div 0\n", 1)},
      {"an unknown style", doc(text("x", 32), 1)},
      {"a leading zero", doc("p 01\n", 1)},
      {"a sign", doc("p -1\n", 1)},
      {"an alignment of 4", doc("p 4\n", 1)},
      {"a number in another base", doc("table 0x1 1\n" + cell + "end\n", 3)},
      {"a number of seven digits", doc("t 0 0 1000000\nx", 1)},
      {"two spaces", doc("p  0\n", 1)},
      {"a space at the end", doc("p 0 \n", 1)},
      {"a number missing", doc("h 1\n", 1)},
      {"a number too many", doc("p 0 0\n", 1)},
      {"a record line of 49 bytes", doc("p 0" + std::string(46, ' ') + "\n", 1)},
      {"a text's length past the end", doc("t 0 0 9\nx", 1)},
      {"fewer records than declared", doc("p 0\n", 2)},
      {"bytes after the last record", doc("p 0\nx", 1)},
      {"another version", "VEXA-DOC/2 1\np 0\n"},
      // Text the layout would read as more than characters.
      {"a control character", doc(text("a\x01"), 1)},
      {"a line end", doc(text("a\nb"), 1)},
      {"a paragraph separator", doc(text("a\u2029b"), 1)},
      {"an object mark", doc(text("a\ufffcb"), 1)},
      {"not UTF-8", doc(text("a\xff"), 1)},
      {"an overlong encoding", doc(text("\xc0\xaf"), 1)},
      {"a surrogate", doc(text("\xed\xa0\x80"), 1)},
  };
  // One view serves all the cases, so each failure follows on the state the previous load left.
  NewsView view;
  view.resize(334, 276);
  // Must succeed, or the later check that this text is gone would prove nothing.
  ASSERT_TRUE(loadDescription(doc("p 0\n" + text("上一页"), 2), view).ok);
  for (const auto& c : cases) {
    const Load load = loadDescription(c.description, view);
    EXPECT_FALSE(load.ok) << c.what;
    // The same message is required throughout, so a load that failed with a different one does not
    // pass for a refused description.
    EXPECT_EQ(load.reason, QStringLiteral("网络错误（代码 2）。")) << c.what;
    // The good page is loaded only once: the first case shows that a failure removes it, the later
    // ones that it does not come back.
    EXPECT_FALSE(load.shown.contains("上一页")) << c.what;
  }
}

// The most each bound allows is a page, shown: the limits are where they say.
TEST(NewsDoc, DescriptionsAtEveryBoundAreShown) {
  // Cells go row by row, left to right, since cells out of order are refused. With 160 cells and
  // 160 texts plus the table and its end, this makes 322 records.
  std::string grid = "table 10 16\n";
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 16; ++c) grid += "cell " + std::to_string(r) + " " + std::to_string(c) + " 1 1\n" + text("x");
  // Counterparts of the refused cases, one step lower: depth 6 against 7, 200 links against 201,
  // 30 images against 31. The inner table's cell starts at column 12 and spans 4, which is both
  // the widest span and exactly up to the edge of 16 columns. Style 31 sets all five style bits
  // where 32 is unknown, and link 200 names the last one declared.
  const struct {
    const char* what;
    std::string description;
  } cases[] = {
      {"160 squares", doc(grid + "end\n", 322)},  // 160 runs of text: 160 bytes in the table
      {"an inner table of 16 squares, counted three times",
       doc("table 1 1\n" + std::string("cell 0 0 1 1\n") + "table 1 16\ncell 0 12 1 4\nend\nend\n", 6)},
      {"a list 6 deep", doc("li 6 1\n" + text("x"), 2)},
      {"as many paragraphs as the bound", doc(repeat("p 0\n", L::blocks), L::blocks)},
      {"as many runs as the bound", doc(repeat("br\n", L::runs), L::runs)},
      {"the table text bound",
       doc("table 1 1\ncell 0 0 1 1\n" + text(std::string(L::tableTextBytes, 'x')) + "end\n", 4)},
      {"the text bound in one run", doc(text(std::string(L::textBytes, 'x')), 1)},
      {"200 links of 2048 bytes", doc(repeat("a 2048\n" + std::string(2048, 'l'), 200) + text("x", 31, 200), 201)},
      {"30 images of 400 pixels", doc(repeat("img 400 400 5\na.png", 30), 30)},
  };
  NewsView view;
  view.resize(334, 276);
  for (const auto& c : cases) {
    const Load load = loadDescription(c.description, view);
    // Not fatal, so one bound set too low does not hide the others. Only the load's success is
    // checked here, not the text shown.
    EXPECT_TRUE(load.ok) << c.what << ": " << load.reason.toStdString();
  }
}

}  // namespace

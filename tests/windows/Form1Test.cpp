// The news window: loading from creation, fixed size, closing only hides it.
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "TestHttpServer.h"
#include "Unit1.h"

namespace {

TEST(Form1, StartsLoadingWhenCreatedBeforeBeingShown) {
  TestHttpServer server;
  server.route("/form2/news.htm", HttpReply::page("<p>今日新闻</p>"));
  TForm1 form(server.url("/form2/news.htm"));
  // The spy is attached after the constructor has started the load, so finished must come later,
  // from the event loop; a signal sent during construction would be missed and the wait would time
  // out.
  QSignalSpy spy(form.WebBrowser1, &NewsView::finished);
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_TRUE(spy.first().first().toBool());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(server.hits("/form2/news.htm"), 1);
  EXPECT_TRUE(form.WebBrowser1->shownText().contains("今日新闻"));
}

// Shown on request, by the menu, it has the page loaded at creation; nothing is fetched again.
TEST(Form1, ShowNewsShowsThePageLoadedAtCreation) {
  TestHttpServer server;
  server.route("/form2/news.htm", HttpReply::page("<p>今日新闻</p>"));
  TForm1 form(server.url("/form2/news.htm"));
  form.SetPopsUp(false);
  QSignalSpy spy(form.WebBrowser1, &NewsView::finished);
  ASSERT_TRUE(spy.wait(5000));
  // With popping up switched off, PopUp() must leave the window hidden, whereas ShowNews() below
  // shows it regardless.
  form.PopUp();
  EXPECT_FALSE(form.isVisible());
  // The second round shows the window again after a close, which must neither lose the page nor
  // fetch it again: the server still counts one hit at the end.
  for (int time = 0; time < 2; ++time) {
    form.ShowNews();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.WebBrowser1->shownText().contains("今日新闻"));
    form.close();
  }
  EXPECT_EQ(server.hits("/form2/news.htm"), 1);
}

TEST(Form1, IsAFixedSizeWindowFilledByTheBrowser) {
  // Names under .invalid never resolve, so the load that the constructor starts reaches no real
  // host.
  TForm1 form(QUrl("http://x.invalid/"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("游戏秘籍"));
  EXPECT_EQ(form.minimumSize(), QSize(334, 276));
  EXPECT_EQ(form.maximumSize(), QSize(334, 276));
  EXPECT_EQ(form.WebBrowser1->objectName(), "WebBrowser1");
  EXPECT_EQ(form.WebBrowser1->parentWidget(), &form);
  EXPECT_EQ(form.WebBrowser1->geometry(), QRect(0, 0, 334, 276));

  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(form.isWindow());
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  form.show();
  // Qt clamps a resize to the minimum and maximum sizes, so 800x600 ends as 334x276.
  form.resize(800, 600);
  EXPECT_EQ(form.size(), QSize(334, 276));
}

// A long page wraps inside what the window shows, its last character included, and scrolls
// with a bar inside the window.
TEST(Form1, LongPagesWrapAndScrollWithinTheWindow) {
  TestHttpServer server;
  QByteArray page = "<p>";
  for (int i = 0; i < 60; ++i) page += "本周秘籍：连消四行可以得到更多的分数，";
  page += "最后一行！</p>";
  server.route("/n", HttpReply::page(page));
  TForm1 form(server.url("/n"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QSignalSpy(form.WebBrowser1, &NewsView::finished).wait(5000));
  NewsView* view = form.WebBrowser1;
  // A horizontal range of 0 means that nothing reaches past the right edge; the width check after
  // it compares the laid-out document with the viewport itself.
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
  EXPECT_LE(view->document()->size().width(), view->viewport()->width());
  QScrollBar* bar = view->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_GT(bar->maximum(), 0);
  // The bar's own position is relative to its parent inside the view, so it is mapped to the
  // form's coordinates before the comparison.
  EXPECT_TRUE(form.rect().contains(QRect(bar->mapTo(&form, QPoint(0, 0)), bar->size())));
}

// Without a window manager there is no frame: the window goes by its usual framed size.
TEST(Form1, PlacesItselfAtTheLowerRightCorner) {
  TForm1 form(QUrl("http://x.invalid/"));
  form.PlaceAtCorner();
  const QRect screen = form.screen()->geometry();
  // QRect::right() and bottom() are the last pixel inside, hence the + 1. The framed size is
  // 342x310, with gaps of 15 and 35 to the screen's edges: on a 1920x1080 screen at the origin, x
  // = 1920 - 342 - 15 = 1563 and y = 1080 - 310 - 35 = 735.
  EXPECT_EQ(form.pos(), QPoint(screen.right() + 1 - 342 - 15, screen.bottom() + 1 - 310 - 35));
}

TEST(Form1, ClosingOnlyHides) {
  TestHttpServer server;
  server.route("/n", HttpReply::page("<p>保留的内容</p>"));
  // On the heap, so that a form that deletes itself on closing would show up as a null QPointer
  // rather than as a second destruction at the end of the scope.
  auto* form = new TForm1(server.url("/n"));
  QPointer<TForm1> alive(form);
  ASSERT_TRUE(QSignalSpy(form->WebBrowser1, &NewsView::finished).wait(5000));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_TRUE(form->close());
  // Deletion on close is deferred to the event loop; flushing it here makes it happen before the
  // pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // An ASSERT, since the lines below use the form and must not run if it is gone.
  ASSERT_TRUE(alive);
  EXPECT_TRUE(form->isHidden());
  EXPECT_TRUE(form->WebBrowser1->shownText().contains("保留的内容"));
  form->show();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(server.hits("/n"), 1);  // showing again does not reload
  delete form;
}

TEST(Form1, DefaultsToTheConfiguredNewsHost) {
  // The host macro has to be a string literal, because the compiler joins it with the path.
  EXPECT_EQ(TForm1::defaultNewsUrl(), QUrl(QStringLiteral(VEXA_NEWS_HOST "/form2/news.htm")));
  TForm1 form;
  EXPECT_EQ(form.newsUrl(), TForm1::defaultNewsUrl());
  if (!form.newsUrl().host().endsWith(".invalid"))
    GTEST_SKIP() << "built against a real news host; not contacting it from tests";
  // The placeholder host fails at once instead of waiting on DNS.
  QSignalSpy spy(form.WebBrowser1, &NewsView::finished);
  // Even an immediate failure has to be reported after the constructor returns, or this spy would
  // miss it. The limit is 1 second, against 5 for the pages served above, so a slow lookup fails
  // the test.
  ASSERT_TRUE(spy.wait(1000));
  // A failed load still emits finished, with false, and the view then shows a message of its own
  // in place of the page.
  EXPECT_FALSE(spy.first().first().toBool());
  EXPECT_TRUE(form.WebBrowser1->shownText().contains(QStringLiteral("新闻页面暂时无法打开。")));
}

}  // namespace

// The news window.
#include "Unit1.h"

#include <QCloseEvent>
#include <QScreen>

#ifndef VEXA_NEWS_HOST
#define VEXA_NEWS_HOST "http://news.vexa.invalid"
#endif

TForm1::TForm1(QWidget* parent) : TForm1(defaultNewsUrl(), parent) {}

TForm1::TForm1(const QUrl& url, QWidget* parent) : QWidget(parent), WebBrowser1(new NewsView(this)), newsUrl_(url) {
  // A window of its own, but a dialog of the main window's: on X11 only that type makes it a
  // transient, which keeps it above the main window, minimises it along with it and leaves the
  // program one entry on the task bar. No maximise button, it cannot grow.
  // CustomizeWindowHint: only the buttons named here, or X11 window managers add a maximise one.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("游戏秘籍"));
  setFixedSize(kClientSize);
  // A side window must never keep the program running after the main window has gone.
  setAttribute(Qt::WA_QuitOnClose, false);
  // It pops up by itself a second after start, often into a game: it must never take the
  // keyboard from the main window. A player who wants to read it clicks it.
  setAttribute(Qt::WA_ShowWithoutActivating);

  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  WebBrowser1->setGeometry(QRect(QPoint(0, 0), kClientSize));
  FormCreate();
}

QUrl TForm1::defaultNewsUrl() { return QUrl(QStringLiteral(VEXA_NEWS_HOST "/form2/news.htm")); }

void TForm1::FormCreate() {
  // Start now, not on first show, so the page is usually ready when the window appears.
  WebBrowser1->navigate(newsUrl_);
}

QRect TForm1::CornerFrame(const QRect& area, QSize outer) {
  return {QPoint(area.x() + area.width() - outer.width() - kMargin, area.y() + area.height() - outer.height() - 35),
          outer};
}

void TForm1::PlaceAtCorner() {
  QSize outer = frameGeometry().size();
  if (outer == size()) outer = kOuterSize;  // not framed (yet)
  const QRect area = screen()->geometry();
  QRect place = CornerFrame(area, outer);
  // Popping up over the game, the news must not hide any of it: beside the main window where
  // there is room, nearest the corner first.
  const QWidget* main = parentWidget();
  if (main != nullptr && main->isVisible() && place.intersects(main->frameGeometry())) {
    const QRect game = main->frameGeometry();
    const QRect right = place.translated(game.right() + 1 + kMargin - place.left(), 0);
    const QRect left = place.translated(game.left() - kMargin - place.right() - 1, 0);
    if (area.contains(right))
      place = right;
    else if (area.contains(left))
      place = left;
  }
  move(place.topLeft());
  placedOuter_ = outer;
}

void TForm1::PopUp() {
  if (!popsUp_) return;
  // In the screen's lower right corner, 15 / 35 pixels in, by its outer size; the window puts
  // itself right again if the window manager's frame turns out different.
  PlaceAtCorner();
  showNormal();
}

void TForm1::ShowNews() {
  if (popsUp_ && !isVisible()) PlaceAtCorner();
  showNormal();
  raise();
}

bool TForm1::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // Whoever shows it has placed it by the corner rule, perhaps before any frame existed.
      if (!shownOnce_) {
        shownOnce_ = true;
        watchingFrame_ = true;
        if (placedOuter_.isEmpty())
          placedOuter_ = frameGeometry().size() == size() ? kOuterSize : frameGeometry().size();
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
      // The window manager's frame can come well after show(): the first time it shows up with a
      // size other than the one placed by, the window moves to where that size belongs.
      if (watchingFrame_ && isVisible() && frameGeometry().size() != size() && frameGeometry().size() != placedOuter_) {
        watchingFrame_ = false;
        PlaceAtCorner();
      }
      break;
    default: break;
  }
  return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Accepting without WA_DeleteOnClose only hides the window; the page stays loaded.
  hide();
  event->accept();
}

#pragma once
// The news window ("游戏秘籍"): a small fixed-size window whose only content is the
// news page. The main window positions and shows it; closing it merely hides it.

#include <QUrl>
#include <QWidget>

#include "NewsView.h"

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kClientSize{334, 276};
  // What the window measures with a typical title bar and border. Under X11 the frame
  // belongs to the window manager, so only the client size above is actually enforced.
  static constexpr QSize kOuterSize{342, 310};

  // Loads the configured news page (VEXA_NEWS_HOST + "/form2/news.htm").
  explicit TForm1(QWidget* parent = nullptr);
  // Loads url instead; for tests and for anyone pointing the window elsewhere.
  explicit TForm1(const QUrl& url, QWidget* parent = nullptr);

  static QUrl defaultNewsUrl();
  QUrl newsUrl() const { return newsUrl_; }

  // Fills the client area, so that lines wrap within what is seen and the scroll bar shows.
  NewsView* WebBrowser1;

  // Puts the window 15 pixels from the right and 35 from the bottom edge of its screen, by its
  // outer (framed) size; before a window manager has framed it, by kOuterSize. Where that corner
  // would cover the main window (its parent) and the screen has room beside the main window, it
  // goes there instead, 15 pixels to the right of it or else to the left, at the corner's height.
  // Once shown, the window places itself again when its real frame turns out different, however
  // late it comes.
  void PlaceAtCorner();
  // Where the corner rule puts a window of `outer` size on a screen of `area`, frame included.
  static QRect CornerFrame(const QRect& area, QSize outer);
  // The gap the window keeps from the screen's right edge and from the main window beside it.
  static constexpr int kMargin = 15;

  // Whether PopUp() shows the window: not where the compositor places windows and gives them
  // the keyboard (Wayland), where it would cover the board.
  void SetPopsUp(bool popsUp) { popsUp_ = popsUp; }
  bool PopsUp() const { return popsUp_; }
  // Shows the window in its corner without the keyboard, if it pops up at all.
  void PopUp();
  // Shows it because the player asked: placed in its corner where the program may place
  // windows, by the compositor elsewhere; the page is the one loaded at start.
  void ShowNews();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FormCreate();

  QUrl newsUrl_;
  QSize placedOuter_;           // the outer size the last placement went by
  bool watchingFrame_ = false;  // from the first show until the frame has been accounted for
  bool shownOnce_ = false;
  bool popsUp_ = true;
};

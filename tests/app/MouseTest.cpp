// The mouse: where a right click opens the pop-up menu, and dragging the borderless window.
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include "AppFixture.h"

namespace {

using Mouse = TAppTest;

// Sends a right click's menu request to `target` at `pos` and reports whether the menu opened;
// closes it again.
bool OpensMenu(TMainFram& window, QWidget* target, QPoint pos) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
  QApplication::sendEvent(target, &event);
  const bool open = window.MainPopupMenu->isVisible();
  window.MainPopupMenu->hide();
  return open;
}

struct MenuCase {
  const char* name;
  QWidget* target;
  QPoint pos;
  bool opens;
};

void ExpectMenus(TMainFram& window, std::initializer_list<MenuCase> cases) {
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpensMenu(window, c.target, c.pos), c.opens);
  }
}

TEST_F(Mouse, RightClickOpensTheMenuOnTheBackgroundAndPanelsOnly) {
  TMainFram& w = *window;
  ExpectMenus(w, {
                     {"mainBack", w.mainBack, {200, 30}, true},
                     {"titlelabel", w.titlelabel, {10, 5}, true},
                     {"Panel1", w.Panel1, {100, 100}, true},
                     {"back1", w.back1, {100, 100}, true},
                     {"Labelxinxi", w.Labelxinxi, {50, 50}, true},
                     {"Panel2", w.Panel2, {0, 0}, true},
                     {"ImageGif", w.ImageGif, {30, 30}, true},
                     {"SpeedButton1", w.SpeedButton1, {5, 5}, true},
                     {"a hidden star's place", w.mainBack, {23, 434}, true},
                     {"name", w.name, {10, 5}, false},
                     {"Labelsoure", w.Labelsoure, {10, 5}, false},
                     {"Speedstart", w.Speedstart, {10, 5}, false},
                     // Disabled before a game: the click reaches the skin below.
                     {"Speedzanting, disabled", w.Speedzanting, {10, 5}, true},
                 });
}

TEST_F(Mouse, AShownStarTakesTheRightClick) {
  StartGame();
  window->Game->Score = 2000;  // stars 1..3
  window->UpdateScoreDisplay();
  TMainFram& w = *window;
  const TRect& preview = w.Game->NextPreview(1).Bounds();
  ExpectMenus(w, {
                     {"a shown preview cell", w.mainBack, {preview.left + 7, preview.top + 7}, false},
                     {"Speedzanting, enabled", w.Speedzanting, {10, 5}, false},
                     {"star 1", w.mainBack, {23, 434}, false},
                     {"star 3", w.mainBack, {46, 427}, false},
                     {"star 4, hidden", w.mainBack, {68, 434}, true},
                     {"star 6, hidden", w.mainBack, {23, 449}, true},
                     {"between the panels", w.mainBack, {100, 434}, true},
                 });
}

TEST_F(Mouse, TheFunctionButtonOpensTheMenu) {
  window->SpeedButton1->click();
  EXPECT_TRUE(window->MainPopupMenu->isVisible());
  window->MainPopupMenu->hide();
}

// `held` are the buttons down during the event: Qt drops a move without buttons before any
// filter sees it unless the widget tracks the mouse, and a real drag holds its button.
void SendMouse(QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(to->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
  QApplication::sendEvent(to, &event);
}

TEST_F(Mouse, ALeftDragOnTheBackgroundOrTitleMovesTheWindow) {
  // The pause button is disabled before a game: it drags like the skin below it.
  for (QWidget* handle : {static_cast<QWidget*>(window->mainBack), static_cast<QWidget*>(window->titlelabel),
                          static_cast<QWidget*>(window->Speedzanting)}) {
    SCOPED_TRACE(handle->metaObject()->className());
    const QPoint start = window->pos();
    const QPoint grab = handle->mapToGlobal(QPoint(10, 8));
    SendMouse(handle, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    SendMouse(handle, QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
    SendMouse(handle, QEvent::MouseMove, grab + QPoint(-45, 7), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window->pos(), start + QPoint(-45, 7));
    SendMouse(handle, QEvent::MouseButtonRelease, grab + QPoint(-45, 7), Qt::LeftButton, Qt::NoButton);
    SendMouse(handle, QEvent::MouseMove, grab + QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window->pos(), start + QPoint(-45, 7));  // the release ended the drag
  }
}

TEST_F(Mouse, TheRightButtonDoesNotDrag) {
  const QPoint start = window->pos();
  const QPoint grab = window->mainBack->mapToGlobal(QPoint(200, 30));
  SendMouse(window->mainBack, QEvent::MouseButtonPress, grab, Qt::RightButton, Qt::RightButton);
  SendMouse(window->mainBack, QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(window->pos(), start);
}

}  // namespace

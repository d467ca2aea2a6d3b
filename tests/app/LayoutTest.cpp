// The window as it first appears: frame, controls, stars, board and the pop-up menu.
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "AppFixture.h"

namespace {

using Layout = TAppTest;

TEST_F(Layout, IsAFixedFramelessWindow) {
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("单机 Vexa"));
  EXPECT_EQ(window->size(), QSize(365, 471));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(window->minimumSize(), QSize(365, 471));
  EXPECT_EQ(window->maximumSize(), QSize(365, 471));
}

// Geometries are relative to each widget's parent: back1 at (0, 0) lies at (109, 38) in the
// window, because Panel1 stands there. The parent checks at the end belong to the table for that
// reason.
TEST_F(Layout, ControlsStandWhereTheyBelongWithTheirTexts) {
  struct Case {
    const char* control;
    QWidget* widget;
    QRect geometry;
    // A null string, written {}, leaves the text or hint unchecked, while "" is empty but not null
    // and demands an empty text, as for Labelsoure.
    QString text;
    QString hint;
  };
  const TMainFram& w = *window;
  const Case cases[] = {
      {"mainBack", w.mainBack, {0, 0, 365, 471}, {}, {}},
      {"Speedclose", w.Speedclose, {322, 3, 38, 20}, "关闭", "退出游戏"},
      {"SpeedButtonmin", w.SpeedButtonmin, {277, 3, 39, 20}, "最小化", "最小化到任务栏"},
      {"titlelabel", w.titlelabel, {33, 5, 96, 18}, "单机 Vexa", {}},
      {"name", w.name, {17, 400, 73, 14}, "Quib小宝贝", {}},
      {"Labelsoure", w.Labelsoure, {17, 414, 73, 13}, "", {}},
      {"Speedzanting", w.Speedzanting, {233, 3, 38, 20}, "暂停", {}},
      {"Speedstart", w.Speedstart, {132, 3, 59, 20}, "开始游戏", "游戏开始，更多功能请点击右键查看右键菜单！"},
      {"SpeedButton1", w.SpeedButton1, {197, 3, 30, 20}, "功能", "功能菜单"},
      {"Panel1", w.Panel1, {109, 38, 240, 420}, {}, {}},
      {"back1", w.back1, {0, 0, 240, 420}, {}, {}},
      {"tslabel", w.tslabel, {0, 278, 241, 26}, {}, {}},
      {"labelover", w.labelover, {-1, 150, 241, 42}, "GAME  OVER", {}},
      {"Labelxinxi", w.Labelxinxi, {8, 5, 226, 411}, {}, {}},
      {"Panel2", w.Panel2, {16, 252, 75, 145}, {}, {}},
      {"ImageGif", w.ImageGif, {1, 1, 73, 143}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // Stops the test here, because the next line would dereference a null pointer.
    ASSERT_NE(c.widget, nullptr);
    EXPECT_EQ(c.widget->geometry(), c.geometry);
    if (!c.text.isNull()) {
      // QWidget has no text of its own, so the class decides where to read it. A row with a text
      // for a widget that is neither a label nor a tool button would pass unchecked.
      if (auto* label = qobject_cast<QLabel*>(c.widget)) {
        EXPECT_EQ(label->text(), c.text);
      }
      if (auto* button = qobject_cast<QToolButton*>(c.widget)) {
        EXPECT_EQ(button->text(), c.text);
      }
    }
    if (!c.hint.isNull()) {
      EXPECT_EQ(c.widget->toolTip(), c.hint);
    }
  }
  EXPECT_EQ(w.back1->parentWidget(), w.Panel1);
  EXPECT_EQ(w.ImageGif->parentWidget(), w.Panel2);
  EXPECT_EQ(w.Panel2->palette().color(QPalette::Window), QColor(20, 80, 166));
}

TEST_F(Layout, BeforeTheFirstGameOnlyTheIntroductionShows) {
  EXPECT_TRUE(window->Labelxinxi->isVisible());
  EXPECT_FALSE(window->Labelxinxi->text().isEmpty());
  EXPECT_FALSE(window->tslabel->isVisible());
  EXPECT_FALSE(window->labelover->isVisible());
  // The stars are numbered from 1, five to a row.
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const TSprite& star = *window->StarImages[static_cast<std::size_t>(i)];
    // Star 7 is the second of the lower row: (7 - 5) * 15 + 1 = 31, with top 442.
    const int left = (i <= 5 ? i : i - 5) * 15 + 1;  // 16, 31, 46, 61, 76 on both rows
    const int top = i <= 5 ? 427 : 442;
    EXPECT_EQ(star.Bounds(), (TRect{left, top, 15, 15}));
    EXPECT_EQ(star.Bitmap(), "tt");
    EXPECT_FALSE(star.Visible());
  }
  for (const TSprite* cell : window->BoardLayer().Sprites()) EXPECT_FALSE(cell->Visible());
  // The board has a sprite for each cell from the start, shown or not. The count also keeps the
  // loop above from passing on an empty list.
  EXPECT_EQ(window->BoardLayer().Sprites().size(), static_cast<std::size_t>(kColumns * kRows));
}

// Separators are part of the order; "-" stands for one.
QStringList Entries(const QMenu* menu) {
  // A submenu appears in its parent's list as one action with the submenu's title, so only the
  // title is listed here; its own items need a separate call.
  QStringList entries;
  for (const QAction* action : menu->actions())
    entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return entries;
}

// First the texts in order, then which member stands at which place, then each item's shortcut and
// mark.
TEST_F(Layout, MenuHoldsItsItemsInOrderWithShortcutsAndMarks) {
  const TMainFram& w = *window;
  EXPECT_EQ(Entries(w.MainPopupMenu), QStringList({"开始新一局", "-", "暂停/继续", "-", "消层效果", "音乐", "音效",
                                                   "高级方块模式", "-", "速度设置", "旋转方向", "-", "帮助说明", "-",
                                                   "退出游戏", "-", "游戏秘籍", "最高纪录", "关于"}));
  EXPECT_EQ(Entries(w.MainPopupMenu->N13),
            QStringList({"正常模式", "-", "速度等级1", "速度等级2", "速度等级3", "速度等级4", "速度等级5"}));
  EXPECT_EQ(Entries(w.MainPopupMenu->N7), QStringList({"顺时针", "逆时针"}));

  // The texts alone don't show that a member is the entry meant, so the pointers are compared too.
  // Positions count the separators: N2 is at 2 because a separator is at 1. An entry added or
  // removed shifts all the positions after it.
  const QList<QAction*> top = w.MainPopupMenu->actions();
  EXPECT_EQ(top.at(0), w.MainPopupMenu->N12);
  EXPECT_EQ(top.at(2), w.MainPopupMenu->N2);
  EXPECT_EQ(top.at(4), w.MainPopupMenu->N3);
  EXPECT_EQ(top.at(5), w.MainPopupMenu->N9);
  EXPECT_EQ(top.at(6), w.MainPopupMenu->N10);
  EXPECT_EQ(top.at(7), w.MainPopupMenu->N22);
  EXPECT_EQ(top.at(9), w.MainPopupMenu->N13->menuAction());
  EXPECT_EQ(top.at(10), w.MainPopupMenu->N7->menuAction());
  EXPECT_EQ(top.at(12), w.MainPopupMenu->N4);
  EXPECT_EQ(top.at(14), w.MainPopupMenu->N6);
  EXPECT_EQ(top.at(16), w.MainPopupMenu->NewsItem);
  EXPECT_EQ(top.at(17), w.MainPopupMenu->RecordsItem);
  EXPECT_EQ(top.at(18), w.MainPopupMenu->N18);
  EXPECT_EQ(w.MainPopupMenu->N13->actions().at(0), w.MainPopupMenu->N14);
  EXPECT_EQ(w.MainPopupMenu->N13->actions().at(6), w.MainPopupMenu->N51);

  // Unlike the texts in the controls' table, an empty shortcut here is checked: the item must have
  // none.
  struct Item {
    const char* name;
    QAction* action;
    QKeySequence shortcut;
    bool checkable;
    bool checked;
  };
  // Of the speed items N14 starts marked, and of the directions N20; the rows for N51 and N19
  // check that others in those submenus start without a mark.
  const Item items[] = {
      {"N12", w.MainPopupMenu->N12, QKeySequence(Qt::Key_F2), false, false},
      {"N2", w.MainPopupMenu->N2, QKeySequence(Qt::Key_F3), false, false},
      {"N3", w.MainPopupMenu->N3, QKeySequence(Qt::Key_F4), true, true},
      {"N9", w.MainPopupMenu->N9, QKeySequence(Qt::Key_F6), true, true},
      {"N10", w.MainPopupMenu->N10, QKeySequence(Qt::Key_F5), true, true},
      {"N22", w.MainPopupMenu->N22, {}, true, false},
      {"N14", w.MainPopupMenu->N14, {}, true, true},
      {"N51", w.MainPopupMenu->N51, {}, true, false},
      {"N20", w.MainPopupMenu->N20, {}, true, true},
      {"N19", w.MainPopupMenu->N19, {}, true, false},
      {"N4", w.MainPopupMenu->N4, QKeySequence(Qt::Key_F1), false, false},
      {"N6", w.MainPopupMenu->N6, QKeySequence(Qt::CTRL | Qt::Key_X), false, false},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(item.action->shortcut(), item.shortcut);
    EXPECT_EQ(item.action->isCheckable(), item.checkable);
    EXPECT_EQ(item.action->isChecked(), item.checked);
  }
  // Pausing is offered by a menu item, an action and a button, and before a game all three must be
  // off.
  EXPECT_FALSE(w.MainPopupMenu->N2->isEnabled());
  EXPECT_FALSE(w.ActionList1.topause->isEnabled());
  EXPECT_FALSE(w.Speedzanting->isEnabled());
  EXPECT_TRUE(w.MainPopupMenu->N22->isEnabled());
}

// N14 and N20 are marked at the start, so finding them unmarked afterwards shows that choosing
// another item cleared them. trigger() acts as a click on the item would, without opening the
// menu.
TEST_F(Layout, SpeedAndDirectionItemsAreExclusive) {
  window->MainPopupMenu->N31->trigger();
  EXPECT_TRUE(window->MainPopupMenu->N31->isChecked());
  EXPECT_FALSE(window->MainPopupMenu->N14->isChecked());
  window->MainPopupMenu->N19->trigger();
  EXPECT_TRUE(window->MainPopupMenu->N19->isChecked());
  EXPECT_FALSE(window->MainPopupMenu->N20->isChecked());
}

}  // namespace

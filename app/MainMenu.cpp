// The main window's pop-up menu: its items in the order the player sees them, the speed and
// rotation radio groups, and the hold on the game while the menu has the keyboard.
#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "MainUnit.h"
#include "Unit1.h"

void TMainFram::CreateMenu() {
  MainPopupMenu = new QMenu(this);
  MainPopupMenu->setSeparatorsCollapsible(false);
  StyleMenu(MainPopupMenu);
  // The open menu has the keyboard: the game waits for it. Qt hides the menu before it triggers
  // the chosen item, so a command taken from it acts on the game released.
  connect(MainPopupMenu, &QMenu::aboutToShow, this, [this] { hold_.MenuShown(); });
  connect(MainPopupMenu, &QMenu::aboutToHide, this, [this] { hold_.MenuHidden(); });
  QMenu* menu = MainPopupMenu;
  N12 = ActionList1.start;
  N2 = ActionList1.topause;
  N3 = ActionList1.xcok;
  N9 = ActionList1.yinyue;
  N10 = ActionList1.yinxiao;
  N4 = ActionList1.help;
  N6 = ActionList1.close;

  menu->addAction(N12);
  menu->addSeparator();  // N1
  menu->addAction(N2);
  menu->addSeparator();  // N8
  menu->addAction(N3);
  menu->addAction(N9);
  menu->addAction(N10);
  N22 = menu->addAction(QStringLiteral("高级方块模式"));
  N22->setCheckable(true);
  menu->addSeparator();  // N17

  N13 = menu->addMenu(QStringLiteral("速度设置"));
  N13->setSeparatorsCollapsible(false);
  auto* speeds = new QActionGroup(this);
  auto radio = [](QMenu* submenu, QActionGroup* group, const QString& text) {
    QAction* item = submenu->addAction(text);
    item->setCheckable(true);
    group->addAction(item);
    return item;
  };
  N14 = radio(N13, speeds, QStringLiteral("正常模式"));
  N13->addSeparator();  // N16
  N15 = radio(N13, speeds, QStringLiteral("速度等级1"));
  N21 = radio(N13, speeds, QStringLiteral("速度等级2"));
  N31 = radio(N13, speeds, QStringLiteral("速度等级3"));
  N41 = radio(N13, speeds, QStringLiteral("速度等级4"));
  N51 = radio(N13, speeds, QStringLiteral("速度等级5"));
  N14->setChecked(true);
  connect(N15, &QAction::triggered, this, &TMainFram::N15Click);
  connect(N21, &QAction::triggered, this, &TMainFram::N21Click);
  connect(N31, &QAction::triggered, this, &TMainFram::N31Click);
  connect(N41, &QAction::triggered, this, &TMainFram::N41Click);
  connect(N51, &QAction::triggered, this, &TMainFram::N51Click);

  N7 = menu->addMenu(QStringLiteral("旋转方向"));
  auto* directions = new QActionGroup(this);
  N20 = radio(N7, directions, QStringLiteral("顺时针"));
  N19 = radio(N7, directions, QStringLiteral("逆时针"));
  N20->setChecked(true);

  menu->addSeparator();  // N11
  menu->addAction(N4);
  menu->addSeparator();  // N5
  menu->addAction(N6);
  // Not in the original menu, which left the About window unreachable; a player looks for the
  // version here.
  menu->addSeparator();
  // The news window again, after the player closed it or where it never pops up (Wayland).
  NewsItem = menu->addAction(QStringLiteral("游戏秘籍"), this, &TMainFram::NewsItemClick);
  N18 = menu->addAction(QStringLiteral("关于"), this, &TMainFram::N18Click);
}

void TMainFram::NewsItemClick() {
  if (newsWindow_ != nullptr) newsWindow_->ShowNews();
}

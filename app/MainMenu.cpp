// The main window's pop-up menu and the choices it keeps.
#include "MainMenu.h"

#include <QAction>
#include <QActionGroup>

#include "Skin.h"

// The speed submenu, one row per radio item: the item, the drop interval it gives, and the word
// the choices file keeps for it. The score-driven mode comes first; its interval is the one a
// game starts at (the score takes over at the first collapse).
struct TMainMenu::SpeedLevel {
  QAction* TMainMenu::*item;
  int dropIntervalMs;
  QLatin1StringView kept;
};

const TMainMenu::SpeedLevel TMainMenu::kSpeedLevels[6] = {
    {&TMainMenu::N14, 500, QLatin1StringView("normal")}, {&TMainMenu::N15, 500, QLatin1StringView("1")},
    {&TMainMenu::N21, 400, QLatin1StringView("2")},      {&TMainMenu::N31, 300, QLatin1StringView("3")},
    {&TMainMenu::N41, 200, QLatin1StringView("4")},      {&TMainMenu::N51, 100, QLatin1StringView("5")},
};

TMainMenu::TMainMenu(const Commands& commands, QWidget* parent, const QString& choicesPath)
    : QMenu(parent), choices_(choicesPath) {
  setSeparatorsCollapsible(false);
  StyleMenu(this);
  N12 = commands.start;
  N2 = commands.topause;
  N3 = commands.xcok;
  N9 = commands.yinyue;
  N10 = commands.yinxiao;
  N4 = commands.help;
  N6 = commands.close;

  addAction(N12);
  addSeparator();  // N1
  addAction(N2);
  addSeparator();  // N8
  addAction(N3);
  addAction(N9);
  addAction(N10);
  N22 = addAction(QStringLiteral("高级方块模式"));
  N22->setCheckable(true);
  addSeparator();  // N17

  N13 = addMenu(QStringLiteral("速度设置"));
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

  N7 = addMenu(QStringLiteral("旋转方向"));
  auto* directions = new QActionGroup(this);
  N20 = radio(N7, directions, QStringLiteral("顺时针"));
  N19 = radio(N7, directions, QStringLiteral("逆时针"));
  N20->setChecked(true);

  addSeparator();  // N11
  addAction(N4);
  addSeparator();  // N5
  addAction(N6);
  // Not in the original menu: the About window was unreachable, the news window could not be
  // seen again after it was closed (and never pops up on Wayland), and the best games are new.
  addSeparator();
  NewsItem = addAction(QStringLiteral("游戏秘籍"));
  RecordsItem = addAction(QStringLiteral("最高纪录"));
  N18 = addAction(QStringLiteral("关于"));

  RestoreChoices();
  KeepChoices();
}

bool TMainMenu::ClearEffectOn() const { return N3->isChecked(); }
bool TMainMenu::MusicOn() const { return N9->isChecked(); }
bool TMainMenu::EffectsOn() const { return N10->isChecked(); }
bool TMainMenu::AdvancedPieces() const { return N22->isChecked(); }
bool TMainMenu::Clockwise() const { return N20->isChecked(); }
bool TMainMenu::SpeedFollowsScore() const { return N14->isChecked(); }
int TMainMenu::DropInterval() const { return ChosenSpeed().dropIntervalMs; }

const TMainMenu::SpeedLevel& TMainMenu::ChosenSpeed() const {
  for (const SpeedLevel& level : kSpeedLevels)
    if ((this->*level.item)->isChecked()) return level;
  return kSpeedLevels[0];
}

void TMainMenu::RestoreChoices() {
  // Check marks only: nothing is triggered, so the window's handlers and our own keeping do not
  // run here. The window applies a kept speed level once its game exists. A word that is not
  // one of ours leaves the speed following the score.
  const TChoiceValues kept = choices_.Load();
  N3->setChecked(kept.clearEffect);
  N9->setChecked(kept.music);
  N10->setChecked(kept.effects);
  N22->setChecked(kept.advanced);
  N14->setChecked(true);
  for (const SpeedLevel& level : kSpeedLevels)
    if (kept.speed == level.kept) (this->*level.item)->setChecked(true);
  (kept.clockwise ? N20 : N19)->setChecked(true);
}

void TMainMenu::KeepChoices() {
  // `triggered` comes only from the player (an item, its shortcut): a check mark the program
  // sets itself, such as the music turned off for a missing track, is not the player's choice.
  connect(N3, &QAction::triggered, this, [this](bool on) { choices_.SetClearEffect(on); });
  connect(N9, &QAction::triggered, this, [this](bool on) { choices_.SetMusic(on); });
  connect(N10, &QAction::triggered, this, [this](bool on) { choices_.SetEffects(on); });
  connect(N22, &QAction::triggered, this, [this](bool on) { choices_.SetAdvanced(on); });
  for (const SpeedLevel& level : kSpeedLevels) {
    connect(this->*level.item, &QAction::triggered, this, [this, &level] { choices_.SetSpeed(level.kept); });
  }
  connect(N20, &QAction::triggered, this, [this] { choices_.SetClockwise(true); });
  connect(N19, &QAction::triggered, this, [this] { choices_.SetClockwise(false); });
}

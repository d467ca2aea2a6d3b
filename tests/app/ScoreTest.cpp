// The score column: the score, the level title, the stars and the promotion banner.
#include <QLabel>
#include <set>

#include "AppFixture.h"

namespace {

using Score = TAppTest;

// Returns the indices of the star images that are visible. Indices run from 1 to 10 and slot 0 is
// never read. Comparing the whole set makes a surplus star fail a test just as a missing one does.
std::set<int> ShownStars(const TMainFram& window) {
  std::set<int> shown;
  for (int i = 1; i <= 10; ++i)
    if (window.StarImages[static_cast<std::size_t>(i)]->Visible()) shown.insert(i);
  return shown;
}

// Both ends are included: Stars(1, 4) is {1, 2, 3, 4}. A first above last gives the empty set.
std::set<int> Stars(int first, int last) {
  std::set<int> stars;
  for (int i = first; i <= last; ++i) stars.insert(i);
  return stars;
}

TEST_F(Score, DisplayFollowsTheScore) {
  struct Case {
    const char* name;
    bool started;
    std::vector<int> scores;  // shown one after another
    QString title;
    QString banner;  // null: no banner
    std::set<int> stars;
    int promotions;  // "next" effects
  };
  // The expected stars are the full thousands within the level plus one: 3100 gives 3 + 1 = 4,
  // 27400 gives 7 + 1 = 8, 49999 gives 10. Promotions count updates that raise the level, not
  // levels gained: 35000 in one step expects one, the four scores up to 49999 expect four.
  const Case cases[] = {
      {"first level", true, {9850, 10250}, "Quib零售商", "恭喜你升级为Quib零售商", {1}, 1},
      {"first level without a game", false, {9850, 10250}, "Quib零售商", "恭喜你升级为Quib零售商", {}, 1},
      {"stars within a level", true, {3100}, "Quib小宝贝", {}, Stars(1, 4), 0},
      {"stars after level 2", true, {20000, 27400}, "Quib收藏家", "恭喜你升级为Quib收藏家", Stars(1, 8), 1},
      {"two levels at once", true, {35000}, "Quib鉴赏师", "恭喜你升级为Quib鉴赏师", Stars(1, 6), 1},
      {"level 4", true, {10000, 20000, 30000, 49999}, "Quib木偶师", "恭喜你升级为Quib木偶师", Stars(1, 10), 4},
      {"level 5", true, {59999}, "不灭的恒星", "恭喜你升级为不灭的恒星", Stars(1, 10), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window = std::make_unique<TMainFram>(TMainFram::Options{&clock, false});
    // The spy is bound to one window, so each new window needs its own. It is set up before the
    // game starts and sees every effect of the case.
    effects = std::make_unique<QSignalSpy>(window.get(), &TMainFram::effectPlayed);
    // isVisible() is true only while the parents are shown too, so the banner check needs a shown
    // window.
    window->show();
    if (c.started) StartGame();
    for (int score : c.scores) {
      window->Game->Score = score;
      window->UpdateScoreDisplay();
    }
    EXPECT_EQ(window->Labelsoure->text(), QString::number(c.scores.back()));
    EXPECT_EQ(window->name->text(), c.title);
    EXPECT_EQ(window->tslabel->isVisible(), !c.banner.isNull());
    if (!c.banner.isNull()) {
      EXPECT_EQ(window->tslabel->text(), c.banner);
    }
    EXPECT_EQ(ShownStars(*window), c.stars);
    EXPECT_EQ(EffectNames().count("next"), c.promotions);
  }
}

TEST_F(Score, From60000OnlyTheScoreCountsOn) {
  StartGame();
  window->Game->Score = 55000;
  window->UpdateScoreDisplay();
  window->tslabel->hide();  // a landing hides the banner
  // Drops the effects of reaching 55000, so the final check sees only what the later scores
  // caused.
  effects->clear();
  for (int score : {60000, 71000, 123456}) {
    window->Game->Score = score;
    window->UpdateScoreDisplay();
    EXPECT_EQ(window->Labelsoure->text(), QString::number(score));
    EXPECT_EQ(window->name->text(), "不灭的恒星");
    EXPECT_FALSE(window->tslabel->isVisible());
    // The six stars of 55000 stay. By the rule below 60000, 71000 would show two.
    EXPECT_EQ(ShownStars(*window), Stars(1, 6));
  }
  EXPECT_TRUE(EffectNames().isEmpty());
  EXPECT_EQ(window->ReachedLevel(), 5);
}

TEST_F(Score, LevelTitles) {
  const char* const titles[] = {"Quib小宝贝", "Quib零售商", "Quib收藏家", "Quib鉴赏师", "Quib木偶师", "不灭的恒星"};
  for (int level = 0; level < 6; ++level) EXPECT_EQ(LevelTitle(level), QString::fromUtf8(titles[level])) << level;
}

TEST_F(Score, EffectsOffMeansNoEffectSignals) {
  window->MainPopupMenu->N10->trigger();
  // trigger() flips the option, so this makes sure it went off, not on.
  ASSERT_FALSE(window->MainPopupMenu->N10->isChecked());
  StartGame();
  window->Game->Score = 10250;
  window->UpdateScoreDisplay();
  Press(Qt::Key_F3);
  Press(Qt::Key_F3);
  Press(Qt::Key_Space);
  EXPECT_EQ(window->name->text(), "Quib零售商");  // the promotion happened, silently
  EXPECT_EQ(effects->count(), 0);
}

TEST_F(Score, ANewGameResetsTheColumn) {
  StartGame();
  window->Game->Score = 27400;
  window->UpdateScoreDisplay();
  // Must exist before F2 is pressed: the box has to be answered for the key press to get through.
  TBoxAnswerer answerer(QMessageBox::Ok);
  Press(Qt::Key_F2);
  ASSERT_TRUE(answerer.seen);
  EXPECT_EQ(window->Labelsoure->text(), "0");
  EXPECT_EQ(window->name->text(), "Quib小宝贝");
  EXPECT_FALSE(window->tslabel->isVisible());
  EXPECT_EQ(ShownStars(*window), std::set<int>{1});
  EXPECT_EQ(window->ReachedLevel(), 0);
  // The same level is promoted to again in the new game.
  window->Game->Score = 10000;
  // 10000 is the lowest score of level 1. The banner can only come back if the level 2 reached
  // with 27400 was forgotten.
  window->UpdateScoreDisplay();
  EXPECT_TRUE(window->tslabel->isVisible());
}

}  // namespace

// What holds the game, driven without the window: a fake game counts what the hold asks of it.
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "GameHold.h"

namespace {

class TFakeGame final : public THeldGame {
 public:
  TGameHold hold{*this};
  bool running = true;
  bool paused = false;
  int engineHolds = 0;
  int engineReleases = 0;
  int pauses = 0;

  bool InPlay() const override { return running && !paused; }
  void HoldGame() override { ++engineHolds; }
  void ReleaseGame() override { ++engineReleases; }
  void Pause() override {
    ++pauses;
    paused = true;
    hold.PlayerPaused();
  }
  void Resume() {
    paused = false;
    hold.PlayerResumed();
  }
};

}  // namespace

TEST(GameHold, TheKeyboardGoingElsewherePausesOnceAndOnlyTheHandsOfThePlayerResume) {
  TFakeGame game;
  game.hold.KeyboardLost();
  EXPECT_EQ(game.pauses, 1);
  EXPECT_TRUE(game.hold.Held());
  game.hold.KeyboardLost();  // still away, already paused
  game.hold.Minimised();
  EXPECT_EQ(game.pauses, 1);
  EXPECT_EQ(game.engineHolds, 1);
  game.Resume();
  EXPECT_FALSE(game.hold.Held());
  EXPECT_EQ(game.engineReleases, 1);

  game.running = false;  // between games nothing is held
  game.hold.KeyboardLost();
  EXPECT_EQ(game.pauses, 1);
  EXPECT_FALSE(game.hold.Held());
}

TEST(GameHold, OurOwnBoxesAndMenuTakeTheKeyboardWithoutAPause) {
  TFakeGame game;
  game.hold.BoxOpened();
  game.hold.KeyboardLost();
  EXPECT_EQ(game.pauses, 0);
  game.hold.BoxOpened();  // a second box over the first
  game.hold.BoxAnswered();
  EXPECT_TRUE(game.hold.Held());
  game.hold.BoxAnswered();
  EXPECT_FALSE(game.hold.Held());

  game.hold.MenuShown();
  game.hold.KeyboardLost();
  EXPECT_EQ(game.pauses, 0);
  game.hold.MenuHidden();
  EXPECT_FALSE(game.hold.Held());
  EXPECT_EQ(game.engineHolds, 2);
  EXPECT_EQ(game.engineReleases, 2);
}

TEST(GameHold, AMinimiseUnderABoxKeepsTheGamePausedWhenTheBoxIsAnswered) {
  TFakeGame game;
  QDialog box;
  game.hold.HoldWhileOpen(&box);
  game.hold.Minimised();  // the box holds the game, but the pause is taken all the same
  EXPECT_EQ(game.pauses, 1);
  box.reject();
  EXPECT_TRUE(game.hold.Held());
  EXPECT_EQ(game.engineHolds, 1);
  EXPECT_EQ(game.engineReleases, 0);
  game.Resume();
  EXPECT_EQ(game.engineReleases, 1);

  // A box over a game that is not in play holds nothing.
  game.running = false;
  QDialog other;
  game.hold.HoldWhileOpen(&other);
  EXPECT_FALSE(game.hold.Held());
  other.accept();
  EXPECT_FALSE(game.hold.Held());
}

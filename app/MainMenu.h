// The main window's pop-up menu: its items in the order the player sees them, the speed and
// rotation radio groups, and the player's choices among them, restored at start and kept as
// they change. The check marks are the options: the window and the engine ask the menu what
// they mean (the drop interval, the rotation, which sounds are on) rather than reading items.
// What a speed level means (its item, its interval, the word the choices file keeps) is
// written once, in the table in MainMenu.cpp.
#pragma once

#include <QMenu>

#include "PlayerData.h"

class QAction;
class QActionGroup;

class TMainMenu final : public QMenu {
  Q_OBJECT
 public:
  // The window's commands that also stand in the menu.
  struct Commands {
    QAction* start;
    QAction* topause;
    QAction* xcok;
    QAction* yinyue;
    QAction* yinxiao;
    QAction* help;
    QAction* close;
  };

  // Builds the menu with the choices kept at `choicesPath` (empty: the config location).
  TMainMenu(const Commands& commands, QWidget* parent, const QString& choicesPath = {});

  QAction* N12;  // start
  QAction* N2;   // topause
  QAction* N3;   // xcok: the clearing effect
  QAction* N9;   // yinyue: music
  QAction* N10;  // yinxiao: effects
  QAction* N22;  // advanced pieces
  QMenu* N13;    // speed
  QAction* N14;
  QAction* N15;
  QAction* N21;
  QAction* N31;
  QAction* N41;
  QAction* N51;
  QMenu* N7;  // rotation direction
  QAction* N20;
  QAction* N19;
  QAction* N4;  // help
  QAction* N6;  // close
  // Our additions, after the close item.
  QAction* NewsItem;     // the news window
  QAction* RecordsItem;  // the best games
  QAction* N18;          // the About window

  // The options, as the game asks them.
  bool ClearEffectOn() const;      // N3
  bool MusicOn() const;            // N9
  bool EffectsOn() const;          // N10
  bool AdvancedPieces() const;     // N22
  bool Clockwise() const;          // N20 (else N19)
  bool SpeedFollowsScore() const;  // N14
  // The drop interval of the chosen speed: a fixed level's, or the one a score-driven game
  // starts at.
  int DropInterval() const;

 public:
  TChoices& Choices() { return choices_; }

 private:
  struct SpeedLevel;
  static const SpeedLevel kSpeedLevels[6];
  const SpeedLevel& ChosenSpeed() const;

  void RestoreChoices();
  void KeepChoices();

  TChoices choices_;
};

// The main window's pop-up menu: its items in the order the player sees them, the speed and
// rotation radio groups, and the player's choices among them, restored at start and kept as
// they change. The window wires the items to its handlers; the check marks are the options.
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

  // The fixed speed levels 1..5, in menu order.
  QList<QAction*> SpeedLevels() const { return {N15, N21, N31, N41, N51}; }

  TChoices& Choices() { return choices_; }

 private:
  void RestoreChoices();
  void KeepChoices();

  TChoices choices_;
};

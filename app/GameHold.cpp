// What holds a running game still and what lets it go.
#include "GameHold.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

void TGameHold::NewGame() { holds_ = 0; }

void TGameHold::Hold(Reason reason) {
  if (holds_ == 0) game_.HoldGame();
  holds_ |= reason;
}

void TGameHold::Release(Reason reason) {
  if ((holds_ & reason) == 0) return;
  holds_ &= ~static_cast<unsigned>(reason);
  if (holds_ == 0) game_.ReleaseGame();
}

void TGameHold::HoldWhileOpen(QDialog* box) {
  // Only a game in play is held (a paused one already is; one not running has nothing to lose),
  // but once one box holds it, every box opened over that one counts too.
  if (!game_.InPlay() && openBoxes_ == 0) return;
  BoxOpened();
  QObject::connect(
      box, &QDialog::finished, box, [this] { BoxAnswered(); }, Qt::SingleShotConnection);
}

void TGameHold::BoxOpened() {
  if (openBoxes_++ == 0) Hold(kBox);
}

void TGameHold::BoxAnswered() {
  if (openBoxes_ > 0 && --openBoxes_ == 0) Release(kBox);
}

void TGameHold::MenuShown() {
  if (game_.InPlay()) Hold(kMenu);
}

void TGameHold::Minimised() { PauseIfInPlay(); }

void TGameHold::KeyboardLost() {
  // Our own box or menu takes the keyboard while holding the game, and gives it back.
  if (HeldByOurs()) return;
  PauseIfInPlay();
}

void TGameHold::PauseIfInPlay() {
  if (game_.InPlay()) game_.Pause();
}

void TGameHold::WindowLostKeyboard(QWidget* window, const QWidget* readingWindow) {
  if (HeldByOurs()) return;
  const auto lostToOthers = [window, readingWindow] {
    const QWidget* now = QApplication::activeWindow();
    return !window->isActiveWindow() && (now == nullptr || now == readingWindow);
  };
  if (QApplication::activeWindow() != nullptr) {
    if (lostToOthers()) KeyboardLost();
    return;
  }
  // Nothing of ours has it: judged again once the platform has settled, since the keyboard may
  // be on its way to one of our windows.
  QTimer::singleShot(0, window, [this, lostToOthers] {
    if (lostToOthers()) KeyboardLost();
  });
}

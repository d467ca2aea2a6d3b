// What holds a running game still and what lets it go: the pause, our own boxes and menu over
// the window, minimising, and the keyboard going to anything that is not ours.
#pragma once

class QDialog;
class QWidget;

// The game the hold acts on; the main window is the real one, a test brings a fake.
class THeldGame {
 public:
  virtual ~THeldGame() = default;
  // A game is in play and not paused: what a box, the menu or a lost keyboard must not lose.
  virtual bool InPlay() const = 0;
  // Stops and gives back everything that moves the game (gravity, the wipe, its restart).
  virtual void HoldGame() = 0;
  virtual void ReleaseGame() = 0;
  // Pauses as the pause command does (its sound, the music stopped, "继续" shown); the command
  // comes back through PlayerPaused().
  virtual void Pause() = 0;
};

class TGameHold {
 public:
  explicit TGameHold(THeldGame& game) : game_(game) {}

  // The player's pause (the pause command) took or gave back the game. Not to be confused with
  // the engine's `Paused` flag, which the command sets beside this; the other holds below come
  // and go by themselves.
  void PlayerPaused() { Hold(kPause); }
  void PlayerResumed() { Release(kPause); }
  // A new game is never born held.
  void NewGame();

  // Our own box, question or message, opens over the window: a game in play is held exactly as
  // the pause holds it until the last open box has been answered (its finished()). Qt hides a
  // box before its finished() comes, so an answer acts on the game released.
  void HoldWhileOpen(QDialog* box);
  void BoxOpened();
  void BoxAnswered();
  // The pop-up menu has the keyboard while it is open.
  void MenuShown();
  void MenuHidden() { Release(kMenu); }

  // The window was minimised, however it happened, or lost the keyboard to anything that is
  // not our own box or menu (another program, another window, a compositor's minimise, a
  // screen lock): the game pauses and waits for the player, who resumes it.
  void Minimised();
  void KeyboardLost();
  // `window` has lost the keyboard: to our own box or menu (which hold the game and give it
  // back), or to anything else, `readingWindow` (the news window the player clicked) included.
  void WindowLostKeyboard(QWidget* window, const QWidget* readingWindow);

  bool Held() const { return holds_ != 0; }
  // Held by one of our own boxes or the menu, which have the keyboard and will give it back.
  bool HeldByOurs() const { return (holds_ & (kBox | kMenu)) != 0; }

 private:
  // The engine is held once, when the first reason comes, and released when the last one goes:
  // a box opened over a paused game, or a pause taken (by minimising) while a box is open, must
  // not release or re-hold it.
  enum Reason : unsigned { kPause = 1U, kBox = 2U, kMenu = 4U };
  void Hold(Reason reason);
  void Release(Reason reason);
  void PauseIfInPlay();

  THeldGame& game_;
  unsigned holds_ = 0;
  int openBoxes_ = 0;  // boxes holding the game, answered or not
};

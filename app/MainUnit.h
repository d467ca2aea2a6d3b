// The main window: a skinned, borderless 365 x 471 window holding the board, the previews, the
// score column, the buttons and the pop-up menu. It owns the engine, drives it from keys and
// commands, and implements what the engine needs of it (TEngineHost).
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "EngineHost.h"
#include "GameHold.h"
#include "GameSession.h"
#include "MainMenu.h"
#include "Pictures.h"
#include "PlayerData.h"
#include "Skin.h"
#include "TVexaUnit.h"
#include "Texts.h"
#include "WindowDrag.h"

class QAction;
class QMessageBox;
class QFrame;
class QScreen;
class QLabel;
class TRecordsBox;
class QTimer;
class QToolButton;
class TAboutBox;
class TAnimation;
class TEffectPlayer;
class TForm1;
class TMusicPlayer;
class TQtTimerService;
class TSpriteView;

class TMainFram final : public QWidget, public TEngineHost, private THeldGame {
  Q_OBJECT
 public:
  struct Options {
    // The clock behind the engine's timers; null means Qt's precise timers.
    TTimerService* clock = nullptr;
    // Effects and music are built after the first frame; tests that do not need them turn this off.
    bool sound = true;
  };

  explicit TMainFram(Options options);
  TMainFram() : TMainFram(Options{}) {}
  ~TMainFram() override;

  // The side windows, created after this one.
  void SetSideWindows(TAboutBox* aboutBox, TForm1* newsWindow);

  // Commands.
  void startExecute();
  void topauseExecute();
  void closeExecute();
  void minisizeExecute();
  void helpExecute();
  void yinyueExecute(bool checked);
  // A fixed speed level chosen in the menu applies at once, at the interval the menu gives it.
  void N15Click();
  void N21Click();
  void N31Click();
  void N41Click();
  void N51Click();
  void N18Click();
  void NewsItemClick();
  void RecordsItemClick();
  void SpeedButton1Click();
  void Timer1Timer();
  void Timer2Timer();
  void musicPlayNotify(bool successful);

  // The main window's routines the engine calls.
  void PlayEffect(std::string_view effectName) override;
  void UpdateScoreDisplay() override;
  int ReachedLevel() const override { return reachedLevel_; }

  // Replaceable for tests: opening a document with the desktop, and ending the program.
  // openDocument reports a desktop that could not open the file through HelpFailed().
  std::function<void(const QUrl&)> openDocument;
  std::function<void()> terminate;

  // Controls, in creation order.
  QLabel* mainBack;
  QToolButton* Speedclose;
  QToolButton* SpeedButtonmin;
  QLabel* titlelabel;
  QLabel* name;
  QLabel* Labelsoure;
  QToolButton* Speedzanting;
  QToolButton* Speedstart;
  QToolButton* SpeedButton1;
  QWidget* Panel1;
  QLabel* back1;
  QLabel* tslabel;
  QLabel* labelover;
  QLabel* Labelxinxi;
  QFrame* Panel2;
  QLabel* ImageGif;
  QTimer* Timer1;
  QTimer* Timer2;

  // The commands. Named by command, in a struct, so that `close` hides no QWidget::close().
  struct {
    QAction* close;
    QAction* minisize;
    QAction* start;
    QAction* topause;
    QAction* xcok;
    QAction* yinxiao;
    QAction* yinyue;
    QAction* help;
  } ActionList1{};

  // The pop-up menu: its items (N12, N22, N14, ...) and the choices kept between runs.
  TMainMenu* MainPopupMenu;
  // Under GAME OVER: the place a finished game took among the best games.
  QLabel* recordlabel;

  std::unique_ptr<TVexa> Game;
  // 1..10; entry 0 unused.
  std::array<std::unique_ptr<TSprite>, 11> StarImages;

  TSpriteLayer& BoardLayer() { return boardLayer_; }
  TSpriteLayer& WindowLayer() { return windowLayer_; }
  TSpriteView* BoardView() const { return boardView_; }
  TSpriteView* WindowView() const { return windowView_; }
  TAnimation* Animation() const { return animation_; }
  TMusicPlayer* Music() const { return music_; }
  TEffectPlayer* Effects() const { return effects_; }
  bool MusicMessageShown() const { return musicMessageShown_; }
  // The game is held still right now, by the pause or by something over the window.
  bool GameHeld() const { return hold_.Held(); }
  // Tells the player that the help page could not be opened.
  void HelpFailed();
  // The best games, read after the first frame.
  TRecords& Records() { return records_; }
  TRecordsBox* RecordsBox() const { return recordsBox_; }

 signals:
  // The first frame has been painted (effects and music are being built now).
  void firstFrameShown();
  // An effect was started (the effects option was checked).
  void effectPlayed(const QString& effectName);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // TEngineHost.
  bool ClearEffectChecked() const override;
  bool NormalSpeedChecked() const override;
  bool ClockwiseChecked() const override;
  bool MusicChecked() const override;
  void HideBanner() override;
  void ShowGameOver() override;
  void SetPauseCommandEnabled(bool enabled) override;
  void SetAdvancedItemEnabled(bool enabled) override;
  void StopMusic() override;

  void PlaceOnScreen(const QScreen& screen);
  void CreateControls();
  void CreateCommands();
  void CreateMenu();
  void ApplySpeedLevel();
  void FormCreate();
  void BuildShapeTable();
  void BuildSequence();
  void AfterFirstFrame();
  void LoadRecords();
  void TellRecordsDamage();
  void RecordFinishedGame();
  void MusicFailed();
  void PlayMusic();
  void FormKeyDown(QKeyEvent* event);
  void FormKeyUp(QKeyEvent* event);
  bool mainBackMouseDown(QMouseEvent* event);
  bool ShownSpriteAt(QPoint at) const;
  bool IsDisabledButton(const QObject* watched) const;
  bool ConfirmOk(const QString& caption, const QString& text);
  void ReturnKeyboardBeforeClosing(QMessageBox* box);
  void ShowMessage(const QString& objectName, const QString& caption, const QString& text);

  // THeldGame: what holds the game acts on.
  bool InPlay() const override;
  void HoldGame() override;
  void ReleaseGame() override;
  void Pause() override;
  void EndSoftDrop();

  Options options_;
  TSpriteLayer boardLayer_;
  TSpriteLayer windowLayer_;
  std::unique_ptr<TQtTimerService> qtClock_;
  TSpriteView* boardView_ = nullptr;
  TSpriteView* windowView_ = nullptr;
  TAnimation* animation_ = nullptr;
  TEffectPlayer* effects_ = nullptr;
  TMusicPlayer* music_ = nullptr;
  TAboutBox* aboutBox_ = nullptr;
  TForm1* newsWindow_ = nullptr;
  int reachedLevel_ = 0;
  bool firstFrame_ = false;
  bool newsPending_ = false;
  bool musicMessageShown_ = false;
  TGameHold hold_{*this};
  TRecords records_;
  TRecordsBox* recordsBox_ = nullptr;
  std::optional<std::pair<TGameMode, TGameRecord>> latestRecord_;  // marked in the records window
  // The game in play: its mode, its time (holds and pauses left out) and its record.
  std::optional<TGameSession> session_;
  bool softDropHeld_ = false;

  TWindowDrag drag_{*this};
};

// The main window: controls, commands, keys, the score display and the engine's host.
#include "MainUnit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <functional>
#include <utility>

#include "AboutUint.h"
#include "DesktopOpener.h"
#include "KeyMap.h"
#include "MainMenu.h"
#include "OptionalFiles.h"
#include "QtTimer.h"
#include "RecordsBox.h"
#include "Sound.h"
#include "SpriteView.h"
#include "Unit1.h"

namespace {

constexpr int kFreezeScore = 60000;
constexpr int kMaxStars = 10;

}  // namespace

TMainFram::TMainFram(Options options) : QWidget(nullptr), options_(options) {
  auto* opener = new TDesktopOpener(this);
  connect(opener, &TDesktopOpener::failed, this, &TMainFram::HelpFailed);
  openDocument = [opener](const QUrl& url) { opener->Open(url); };
  terminate = [] { QCoreApplication::quit(); };
  if (options_.clock == nullptr) {
    qtClock_ = std::make_unique<TQtTimerService>();
    options_.clock = qtClock_.get();
  }
  session_.emplace(*options_.clock);

  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // The desktop (task bar, window switcher) names the program by this window's title.
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setFixedSize(365, 471);
  setFocusPolicy(Qt::StrongFocus);
  setFont(SongFont(12));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) PlaceOnScreen(*screen);

  CreateControls();
  CreateCommands();
  CreateMenu();
  FormCreate();

  // The news window pops up about a second after start (see Timer1Timer).
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TMainFram::Timer1Timer);
  Timer2 = new QTimer(this);
  Timer2->setInterval(1500);
  connect(Timer2, &QTimer::timeout, this, &TMainFram::Timer2Timer);
  Timer1->start();
  Timer2->start();
}

// The engine goes before the widgets it draws into, and its timers before their clock; the
// views go before the sprite layers they watch, which are members and die before the children.
TMainFram::~TMainFram() {
  Game.reset();
  for (auto& star : StarImages) star.reset();
  delete boardView_;
  delete windowView_;
}

void TMainFram::PlaceOnScreen(const QScreen& screen) {
  // Centred; but where the news window's corner would cover the centred window and the screen is
  // wide enough for both side by side (1024 x 768 is), only as far right as leaves the news room
  // beside it: the news pops up over the game and must not hide any of it.
  const QRect area = screen.availableGeometry();
  QRect place = rect();
  place.moveCenter(area.center());
  const QRect news = TForm1::CornerFrame(screen.geometry(), TForm1::kOuterSize);
  const int besideNews = news.left() - TForm1::kMargin - place.width();
  if (place.intersects(news) && besideNews >= area.left()) place.moveLeft(besideNews);
  move(place.topLeft());
}

void TMainFram::SetSideWindows(TAboutBox* aboutBox, TForm1* newsWindow) {
  aboutBox_ = aboutBox;
  newsWindow_ = newsWindow;
  if (newsPending_ && newsWindow_ != nullptr) Timer1Timer();
}

void TMainFram::CreateControls() {
  const QFont font = SongFont(12);

  mainBack = new QLabel(this);
  mainBack->setGeometry(0, 0, 365, 471);
  // Pictures are made for the screen's device pixels once, here; the labels draw them 1:1.
  const qreal dpr = devicePixelRatioF();
  mainBack->setPixmap(DevicePicture(LoadSkin(), DeviceSize(mainBack->size(), dpr), dpr));
  mainBack->installEventFilter(this);

  auto makeButton = [this, &font](QRect geometry, const QString& caption, const QString& hint) {
    auto* button = new QToolButton(this);
    button->setGeometry(geometry);
    button->setAutoRaise(true);  // flat
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(font);
    button->setText(caption);
    button->setToolTip(hint);
    StyleTopBarButton(button, QColor(Qt::black), TopBarGround::Pale);
    return button;
  };
  Speedclose = makeButton({322, 3, 38, 20}, QStringLiteral("关闭"), QStringLiteral("退出游戏"));
  StyleTopBarButton(Speedclose, QColor(Qt::red), TopBarGround::Plate);
  SpeedButtonmin = makeButton({277, 3, 39, 20}, QStringLiteral("最小化"), QStringLiteral("最小化到任务栏"));

  titlelabel = MakeLabel(this, {33, 5, 96, 18}, QStringLiteral("单机 Vexa"), Qt::blue, font);
  titlelabel->installEventFilter(this);
  name = MakeLabel(this, {17, 400, 73, 14}, LevelTitle(0), Qt::red, font);
  Labelsoure = MakeLabel(this, {17, 414, 73, 13}, QString(), Qt::green, SongFont(13, true));

  Speedzanting = makeButton({233, 3, 38, 20}, QStringLiteral("暂停"), QString());
  Speedstart = makeButton({132, 3, 59, 20}, QStringLiteral("开始游戏"),
                          QStringLiteral("游戏开始，更多功能请点击右键查看右键菜单！"));
  StyleTopBarButton(Speedstart, QColor(Qt::magenta), TopBarGround::Plate);
  SpeedButton1 = makeButton({197, 3, 30, 20}, QStringLiteral("功能"), QStringLiteral("功能菜单"));
  SpeedButton1->installEventFilter(this);
  connect(SpeedButton1, &QToolButton::clicked, this, &TMainFram::SpeedButton1Click);

  Panel1 = new QWidget(this);
  Panel1->setGeometry(109, 38, 240, 420);
  Panel1->installEventFilter(this);
  back1 = new QLabel(Panel1);
  back1->setGeometry(0, 0, 240, 420);

  QFont bannerFont = SongFont(20, true);
  tslabel = MakeLabel(Panel1, {0, 278, 241, 26}, QStringLiteral("恭喜你升级为Quib零售商"), Qt::red, bannerFont);
  tslabel->hide();
  QFont overFont = SongFont(37, true);
  overFont.setUnderline(true);
  labelover = MakeLabel(Panel1, {-1, 150, 241, 42}, QStringLiteral("GAME  OVER"), Qt::red, overFont);
  labelover->hide();
  recordlabel = MakeLabel(Panel1, {0, 200, 240, 26}, QString(), Qt::yellow, bannerFont);
  recordlabel->setObjectName(QStringLiteral("recordlabel"));
  recordlabel->hide();
  Labelxinxi = MakeLabel(Panel1, {8, 5, 226, 411}, QString::fromUtf8(kIntroduction).replace(QChar('\r'), QChar('\n')),
                         Qt::white, font, Qt::AlignLeft | Qt::AlignTop);

  Panel2 = new QFrame(this);
  Panel2->setGeometry(16, 252, 75, 145);
  Panel2->setAutoFillBackground(true);
  Panel2->installEventFilter(this);
  ImageGif = new QLabel(Panel2);
  ImageGif->setGeometry(1, 1, 73, 143);

  for (QWidget* control : findChildren<QWidget*>()) control->setFocusPolicy(Qt::NoFocus);
}

void TMainFram::CreateCommands() {
  auto command = [this](const QString& text, const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    // There is no menu bar: a shortcut only fires for an action added to the window itself.
    addAction(action);
    return action;
  };
  auto& commands = ActionList1;
  commands.close = command(QStringLiteral("退出游戏"), QKeySequence(Qt::CTRL | Qt::Key_X));
  commands.minisize = command(QStringLiteral("最小化"), {});
  commands.start = command(QStringLiteral("开始新一局"), QKeySequence(Qt::Key_F2));
  commands.topause = command(QStringLiteral("暂停/继续"), QKeySequence(Qt::Key_F3));
  commands.xcok = command(QStringLiteral("消层效果"), QKeySequence(Qt::Key_F4));
  commands.yinxiao = command(QStringLiteral("音效"), QKeySequence(Qt::Key_F5));
  commands.yinyue = command(QStringLiteral("音乐"), QKeySequence(Qt::Key_F6));
  commands.help = command(QStringLiteral("帮助说明"), QKeySequence(Qt::Key_F1));

  commands.topause->setEnabled(false);
  // Options are check marks; a checkable action inverts its own mark when triggered.
  for (QAction* option : {commands.xcok, commands.yinxiao, commands.yinyue}) {
    option->setCheckable(true);
    option->setChecked(true);
  }

  connect(commands.close, &QAction::triggered, this, &TMainFram::closeExecute);
  connect(commands.minisize, &QAction::triggered, this, &TMainFram::minisizeExecute);
  connect(commands.start, &QAction::triggered, this, &TMainFram::startExecute);
  connect(commands.topause, &QAction::triggered, this, &TMainFram::topauseExecute);
  connect(commands.yinyue, &QAction::triggered, this, &TMainFram::yinyueExecute);
  connect(commands.help, &QAction::triggered, this, &TMainFram::helpExecute);

  // Buttons follow their command's enabled state but keep their own captions and hints.
  auto bind = [this](QToolButton* button, QAction* action) {
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    button->setEnabled(action->isEnabled());
  };
  bind(Speedclose, commands.close);
  bind(SpeedButtonmin, commands.minisize);
  bind(Speedstart, commands.start);
  bind(Speedzanting, commands.topause);
  for (QToolButton* button : {Speedclose, SpeedButtonmin, Speedstart, Speedzanting}) button->installEventFilter(this);
}

void TMainFram::CreateMenu() {
  const auto& commands = ActionList1;
  MainPopupMenu = new TMainMenu({commands.start, commands.topause, commands.xcok, commands.yinyue, commands.yinxiao,
                                 commands.help, commands.close},
                                this);
  // The open menu has the keyboard: the game waits for it. Qt hides the menu before it triggers
  // the chosen item, so a command taken from it acts on the game released.
  connect(MainPopupMenu, &QMenu::aboutToShow, this, [this] { hold_.MenuShown(); });
  connect(MainPopupMenu, &QMenu::aboutToHide, this, [this] { hold_.MenuHidden(); });
  connect(MainPopupMenu->NewsItem, &QAction::triggered, this, &TMainFram::NewsItemClick);
  connect(MainPopupMenu->RecordsItem, &QAction::triggered, this, &TMainFram::RecordsItemClick);
  connect(MainPopupMenu->N18, &QAction::triggered, this, &TMainFram::N18Click);
}

// A fixed speed level kept from the last run applies once the game exists.
void TMainFram::ApplySpeedLevel() {
  connect(MainPopupMenu->N15, &QAction::triggered, this, &TMainFram::N15Click);
  connect(MainPopupMenu->N21, &QAction::triggered, this, &TMainFram::N21Click);
  connect(MainPopupMenu->N31, &QAction::triggered, this, &TMainFram::N31Click);
  connect(MainPopupMenu->N41, &QAction::triggered, this, &TMainFram::N41Click);
  connect(MainPopupMenu->N51, &QAction::triggered, this, &TMainFram::N51Click);
  if (!MainPopupMenu->SpeedFollowsScore()) Game->DropInterval = MainPopupMenu->DropInterval();
}

void TMainFram::FormCreate() {
  // Sprites on the window lie above every control; they take no clicks.
  windowView_ = new TSpriteView(windowLayer_, this);
  windowView_->setGeometry(0, 0, 109, 471);
  for (int i = 1; i <= kMaxStars; ++i) {
    auto star = std::make_unique<TSprite>(windowLayer_, TRect{(i / 6 + i % 6) * 15 + 1, (i / 6) * 15 + 427, 15, 15});
    star->SetBitmap("tt");
    StarImages[static_cast<std::size_t>(i)] = std::move(star);
  }

  animation_ = TAnimation::Play(QStringLiteral("actor.gif"), ImageGif);

  const qreal dpr = devicePixelRatioF();
  const QSize boardPixels = DeviceSize(back1->size(), dpr);
  QImage background = optional_files::LoadPicture(QStringLiteral("back.bmp"));
  if (background.isNull()) background = BitmapForSize(BlockBitmapName(kBackgroundCode), boardPixels);
  back1->setPixmap(DevicePicture(std::move(background), boardPixels, dpr));

  // Opening "bg.mp3" waits for the first frame: building audio here would double the time to
  // it. See AfterFirstFrame.

  QPalette palette = Panel2->palette();
  palette.setColor(QPalette::Window, QColor(20, 80, 166));
  Panel2->setPalette(palette);

  BuildShapeTable();
  boardView_ = new TSpriteView(boardLayer_, Panel1);
  boardView_->setGeometry(0, 0, 240, 420);
  Game = std::make_unique<TVexa>(boardLayer_, windowLayer_, *options_.clock, *this);
  Paused = false;
  ApplySpeedLevel();
}

void TMainFram::BuildShapeTable() { ::BuildShapeTable(); }

void TMainFram::BuildSequence() {
  // Seeded from the clock's nanoseconds and the system's entropy, so that two games started
  // within the same second still differ.
  const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  ::BuildSequence(MainPopupMenu->AdvancedPieces(), ticks ^ QRandomGenerator::system()->generate64());
}

void TMainFram::AfterFirstFrame() {
  LoadRecords();
  if (!options_.sound) return;
  effects_ = new TEffectPlayer(this);
  effects_->Load();
  music_ = new TMusicPlayer(this);
  connect(music_, &TMusicPlayer::failed, this, &TMainFram::MusicFailed);
  connect(music_, &TMusicPlayer::playFinished, this, &TMainFram::musicPlayNotify);
  if (!music_->Open(QStringLiteral("bg.mp3"))) MusicFailed();
}

void TMainFram::LoadRecords() {
  if (records_.Loaded()) return;
  records_.Load();
  TellRecordsDamage();
}

void TMainFram::TellRecordsDamage() {
  // Damage is found at start or at any game over: told once, as it was found.
  const std::optional<TRecords::TDamage> damage = records_.TakeDamage();
  if (damage)
    ShowMessage(QStringLiteral("recordsMessage"), QString::fromUtf8(kApplicationTitle),
                RecordsDamagedMessage(QFileInfo(records_.Path()).fileName(), damage->setAsideAs));
}

void TMainFram::RecordFinishedGame() {
  const TGameRecord record = session_->Finish(Game->Score, reachedLevel_);
  const int place = records_.Enter(session_->Mode(), record);
  TellRecordsDamage();
  if (place == 0) return;
  latestRecord_.emplace(session_->Mode(), record);
  recordlabel->setText(place == 1 ? QStringLiteral("新纪录！") : QStringLiteral("最高纪录第%1名").arg(place));
  recordlabel->raise();
  recordlabel->show();
}

void TMainFram::MusicFailed() {
  // Synchronous checks and a late decoder error can both report the same failure: tell once.
  if (musicMessageShown_) return;
  musicMessageShown_ = true;
  // With the music option off and disabled, F6 does nothing either: the player has no track.
  ActionList1.yinyue->setChecked(false);
  ActionList1.yinyue->setEnabled(false);
  ShowMessage(QStringLiteral("musicMessage"), QString::fromUtf8(kApplicationTitle), QString::fromUtf8(kMusicMessage));
}

void TMainFram::HelpFailed() {
  ShowMessage(QStringLiteral("helpMessage"), QStringLiteral("帮助说明"), QString::fromUtf8(kHelpMessage));
}

void TMainFram::ShowMessage(const QString& objectName, const QString& caption, const QString& text) {
  // Not exec(): these come from notices (a decoder, a finished process), and a nested event loop
  // there would let the notice's sender run on under it. Modal all the same, and the game it may
  // cover is held until it is answered.
  auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, this);
  ReturnKeyboardBeforeClosing(box);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->setObjectName(objectName);
  hold_.HoldWhileOpen(box);
  box->show();
}

void TMainFram::ReturnKeyboardBeforeClosing(QMessageBox* box) {
  // The keyboard goes back to the game as the box is answered, before it hides: once it is gone,
  // the window manager may hand the keys to the news window that popped up meanwhile, and the
  // game would pause for a window the player never chose. (Escape answers through a button too.)
  connect(box, &QMessageBox::buttonClicked, this, [this] {
    if (isVisible() && !isMinimized()) activateWindow();
  });
}

// ---- Holding the game -------------------------------------------------------------------------

bool TMainFram::InPlay() const { return ActionList1.topause->isEnabled() && !Paused; }

void TMainFram::HoldGame() {
  session_->Hold();
  Game->HoldGame();
}

void TMainFram::ReleaseGame() {
  Game->ReleaseGame();
  session_->Release();
}
void TMainFram::Pause() { topauseExecute(); }

void TMainFram::changeEvent(QEvent* event) {
  // However the window was minimised (our button, the window manager, the task bar), the game
  // waits for the player, showing "继续"; restoring the window leaves the resume to them.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) hold_.Minimised();
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    // The keys have gone elsewhere, and their releases with them: a held fall-fast key ends
    // here (not every platform sends its release to a window that lost the keyboard).
    EndSoftDrop();
    hold_.WindowLostKeyboard(this, newsWindow_);
  }
  QWidget::changeEvent(event);
}

bool TMainFram::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
      if (watched == mainBack && !firstFrame_) {
        firstFrame_ = true;
        QTimer::singleShot(0, this, [this] {
          emit firstFrameShown();
          AfterFirstFrame();
        });
      }
      break;
    case QEvent::MouseButtonPress:
      if (watched == mainBack || watched == titlelabel || IsDisabledButton(watched))
        return mainBackMouseDown(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseMove:
      if (drag_.Move(static_cast<QMouseEvent*>(event))) return true;
      break;
    case QEvent::MouseButtonRelease: drag_.Release(); break;
    case QEvent::ContextMenu: {
      auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      // A shown sprite on the window (a star, a preview cell) lies above the skin: opens nothing.
      if (watched == mainBack && ShownSpriteAt(menuEvent->pos())) return true;
      if (watched == mainBack || watched == titlelabel || watched == Panel1 || watched == Panel2 ||
          watched == SpeedButton1 || IsDisabledButton(watched)) {
        MainPopupMenu->popup(menuEvent->globalPos());
        return true;
      }
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

// Qt swallows the clicks on a disabled button; here they act as on the skin below it.
bool TMainFram::IsDisabledButton(const QObject* watched) const {
  for (const QToolButton* button : {Speedclose, SpeedButtonmin, Speedzanting, Speedstart})
    if (watched == button) return !button->isEnabled();
  return false;
}

bool TMainFram::ShownSpriteAt(QPoint at) const {
  for (const TSprite* sprite : windowLayer_.Sprites()) {
    const TRect& b = sprite->Bounds();
    if (sprite->Visible() && QRect(b.left, b.top, b.width, b.height).contains(at)) return true;
  }
  return false;
}

bool TMainFram::mainBackMouseDown(QMouseEvent* event) { return drag_.Press(event); }

// ---- Commands ---------------------------------------------------------------------------------

bool TMainFram::ConfirmOk(const QString& caption, const QString& text) {
  // Modal, owned by this window. A game in play is held while the player thinks: Cancel goes on
  // from exactly where it stood, and OK acts on the game as it was when the question came.
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok | QMessageBox::Cancel, this);
  ReturnKeyboardBeforeClosing(&box);
  hold_.HoldWhileOpen(&box);
  return box.exec() == QMessageBox::Ok;
}

void TMainFram::startExecute() {
  if (ActionList1.topause->isEnabled() &&
      !ConfirmOk(QStringLiteral("游戏提示"), QStringLiteral("游戏还未结束，你确定重新开始游戏吗？")))
    return;
  SequencePos = 0;
  PlayEffect("start");
  Labelxinxi->hide();
  for (int i = 1; i <= kMaxStars; ++i) StarImages[static_cast<std::size_t>(i)]->Hide();
  if (MainPopupMenu->SpeedFollowsScore()) Game->DropInterval = MainPopupMenu->DropInterval();
  Game->Score = 0;
  name->setText(LevelTitle(0));
  reachedLevel_ = 0;
  Speedzanting->setText(QStringLiteral("暂停"));
  ActionList1.topause->setEnabled(true);
  MainPopupMenu->N22->setEnabled(false);
  labelover->hide();
  tslabel->hide();
  recordlabel->hide();
  StarImages[1]->Show();
  Labelsoure->setText(QStringLiteral("0"));
  BuildSequence();
  // A wipe still running belongs to the old board; left alone it would collapse rows of the
  // new game and score them.
  Game->CancelEffect();
  Game->ClearBoard();
  Game->NewPiece();
  // A new game is never born held: a pause of the old one ends here.
  hold_.NewGame();
  Paused = false;
  session_->Start(MainPopupMenu->AdvancedPieces() ? TGameMode::Advanced : TGameMode::Normal);
  if (MainPopupMenu->MusicOn()) PlayMusic();
}

void TMainFram::topauseExecute() {
  // The pause holds the whole game (gravity, a wipe in progress and its restart of gravity)
  // and resuming gives back exactly the state it took.
  if (Paused) {
    if (MainPopupMenu->MusicOn()) PlayMusic();
    PlayEffect("pause");
    hold_.PlayerResumed();
    Paused = false;
    Speedzanting->setText(QStringLiteral("暂停"));
  } else {
    if (MainPopupMenu->MusicOn()) StopMusic();
    PlayEffect("pause");
    hold_.PlayerPaused();
    Paused = true;
    Speedzanting->setText(QStringLiteral("继续"));
  }
}

void TMainFram::closeExecute() {
  if (ConfirmOk(QStringLiteral("游戏安全退出提示"), QStringLiteral("你确定退出游戏吗？"))) terminate();
}

void TMainFram::minisizeExecute() {
  hold_.Minimised();
  showMinimized();
}

void TMainFram::helpExecute() {
  // The page opens over the game: the game waits, as after F3.
  if (InPlay()) Pause();
  // Opened by the desktop, by name: looked at first the way every file from the player's side is
  // opened, so that what is handed on is a page (or a link to one), never a pipe or a device.
  const QFileInfo help(QDir::current().absoluteFilePath(QStringLiteral("help.htm")));
  if (player_files::Open(help.absoluteFilePath(), optional_files::kMaxFileBytes).check !=
      player_files::TCheck::Regular) {
    HelpFailed();
    return;
  }
  openDocument(QUrl::fromLocalFile(help.absoluteFilePath()));
}

void TMainFram::yinyueExecute(bool checked) {
  // The action has already inverted its check mark: on means play, off means stop.
  if (checked)
    PlayMusic();
  else
    StopMusic();
}

void TMainFram::N15Click() { Game->DropInterval = MainPopupMenu->DropInterval(); }
void TMainFram::N21Click() { Game->DropInterval = MainPopupMenu->DropInterval(); }
void TMainFram::N31Click() { Game->DropInterval = MainPopupMenu->DropInterval(); }
void TMainFram::N41Click() { Game->DropInterval = MainPopupMenu->DropInterval(); }
void TMainFram::N51Click() { Game->DropInterval = MainPopupMenu->DropInterval(); }

void TMainFram::N18Click() {
  if (aboutBox_ == nullptr) return;
  hold_.HoldWhileOpen(aboutBox_);
  aboutBox_->exec();
}

void TMainFram::NewsItemClick() {
  if (newsWindow_ != nullptr) newsWindow_->ShowNews();
}

void TMainFram::RecordsItemClick() {
  LoadRecords();
  if (recordsBox_ == nullptr) recordsBox_ = new TRecordsBox(this);
  recordsBox_->Show(records_, latestRecord_);
  hold_.HoldWhileOpen(recordsBox_);
  recordsBox_->exec();
}

void TMainFram::SpeedButton1Click() { MainPopupMenu->popup(QCursor::pos()); }

void TMainFram::Timer1Timer() {
  // The first tick may come before the news window exists (the first frame was slow): then the
  // window pops up as soon as it is there (SetSideWindows).
  if (newsWindow_ == nullptr) {
    newsPending_ = true;
    return;
  }
  newsPending_ = false;
  newsWindow_->PopUp();
}

void TMainFram::Timer2Timer() { Timer1->stop(); }

void TMainFram::musicPlayNotify(bool successful) {
  if (successful && music_ != nullptr) music_->Play();
}

void TMainFram::PlayMusic() {
  if (music_ != nullptr) music_->Play();
}

// ---- Keys -------------------------------------------------------------------------------------

void TMainFram::keyPressEvent(QKeyEvent* event) { FormKeyDown(event); }
void TMainFram::keyReleaseEvent(QKeyEvent* event) { FormKeyUp(event); }

void TMainFram::FormKeyDown(QKeyEvent* event) {
  // Every keyboard repeat acts again; the engine ignores moves while no piece is in play.
  switch (Translate(event)) {
    case KeyAction::Left: Game->MoveLeft(); break;
    case KeyAction::Right: Game->MoveRight(); break;
    case KeyAction::SoftDrop:
      softDropHeld_ = true;
      Game->SetDropInterval(20);
      break;
    case KeyAction::Rotate: Game->Rotate(); break;
    case KeyAction::HardDrop: Game->HardDrop(); break;
    case KeyAction::None: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TMainFram::FormKeyUp(QKeyEvent* event) {
  // Some platforms send a release before each repeated press: only the real key-up ends it.
  if (Translate(event) == KeyAction::SoftDrop && !event->isAutoRepeat()) {
    softDropHeld_ = false;
    Game->RestoreDropInterval();
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void TMainFram::EndSoftDrop() {
  if (!softDropHeld_) return;
  softDropHeld_ = false;
  Game->RestoreDropInterval();
}

// ---- What the engine needs of the window ------------------------------------------------------

void TMainFram::PlayEffect(std::string_view effectName) {
  if (!MainPopupMenu->EffectsOn()) return;
  const QString effect = QString::fromLatin1(effectName.data(), static_cast<qsizetype>(effectName.size()));
  if (effects_ != nullptr) effects_->Play(effect);
  emit effectPlayed(effect);
}

void TMainFram::UpdateScoreDisplay() {
  const int score = Game->Score;
  Labelsoure->setText(QString::number(score));
  if (score >= kFreezeScore) return;  // from here on only the score counts on
  const int level = score / 10000;
  if (level > reachedLevel_) {
    reachedLevel_ = level;
    const QString title = LevelTitle(level);
    name->setText(title);
    for (int i = 2; i <= kMaxStars; ++i) StarImages[static_cast<std::size_t>(i)]->Hide();
    PlayEffect("next");
    tslabel->setText(QStringLiteral("恭喜你升级为") + title);
    tslabel->raise();
    tslabel->show();
  }
  // Within a level the count only grows, so stars are never hidden here.
  const int stars = (score / 1000) % 10;
  for (int i = 2; i <= stars + 1; ++i) StarImages[static_cast<std::size_t>(i)]->Show();
}

bool TMainFram::ClearEffectChecked() const { return MainPopupMenu->ClearEffectOn(); }
bool TMainFram::NormalSpeedChecked() const { return MainPopupMenu->SpeedFollowsScore(); }
bool TMainFram::ClockwiseChecked() const { return MainPopupMenu->Clockwise(); }
bool TMainFram::MusicChecked() const { return MainPopupMenu->MusicOn(); }
void TMainFram::HideBanner() { tslabel->hide(); }

void TMainFram::ShowGameOver() {
  labelover->raise();
  labelover->show();
  RecordFinishedGame();
}

void TMainFram::SetPauseCommandEnabled(bool enabled) { ActionList1.topause->setEnabled(enabled); }
void TMainFram::SetAdvancedItemEnabled(bool enabled) { MainPopupMenu->N22->setEnabled(enabled); }

void TMainFram::StopMusic() {
  if (music_ != nullptr) music_->Stop();
}

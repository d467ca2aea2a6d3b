// The main window: controls, commands, keys, the score display and the engine's host.
#include "MainUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <cmath>

#include "AboutUint.h"
#include "OptionalFiles.h"
#include "QtTimer.h"
#include "Sound.h"
#include "SpriteView.h"
#include "Unit1.h"

const char* const kApplicationTitle = "单机 Vexa";

const char* const kMusicMessage =
    "        未找到bg.mp3音乐文件或者系统未安装音频设备驱动！建议找个在你计算机系统下能正常播放的mp3格式"
    "文件，改名为bg.mp3放在主程序同目录下，问题将得到解决！";

const char* const kHelpMessage =
    "无法打开帮助说明（help.htm）。请确认它在游戏所在的文件夹中，并且系统中有可以打开网页的程序。";

namespace {

const char* const kIntroduction =
    "这是非常传统经典的游戏，游戏主要控制：\r\r键\t 说 明\r\r←\t 控制方块向左移动，每次\r                 移动一个"
    "单元格\r\r→\t 控制方块向右移动，每次\r                 移动一个单元格\r\r↓\t 使方块加速下落。\r         "
    "高级方块模式中的功能键。\r \rSpace键  使方块直接并且正常\r（Ctrl） 落到画面底部堆积。 \r         （可使穿"
    "透效果实效）\r\r方向键↑ 使方块顺时针90°旋转 \r\r小提示：\r     游戏中消层可获取相应的分数，每得\r1000分"
    "将加1颗星。每 10 颗星提升一个等\r级！速度相应增加！\r\r    更多的功能，帮助。\r            请点击右键，进"
    "入右键菜单！\r\r\r          欢迎使用！版本信息 2.0.0523\r      \r2.0版本主要更新：\r\r   1.增加高级方块模"
    "式.\r   2.优化方块掉落顺序.";

constexpr int kFreezeScore = 60000;
constexpr int kMaxStars = 10;

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, QRect geometry, const QString& text, const QColor& color, const QFont& font,
                  Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setFont(font);
  label->setAlignment(alignment);
  SetTextColor(label, color);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

// The top bar's captions keep their colours and stand on a ground of the skin that gives them
// a contrast of at least 4.5:1: the pale strip for black and blue, dark plates (drawn in the
// skin under those buttons) for red and fuchsia. Disabled captions are dimmed on purpose, and
// the hover highlight is the skin's, not the toolkit's white panel.
enum class TopBarGround { Pale, Plate };

void StyleTopBarButton(QToolButton* button, const QColor& caption, TopBarGround ground) {
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, caption);
  palette.setColor(QPalette::WindowText, caption);
  const QColor dimmed = ground == TopBarGround::Pale ? QColor(0x8c, 0x93, 0xad) : QColor(0x7a, 0x4a, 0x66);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
  button->setPalette(palette);
  button->setStyleSheet(ground == TopBarGround::Pale
                            ? QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 3px;"
                                             " background: transparent; padding: 0; }"
                                             "QToolButton:hover:enabled { background: #dfe5f6; border-color: #7684d8; }"
                                             "QToolButton:pressed { background: #cdd5ee; }")
                            : QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 3px;"
                                             " background: transparent; padding: 0; }"
                                             "QToolButton:hover:enabled { background: #090c22; border-color: #aab4ee; }"
                                             "QToolButton:pressed { background: #000000; }"));
}

}  // namespace

// The skin is two columns narrower than the window: its pair of plain columns at kSkinSeam is
// shown twice, so nothing drawn is ever stretched (the asset generator leaves them plain).
QImage StretchSkin(const QImage& skin) {
  constexpr int kSkinSeam = 97;
  const int extra = 365 - skin.width();
  if (skin.isNull() || extra <= 0 || kSkinSeam + extra > skin.width()) return skin;
  QImage stretched(365, skin.height(), skin.format());
  QPainter painter(&stretched);
  painter.drawImage(0, 0, skin, 0, 0, kSkinSeam + extra);
  painter.drawImage(kSkinSeam + extra, 0, skin, kSkinSeam, 0, -1, -1);
  return stretched;
}

QFont SongFont(int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("SimSun"),
                    QStringLiteral("NSimSun"), QStringLiteral("Songti SC")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  // The Song faces carry hand-tuned bitmap strikes at 11 to 16 pixels: crisp like the classic
  // look, and drawn without rasterising outlines, which halves the cost of the first frame's
  // text. They are used only where the size on the device is exactly one of them (12 px at
  // ratio 1.25 is the 15 px strike); anywhere else the outlines are drawn antialiased, since
  // outlines without smoothing look thin and jagged.
  const qreal devicePixels = pixelSize * qGuiApp->devicePixelRatio();
  if (devicePixels == std::round(devicePixels) && devicePixels >= 11 && devicePixels <= 16)
    font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QString LevelTitle(int level) {
  switch (level) {
    case 0: return QStringLiteral("Quib小宝贝");
    case 1: return QStringLiteral("Quib零售商");
    case 2: return QStringLiteral("Quib收藏家");
    case 3: return QStringLiteral("Quib鉴赏师");
    case 4: return QStringLiteral("Quib木偶师");
    default: return QStringLiteral("不灭的恒星");
  }
}

TMainFram::TMainFram(Options options) : QWidget(nullptr), options_(options) {
  openDocument = [this](const QUrl& url) { OpenWithDesktop(url); };
  terminate = [] { QCoreApplication::quit(); };
  if (options_.clock == nullptr) {
    qtClock_ = std::make_unique<TQtTimerService>();
    options_.clock = qtClock_.get();
  }

  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // The desktop (task bar, window switcher) names the program by this window's title.
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setFixedSize(365, 471);
  setFocusPolicy(Qt::StrongFocus);
  setFont(SongFont(12));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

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
  mainBack->setPixmap(DevicePicture(StretchSkin(optional_files::LoadPicture(BitmapResource("skin"))),
                                    DeviceSize(mainBack->size(), dpr), dpr));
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
  MainPopupMenu = new QMenu(this);
  MainPopupMenu->setSeparatorsCollapsible(false);
  // The menu wears the skin's colours rather than the desktop's.
  MainPopupMenu->setStyleSheet(
      QStringLiteral("QMenu { background: #151a42; color: #eef1fa; border: 1px solid #7684d8; padding: 2px; }"
                     "QMenu::item { padding: 3px 24px 3px 22px; }"
                     "QMenu::item:selected { background: #38449a; color: #ffffff; }"
                     "QMenu::item:disabled { color: #6a7090; }"
                     "QMenu::separator { height: 1px; background: #38449a; margin: 3px 6px; }"
                     "QMenu::indicator { width: 12px; height: 12px; left: 5px; }"));
  // The open menu has the keyboard: the game waits for it. Qt hides the menu before it triggers
  // the chosen item, so a command taken from it acts on the game released.
  connect(MainPopupMenu, &QMenu::aboutToShow, this, [this] {
    if (GameRunning()) Hold(kMenuHold);
  });
  connect(MainPopupMenu, &QMenu::aboutToHide, this, [this] { Release(kMenuHold); });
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
  back1->setPixmap(DevicePicture(background, boardPixels, dpr));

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
}

void TMainFram::BuildShapeTable() { ::BuildShapeTable(); }

void TMainFram::BuildSequence() {
  // Seeded from the clock's nanoseconds and the system's entropy, so that two games started
  // within the same second still differ.
  const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  ::BuildSequence(N22->isChecked(), ticks ^ QRandomGenerator::system()->generate64());
}

void TMainFram::AfterFirstFrame() {
  if (!options_.sound) return;
  effects_ = new TEffectPlayer(this);
  effects_->Load();
  music_ = new TMusicPlayer(this);
  connect(music_, &TMusicPlayer::failed, this, &TMainFram::MusicFailed);
  connect(music_, &TMusicPlayer::playFinished, this, &TMainFram::musicPlayNotify);
  if (!music_->Open(QStringLiteral("bg.mp3"))) MusicFailed();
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
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->setObjectName(objectName);
  HoldWhileOpen(box);
  box->show();
}

// ---- Holding the game -------------------------------------------------------------------------

bool TMainFram::GameRunning() const { return ActionList1.topause->isEnabled() && !Paused; }

void TMainFram::Hold(HoldReason reason) {
  if (holds_ == 0) Game->HoldGame();
  holds_ |= reason;
}

void TMainFram::Release(HoldReason reason) {
  if ((holds_ & reason) == 0) return;
  holds_ &= ~static_cast<unsigned>(reason);
  if (holds_ == 0) Game->ReleaseGame();
}

void TMainFram::HoldWhileOpen(QDialog* box) {
  // Only a game in play is held (a paused one already is; one not running has nothing to lose),
  // and it stays held until the last box over it has been answered.
  if (!GameRunning() && openBoxes_ == 0) return;
  if (openBoxes_++ == 0) Hold(kBoxHold);
  connect(
      box, &QDialog::finished, this,
      [this] {
        if (--openBoxes_ == 0) Release(kBoxHold);
      },
      Qt::SingleShotConnection);
}

void TMainFram::PauseIfRunning() {
  if (GameRunning()) topauseExecute();
}

void TMainFram::changeEvent(QEvent* event) {
  // However the window was minimised (our button, the window manager, the task bar), the game
  // waits for the player, showing "继续"; restoring the window leaves the resume to them.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) PauseIfRunning();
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
      if (dragging_) {
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease: dragging_ = false; break;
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

bool TMainFram::mainBackMouseDown(QMouseEvent* event) {
  // Only the left button drags: a system move taken on the right button would swallow the
  // pop-up menu on most window managers.
  if (event->button() != Qt::LeftButton) return false;
  if (QWindow* window = windowHandle(); window != nullptr && window->startSystemMove()) return true;
  // No window manager to ask (or the offscreen platform): move the window ourselves.
  dragging_ = true;
  dragOffset_ = event->globalPosition().toPoint() - pos();
  return true;
}

// ---- Commands ---------------------------------------------------------------------------------

bool TMainFram::ConfirmOk(const QString& caption, const QString& text) {
  // Modal, owned by this window. A game in play is held while the player thinks: Cancel goes on
  // from exactly where it stood, and OK acts on the game as it was when the question came.
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok | QMessageBox::Cancel, this);
  HoldWhileOpen(&box);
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
  if (N14->isChecked()) Game->DropInterval = 500;
  Game->Score = 0;
  name->setText(LevelTitle(0));
  reachedLevel_ = 0;
  Speedzanting->setText(QStringLiteral("暂停"));
  ActionList1.topause->setEnabled(true);
  N22->setEnabled(false);
  labelover->hide();
  tslabel->hide();
  StarImages[1]->Show();
  Labelsoure->setText(QStringLiteral("0"));
  BuildSequence();
  // A wipe still running belongs to the old board; left alone it would collapse rows of the
  // new game and score them.
  Game->CancelEffect();
  Game->ClearBoard();
  Game->NewPiece();
  // A new game is never born held: a pause of the old one ends here.
  holds_ = 0;
  Paused = false;
  if (N9->isChecked()) PlayMusic();
}

void TMainFram::topauseExecute() {
  // The pause holds the whole game (gravity, a wipe in progress and its restart of gravity)
  // and resuming gives back exactly the state it took.
  if (Paused) {
    if (N9->isChecked()) PlayMusic();
    PlayEffect("pause");
    Release(kPauseHold);
    Paused = false;
    Speedzanting->setText(QStringLiteral("暂停"));
  } else {
    if (N9->isChecked()) StopMusic();
    PlayEffect("pause");
    Hold(kPauseHold);
    Paused = true;
    Speedzanting->setText(QStringLiteral("继续"));
  }
}

void TMainFram::closeExecute() {
  if (ConfirmOk(QStringLiteral("游戏安全退出提示"), QStringLiteral("你确定退出游戏吗？"))) terminate();
}

void TMainFram::minisizeExecute() {
  PauseIfRunning();
  showMinimized();
}

void TMainFram::helpExecute() {
  // The page opens over the game: the game waits, as after F3.
  PauseIfRunning();
  const QFileInfo help(QDir::current().absoluteFilePath(QStringLiteral("help.htm")));
  if (!help.isFile()) {
    HelpFailed();
    return;
  }
  openDocument(QUrl::fromLocalFile(help.absoluteFilePath()));
}

void TMainFram::OpenWithDesktop(const QUrl& url) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // QDesktopServices starts xdg-open and never hears whether anything could open the file; run
  // it ourselves and listen for its answer. Only absolute PATH entries are searched: a relative
  // one would let the player's folder, the current directory, supply the program.
  QStringList path;
  for (const QString& entry : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(entry)) path << entry;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"), path);
  if (opener.isEmpty()) {
    HelpFailed();
    return;
  }
  auto* process = new QProcess(this);
  process->setProgram(opener);
  process->setArguments({url.toLocalFile()});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    HelpFailed();
    process->deleteLater();
  });
  connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) HelpFailed();
    process->deleteLater();
  });
  process->start();
#else
  if (!QDesktopServices::openUrl(url)) HelpFailed();
#endif
}

void TMainFram::yinyueExecute(bool checked) {
  // The action has already inverted its check mark: on means play, off means stop.
  if (checked)
    PlayMusic();
  else
    StopMusic();
}

void TMainFram::N15Click() { Game->DropInterval = 500; }
void TMainFram::N21Click() { Game->DropInterval = 400; }
void TMainFram::N31Click() { Game->DropInterval = 300; }
void TMainFram::N41Click() { Game->DropInterval = 200; }
void TMainFram::N51Click() { Game->DropInterval = 100; }

void TMainFram::N18Click() {
  if (aboutBox_ == nullptr) return;
  HoldWhileOpen(aboutBox_);
  aboutBox_->exec();
}

void TMainFram::NewsItemClick() {
  if (newsWindow_ != nullptr) newsWindow_->ShowNews();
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

namespace {

enum class KeyAction { None, Left, Right, SoftDrop, Rotate, HardDrop };

KeyAction Translate(const QKeyEvent* event) {
  // The numeric pad's 4/6/2/8 (with Num Lock on) act like the arrows they carry.
  const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
  switch (event->key()) {
    case Qt::Key_Left: return KeyAction::Left;
    case Qt::Key_Right: return KeyAction::Right;
    case Qt::Key_Down: return KeyAction::SoftDrop;
    case Qt::Key_Up: return KeyAction::Rotate;
    case Qt::Key_Space:
    case Qt::Key_Control: return KeyAction::HardDrop;
    case Qt::Key_4: return keypad ? KeyAction::Left : KeyAction::None;
    case Qt::Key_6: return keypad ? KeyAction::Right : KeyAction::None;
    case Qt::Key_2: return keypad ? KeyAction::SoftDrop : KeyAction::None;
    case Qt::Key_8: return keypad ? KeyAction::Rotate : KeyAction::None;
    default: return KeyAction::None;
  }
}

}  // namespace

void TMainFram::keyPressEvent(QKeyEvent* event) { FormKeyDown(event); }
void TMainFram::keyReleaseEvent(QKeyEvent* event) { FormKeyUp(event); }

void TMainFram::FormKeyDown(QKeyEvent* event) {
  // Every keyboard repeat acts again; the engine ignores moves while no piece is in play.
  switch (Translate(event)) {
    case KeyAction::Left: Game->MoveLeft(); break;
    case KeyAction::Right: Game->MoveRight(); break;
    case KeyAction::SoftDrop: Game->SetDropInterval(20); break;
    case KeyAction::Rotate: Game->Rotate(); break;
    case KeyAction::HardDrop: Game->HardDrop(); break;
    case KeyAction::None: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TMainFram::FormKeyUp(QKeyEvent* event) {
  // Some platforms send a release before each repeated press: only the real key-up ends it.
  if (Translate(event) == KeyAction::SoftDrop && !event->isAutoRepeat()) {
    Game->RestoreDropInterval();
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

// ---- What the engine needs of the window ------------------------------------------------------

void TMainFram::PlayEffect(std::string_view effectName) {
  if (!N10->isChecked()) return;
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

bool TMainFram::ClearEffectChecked() const { return N3->isChecked(); }
bool TMainFram::NormalSpeedChecked() const { return N14->isChecked(); }
bool TMainFram::ClockwiseChecked() const { return N20->isChecked(); }
bool TMainFram::MusicChecked() const { return N9->isChecked(); }
void TMainFram::HideBanner() { tslabel->hide(); }

void TMainFram::ShowGameOver() {
  labelover->raise();
  labelover->show();
}

void TMainFram::SetPauseCommandEnabled(bool enabled) { ActionList1.topause->setEnabled(enabled); }
void TMainFram::SetAdvancedItemEnabled(bool enabled) { N22->setEnabled(enabled); }

void TMainFram::StopMusic() {
  if (music_ != nullptr) music_->Stop();
}

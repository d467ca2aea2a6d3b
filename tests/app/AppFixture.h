// Shared pieces of the main-window tests: a private current directory, a window on the virtual
// clock without sound, keys through the real shortcut path, and a hand for message boxes.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "EngineRig.h"
#include "MainUnit.h"
#include "VirtualClock.h"

// Readable failure messages for the Qt values the tests compare.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "QRect(" << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << "QSize(" << s.width() << 'x' << s.height() << ')'; }
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "QPoint(" << p.x() << ',' << p.y() << ')'; }

// The window reads its optional files from the current directory: each test gets an empty one.
class TCurrentDir {
 public:
  TCurrentDir() : previous_(QDir::currentPath()) {
    EXPECT_TRUE(dir_.isValid());
    QDir::setCurrent(dir_.path());
  }
  ~TCurrentDir() { QDir::setCurrent(previous_); }
  TCurrentDir(const TCurrentDir&) = delete;
  TCurrentDir& operator=(const TCurrentDir&) = delete;

  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QString previous_;
  QTemporaryDir dir_;
};

// Answers the next modal message box: records what it showed, runs `whileOpen` while it is
// still open, then clicks `answer`. Polls from the box's own event loop; gives up with the
// owner's scope, so a box that never came cannot be answered by a later test.
class TBoxAnswerer {
 public:
  TBoxAnswerer(QMessageBox::StandardButton answer, std::function<void(QMessageBox&)> whileOpen = {})
      : answer_(answer), whileOpen_(std::move(whileOpen)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
  }
  TBoxAnswerer(const TBoxAnswerer&) = delete;
  TBoxAnswerer& operator=(const TBoxAnswerer&) = delete;

  bool seen = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QWidget* parent = nullptr;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll_.stop();
    seen = true;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->standardButtons();
    parent = box->parentWidget();
    if (whileOpen_) whileOpen_(*box);
    box->button(answer_)->click();
  }

  QMessageBox::StandardButton answer_;
  std::function<void(QMessageBox&)> whileOpen_;
  QTimer poll_;
};

class TAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<TMainFram>(TMainFram::Options{&clock, false});
    effects = std::make_unique<QSignalSpy>(window.get(), &TMainFram::effectPlayed);
    window->show();
    Activate();
  }

  // Shortcuts only reach the active window; a closed message box may have taken that away.
  void Activate() {
    if (QApplication::activeWindow() == window.get()) return;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Activate();
    QTest::keyClick(window.get(), key, modifiers);
  }

  // F2 with no game in progress: starts at once, without asking.
  void StartGame() {
    Press(Qt::Key_F2);
    ASSERT_TRUE(window->Game->Active);
  }

  // Replaces the running game's pieces by `types`, repeated, on an empty board, and brings the
  // first of them. `bottom` (top row first) fills the lowest rows before the piece appears.
  void Script(const std::vector<int>& types, const std::vector<std::string>& bottom = {}) {
    for (int i = 1; i <= kSequenceLength; ++i)
      Sequence[static_cast<std::size_t>(i)] = types[static_cast<std::size_t>(i - 1) % types.size()];
    SequencePos = 0;
    window->Game->ClearBoard();
    if (!bottom.empty()) SetBottom(*window->Game, bottom);
    window->Game->NewPiece();
  }

  // Lands a square in the gap of the bottom row and lets the wipe take its first step (51 ms),
  // which has opened the middle of that row.
  void StartAWipe() {
    Script({25}, {"OOOOO..OOOOO"});
    Press(Qt::Key_Space);
    clock.Advance(60);
  }

  QStringList EffectNames() const {
    QStringList names;
    for (const QList<QVariant>& call : *effects) names << call.at(0).toString();
    return names;
  }

  std::string Board() const { return Picture(*window->Game); }

  TCurrentDir cwd;
  TVirtualClock clock;  // outlives the window: the engine's timers forget it on the way out
  std::unique_ptr<TMainFram> window;
  std::unique_ptr<QSignalSpy> effects;
};

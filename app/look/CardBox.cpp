// The form our boxes share.
#include "CardBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "Skin.h"

// Builds the box in two layers, a yellow dialog with a smaller black panel on top, so the edge is
// simply what the panel leaves uncovered. A derived box then adds its title and button through the
// makers. The button and reject() both go through accept() to done(), which passes on the focus
// before closing.
TCardBox::TCardBox(QSize clientSize, QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setFixedSize(clientSize);
  setAutoFillBackground(true);
  QPalette edge = palette();
  edge.setColor(QPalette::Window, Qt::yellow);
  setPalette(edge);

  card_ = new QFrame(this);
  // A 300x200 box gets a 298x198 card at (1, 1), leaving one yellow pixel on every side.
  card_->setGeometry(1, 1, clientSize.width() - 2, clientSize.height() - 2);
  card_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  card_->setAutoFillBackground(true);
  QPalette black = card_->palette();
  black.setColor(QPalette::Window, Qt::black);
  card_->setPalette(black);
}

QLabel* TCardBox::MakeTitle(const QString& text, QRect geometry) {
  // The parent is the box, not the card, so `geometry` counts from the box's outer corner.
  QLabel* title = MakeLabel(this, geometry, text, Qt::blue, SongFont(13, true), Qt::AlignLeft | Qt::AlignVCenter);
  title->setObjectName(QStringLiteral("title"));
  return title;
}

QPushButton* TCardBox::MakeOKButton(QRect geometry) {
  auto* button = new QPushButton(QStringLiteral("确定"), this);
  button->setObjectName(QStringLiteral("OKButton"));
  button->setGeometry(geometry);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(SongFont(12));
  QPalette red = button->palette();
  red.setColor(QPalette::ButtonText, Qt::red);
  button->setPalette(red);
  button->setDefault(true);
  button->setAutoDefault(true);
  connect(button, &QPushButton::clicked, this, &QDialog::accept);
  return button;
}

void TCardBox::reject() { accept(); }

void TCardBox::done(int result) {
  // The keyboard goes back to the game before the box goes: asked afterwards, the window
  // manager may already have handed it to another of our windows (the news window).
  if (parentWidget() != nullptr && parentWidget()->isVisible()) parentWidget()->activateWindow();
  QDialog::done(result);
}

void TCardBox::showEvent(QShowEvent* event) {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    // Centred again at each show, since the parent may have changed screens: on a 1920x1080 screen
    // at the origin, a 300x200 box lands at (810, 440).
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

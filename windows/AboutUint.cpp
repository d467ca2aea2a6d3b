// The About window.
#include "AboutUint.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace {

// A Song (Ming) face; the first that is installed wins.
QFont songFont(int pixelSize, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("SimSun"),
                    QStringLiteral("NSimSun")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& rect, const QColor& color,
                  const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(rect);
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("关于"));
  setFixedSize(kClientSize);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::yellow);
  setPalette(pal);

  // The black card sits one pixel in, so the yellow shows as a thin edge.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(1, 1, 293, 201);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setAutoFillBackground(true);
  QPalette black = Panel1->palette();
  black.setColor(QPalette::Window, Qt::black);
  Panel1->setPalette(black);

  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(24, 8, 54, 52);
  ProgramIcon->setScaledContents(true);
  const QPixmap icon(QStringLiteral(":/icon/vexa.png"));
  if (!icon.isNull()) ProgramIcon->setPixmap(icon);

  ProductName = makeLabel(this, QStringLiteral("ProductName"), QStringLiteral("单机 Vexa"), QRect(97, 14, 153, 20),
                          Qt::blue, songFont(13, true));
  Version = makeLabel(this, QStringLiteral("Version"), QStringLiteral("版本信息 2.0.0523"), QRect(98, 40, 153, 14),
                      Qt::red, songFont(12));
  Copyright = makeLabel(this, QStringLiteral("Copyright"), QStringLiteral("欢迎使用      2006年5月23日 更新"),
                        QRect(74, 176, 200, 13), Qt::white, songFont(12));
  Comments = makeLabel(this, QStringLiteral("Comments"),
                       // Short lines: the OK button covers the lower right of this area.
                       QStringLiteral("感谢每一位玩家的陪伴与建议，\n"
                                      "愿 Vexa 为您的闲暇带来片刻轻松。\n"
                                      "—— Vexa 制作组"),
                       QRect(25, 72, 242, 94), Qt::white, songFont(13));
  Comments->setWordWrap(true);
  Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  OKButton = new QPushButton(QStringLiteral("确定"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(198, 114, 65, 49);
  OKButton->setCursor(Qt::PointingHandCursor);
  OKButton->setFont(songFont(12));
  QPalette red = OKButton->palette();
  red.setColor(QPalette::ButtonText, Qt::red);
  OKButton->setPalette(red);
  OKButton->setDefault(true);
  OKButton->setAutoDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::reject() { accept(); }

void TAboutBox::done(int result) {
  // The keyboard goes back to the game before the box goes: asked afterwards, the window
  // manager may already have handed it to another of our windows (the news window).
  if (parentWidget() != nullptr && parentWidget()->isVisible()) parentWidget()->activateWindow();
  QDialog::done(result);
}

void TAboutBox::showEvent(QShowEvent* event) {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

// The About window.
#include "AboutUint.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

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

TAboutBox::TAboutBox(QWidget* parent) : TCardBox(kClientSize, parent) {
  setWindowTitle(QStringLiteral("关于"));
  Panel1 = Card();
  Panel1->setObjectName(QStringLiteral("Panel1"));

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

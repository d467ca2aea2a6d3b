// The About window.
#include "AboutUint.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "Skin.h"

namespace {

// Fixes the alignment to left and vertically centred; a caller wanting another must reset it
// afterwards, as Comments does.
QLabel* MakeCardLabel(QWidget* parent, const QString& name, const QString& text, QRect geometry, const QColor& color,
                      const QFont& font) {
  QLabel* label = MakeLabel(parent, geometry, text, color, font, Qt::AlignLeft | Qt::AlignVCenter);
  label->setObjectName(name);
  return label;
}

}  // namespace

// The icon and the MakeCardLabel texts are children of the dialog, not of the card, so their
// rectangles count from the dialog's own corner.
TAboutBox::TAboutBox(QWidget* parent) : TCardBox(kClientSize, parent) {
  setWindowTitle(QStringLiteral("关于"));
  // Borrowed from the base class: the same frame under a second name, not a new one.
  Panel1 = Card();
  Panel1->setObjectName(QStringLiteral("Panel1"));

  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(24, 8, 54, 52);
  // Stretches the picture to the full 54 by 52, whatever its own size or proportions.
  ProgramIcon->setScaledContents(true);
  const QPixmap icon(QStringLiteral(":/icon/vexa.png"));
  // If the resource can't be loaded, the label stays blank and the box still opens.
  if (!icon.isNull()) ProgramIcon->setPixmap(icon);

  ProductName = MakeTitle(QStringLiteral("单机 Vexa"), QRect(97, 14, 153, 20));
  ProductName->setObjectName(QStringLiteral("ProductName"));
  Version = MakeCardLabel(this, QStringLiteral("Version"), QStringLiteral("版本信息 2.0.0523"), QRect(98, 40, 153, 14),
                          Qt::red, SongFont(12));
  Copyright = MakeCardLabel(this, QStringLiteral("Copyright"), QStringLiteral("欢迎使用      2006年5月23日 更新"),
                            QRect(74, 176, 200, 13), Qt::white, SongFont(12));
  Comments = MakeCardLabel(this, QStringLiteral("Comments"),
                           // Short lines: the OK button covers the lower right of this area.
                           QStringLiteral("感谢每一位玩家的陪伴与建议，\n"
                                          "愿 Vexa 为您的闲暇带来片刻轻松。\n"
                                          "—— Vexa 制作组"),
                           QRect(25, 72, 242, 94), Qt::white, SongFont(13));
  Comments->setWordWrap(true);
  // Replaces the helper's vertical centring, so the text starts at y 72.
  Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Overlaps Comments from x 198 and y 114, leaving lines at that height 198 - 25 = 173 pixels.
  // Keep it created after Comments, since Qt stacks later siblings on top.
  OKButton = MakeOKButton(QRect(198, 114, 65, 49));
}

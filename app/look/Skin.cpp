// The program's look: the Song face, captions, the top bar and the menu.
#include "Skin.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <cmath>

#ifdef VEXA_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "StartupPhases.h"

namespace {

QFont SongFace(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("SimSun"),
                    QStringLiteral("NSimSun"), QStringLiteral("Songti SC")});
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

QFont SongFont(int pixelSize, bool bold) {
  QFont font = SongFace(pixelSize);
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

void PrepareFonts() {
#ifdef VEXA_FONTCONFIG
  // Safe on any thread, and done once per process: should Qt ask at the same time, the two share it.
  FcInit();
#endif
  // Qt's font database is shared by all threads and safe to fill from any: the list of the
  // system's fonts, then the Song face found and its stand-ins for the script. The engines that
  // draw are per thread: the UI thread still makes its own, a small part of the work.
  QFontDatabase::families();
  QFontMetrics(SongFace(12)).horizontalAdvance(QStringLiteral("游戏"));
}

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, QRect geometry, const QString& text, const QColor& color, const QFont& font,
                  Qt::Alignment alignment) {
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
void StyleTopBarButton(QToolButton* button, const QColor& caption, TopBarGround ground) {
  const startup_phases::Scope phase("style-sheets");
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

void StyleMenu(QMenu* menu) {
  const startup_phases::Scope phase("style-sheets");
  menu->setStyleSheet(
      QStringLiteral("QMenu { background: #151a42; color: #eef1fa; border: 1px solid #7684d8; padding: 2px; }"
                     "QMenu::item { padding: 3px 24px 3px 22px; }"
                     "QMenu::item:selected { background: #38449a; color: #ffffff; }"
                     "QMenu::item:disabled { color: #6a7090; }"
                     "QMenu::separator { height: 1px; background: #38449a; margin: 3px 6px; }"
                     "QMenu::indicator { width: 12px; height: 12px; left: 5px; }"));
}

// The program's look: the skin, the top bar and the menu, the Song face, device pictures.
#include "Skin.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResource>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#ifdef VEXA_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "OptionalFiles.h"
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

// The skin is two columns narrower than the window: its pair of plain columns at kSkinSeam is
// shown twice, so nothing drawn is ever stretched (the asset generator leaves them plain).
QImage LoadSkin() {
  constexpr int kSkinSeam = 97;
  constexpr int kWindowWidth = 365;
  // Widened as it is decoded: a second image of the window's size would be fresh memory, and
  // every fresh page faults (some 10 µs each on a virtual machine).
  QImage skin = optional_files::LoadPicture(BitmapResource("skin"), {kSkinSeam, kWindowWidth});
  const int extra = kWindowWidth - skin.width();
  if (skin.isNull() || extra <= 0 || kSkinSeam + extra > skin.width()) return skin;
  // Not a plain 24-bit picture: the same, through a painter.
  const startup_phases::Scope phase("pictures");
  QImage stretched(kWindowWidth, skin.height(), QImage::Format_RGB32);
  QPainter painter(&stretched);
  painter.drawImage(0, 0, skin, 0, 0, kSkinSeam + extra);
  painter.drawImage(kSkinSeam + extra, 0, skin, kSkinSeam, 0, -1, -1);
  return stretched;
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

QString BitmapResource(std::string_view name) {
  return QStringLiteral(":/bitmaps/") + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
         QStringLiteral(".bmp");
}

QImage BitmapForSize(std::string_view name, QSize deviceSize) {
  // A drawing made for exactly this size ("back@240x420") is shown as it stands.
  const std::string exact =
      std::string(name) + '@' + std::to_string(deviceSize.width()) + 'x' + std::to_string(deviceSize.height());
  if (QResource(BitmapResource(exact)).isValid()) return optional_files::LoadPicture(BitmapResource(exact));
  QImage plain = optional_files::LoadPicture(BitmapResource(name));
  if (deviceSize.width() <= plain.width() && deviceSize.height() <= plain.height()) return plain;
  QImage twice = optional_files::LoadPicture(BitmapResource(std::string(name) + "@2x"));
  return twice.isNull() ? plain : twice;
}

QSize DeviceSize(QSize logical, qreal dpr) {
  return {static_cast<int>(std::lround(logical.width() * dpr)), static_cast<int>(std::lround(logical.height() * dpr))};
}

QPixmap DevicePicture(QImage picture, QSize deviceSize, qreal dpr) {
  const startup_phases::Scope phase("pictures");
  if (picture.isNull() || deviceSize.isEmpty()) return {};
  QImage scaled = std::move(picture);
  if (deviceSize.width() > scaled.width() || deviceSize.height() > scaled.height()) {
    const int times = static_cast<int>(std::ceil(std::max(static_cast<double>(deviceSize.width()) / scaled.width(),
                                                          static_cast<double>(deviceSize.height()) / scaled.height())));
    scaled = scaled.scaled(scaled.size() * times, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  if (scaled.size() != deviceSize) scaled = scaled.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Taken over, not copied, where the image is not shared (its memory is fresh pages, and on a
  // virtual machine every fresh page costs a fault of some 10 µs).
  QPixmap pixmap = QPixmap::fromImage(std::move(scaled));
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

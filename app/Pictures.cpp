// Pictures for the screen's device pixels.
#include "Pictures.h"

#include <QPainter>
#include <QResource>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "OptionalFiles.h"
#include "StartupPhases.h"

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

// Paints one layer of engine sprites (the board's cells, or the previews and stars on the
// window) from a cache of pre-scaled pixmaps, repainting only the rectangles that changed.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "Sprite.h"

class TSpriteView final : public QWidget, public TSpriteObserver {
  Q_OBJECT
 public:
  // The view lies above its earlier siblings, like sprites above what their parent held. It
  // takes no mouse events: clicks go to whatever lies below.
  TSpriteView(TSpriteLayer& layer, QWidget* parent);
  ~TSpriteView() override;

  void SpriteChanged(const TRect& area) override;
  // The pixmap a bitmap name paints with at `deviceSize` device pixels; made once per size.
  const QPixmap& Pixmap(std::string_view bitmap, QSize deviceSize);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TSpriteLayer& layer_;
  std::map<std::pair<std::string, std::pair<int, int>>, QPixmap> pixmaps_;
};

// The resource path of a built-in bitmap, by its name ("tt", "back", "skin").
QString BitmapResource(std::string_view name);
// The built-in bitmap for `deviceSize` pixels: its twice-size drawing ("tt@2x") where the plain
// one would have to be enlarged and such a drawing exists, else the plain one.
QImage BitmapForSize(std::string_view name, QSize deviceSize);

// A picture scaled for a place of `deviceSize` device pixels on a screen of ratio `dpr`, tagged
// with that ratio. Shrinking is smooth; enlarging repeats whole pixels (exact at ratio 2) and
// only then shrinks to a fractional size: no picture is ever blurred by enlarging it smoothly.
QPixmap DevicePicture(const QImage& picture, QSize deviceSize, qreal dpr);
// The device size of a logical size at ratio `dpr`.
QSize DeviceSize(QSize logical, qreal dpr);

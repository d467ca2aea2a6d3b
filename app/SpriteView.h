// Paints one layer of engine sprites (the board's cells, or the previews and stars on the
// window) from a cache of pre-scaled pixmaps, repainting only the rectangles that changed.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "Pictures.h"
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

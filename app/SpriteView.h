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
  TSpriteView(TSpriteLayer& layer, int cellSize, QWidget* parent);
  ~TSpriteView() override;

  void SpriteChanged(const TRect& area) override;
  // The pixmap a bitmap name paints with, scaled to the cell size; loaded once.
  const QPixmap& Pixmap(std::string_view bitmap);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TSpriteLayer& layer_;
  int cellSize_;
  std::map<std::string, QPixmap, std::less<>> pixmaps_;
};

// The resource path of a built-in bitmap, by its name ("tt", "back", "skin").
QString BitmapResource(std::string_view name);

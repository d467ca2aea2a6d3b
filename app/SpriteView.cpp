// Sprite layers painted with QPainter.
#include "SpriteView.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <utility>

#include "OptionalFiles.h"

TSpriteView::TSpriteView(TSpriteLayer& layer, QWidget* parent) : QWidget(parent), layer_(layer) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  layer_.SetObserver(this);
}

TSpriteView::~TSpriteView() { layer_.SetObserver(nullptr); }

void TSpriteView::SpriteChanged(const TRect& area) { update(area.left, area.top, area.width, area.height); }

const QPixmap& TSpriteView::Pixmap(std::string_view bitmap, QSize deviceSize) {
  auto key = std::make_pair(std::string(bitmap), std::make_pair(deviceSize.width(), deviceSize.height()));
  auto found = pixmaps_.find(key);
  if (found != pixmaps_.end()) return found->second;
  QPixmap pixmap = DevicePicture(BitmapForSize(bitmap, deviceSize), deviceSize, 1.0);
  return pixmaps_.emplace(std::move(key), std::move(pixmap)).first->second;
}

void TSpriteView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  // Cells are placed in device pixels: each edge is rounded once, from where it falls on the
  // device, so neighbours meet without a seam or an overlap at any ratio (a 15 pixel cell at
  // ratio 1.25 is 19 or 18 device pixels wide), and each pixmap is drawn 1:1.
  const QTransform device = painter.deviceTransform();
  const qreal scale = device.m11();
  // Where this view's origin falls on the window's device pixels. The painter's own transform
  // may leave out the view's offset in the window (Qt adds it later); `later` is that part.
  const QPointF origin = QPointF(mapTo(window(), QPoint(0, 0))) * scale;
  const QPointF later = origin - device.map(QPointF(0, 0));
  auto edge = [](qreal at) { return static_cast<int>(std::lround(at)); };
  // From here on the painter speaks device pixels: every pixmap is blitted at whole pixels.
  painter.setWorldTransform(device.inverted() * painter.worldTransform());
  for (const TSprite* sprite : layer_.Sprites()) {
    if (!sprite->Visible() || sprite->Bitmap().empty()) continue;
    const TRect& b = sprite->Bounds();
    if (!dirty.intersects(QRect(b.left, b.top, b.width, b.height))) continue;
    const int left = edge(origin.x() + b.left * scale);
    const int top = edge(origin.y() + b.top * scale);
    const int right = edge(origin.x() + (b.left + b.width) * scale);
    const int bottom = edge(origin.y() + (b.top + b.height) * scale);
    const QPixmap& pixmap = Pixmap(sprite->Bitmap(), QSize(right - left, bottom - top));
    if (!pixmap.isNull()) painter.drawPixmap(QPointF(left, top) - later, pixmap);
  }
}

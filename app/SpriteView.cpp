// Sprite layers painted with QPainter.
#include "SpriteView.h"

#include <QPaintEvent>
#include <QPainter>

QString BitmapResource(std::string_view name) {
  return QStringLiteral(":/bitmaps/") + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
         QStringLiteral(".bmp");
}

TSpriteView::TSpriteView(TSpriteLayer& layer, int cellSize, QWidget* parent)
    : QWidget(parent), layer_(layer), cellSize_(cellSize) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  layer_.SetObserver(this);
}

TSpriteView::~TSpriteView() { layer_.SetObserver(nullptr); }

void TSpriteView::SpriteChanged(const TRect& area) { update(area.left, area.top, area.width, area.height); }

const QPixmap& TSpriteView::Pixmap(std::string_view bitmap) {
  auto found = pixmaps_.find(bitmap);
  if (found != pixmaps_.end()) return found->second;
  QPixmap pixmap(BitmapResource(bitmap));
  if (!pixmap.isNull()) pixmap = pixmap.scaled(cellSize_, cellSize_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return pixmaps_.emplace(std::string(bitmap), std::move(pixmap)).first->second;
}

void TSpriteView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  for (const TSprite* sprite : layer_.Sprites()) {
    if (!sprite->Visible() || sprite->Bitmap().empty()) continue;
    const TRect& b = sprite->Bounds();
    const QRect target(b.left, b.top, b.width, b.height);
    if (!dirty.intersects(target)) continue;
    const QPixmap& pixmap = Pixmap(sprite->Bitmap());
    if (pixmap.isNull()) continue;
    if (pixmap.width() == b.width && pixmap.height() == b.height)
      painter.drawPixmap(target.topLeft(), pixmap);
    else
      painter.drawPixmap(target, pixmap);
  }
}

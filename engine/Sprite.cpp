// Sprites and their layers: only real changes reach the observer, so a front end repaints
// exactly the cells that changed.
#include "Sprite.h"

#include <algorithm>

void TSpriteLayer::Detach(const TSprite* sprite) {
  sprites_.erase(std::remove(sprites_.begin(), sprites_.end(), sprite), sprites_.end());
}

TSprite::TSprite(TSpriteLayer& parent, TRect bounds) : parent_(parent), bounds_(bounds) { parent_.Attach(this); }

TSprite::~TSprite() { parent_.Detach(this); }

void TSprite::SetBitmap(std::string_view name) {
  if (name == bitmap_) return;
  bitmap_ = name;
  if (visible_) parent_.Notify(bounds_);
}

void TSprite::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  parent_.Notify(bounds_);
}

void TSprite::SetPos(int left, int top) {
  if (left == bounds_.left && top == bounds_.top) return;
  const TRect old = bounds_;
  bounds_.left = left;
  bounds_.top = top;
  if (visible_) {
    parent_.Notify(old);
    parent_.Notify(bounds_);
  }
}

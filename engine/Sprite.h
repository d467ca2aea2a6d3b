// Sprites: the cells the engine draws with. A sprite is a named bitmap, a rectangle in its
// parent layer and a shown/hidden flag; on the board "occupied" means "shown", nothing else.
#pragma once

#include <string_view>
#include <vector>

struct TRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

class TSprite;

// How a front end learns what to repaint: one call per change, with the area in the layer.
class TSpriteObserver {
 public:
  virtual void SpriteChanged(const TRect& area) = 0;

 protected:
  ~TSpriteObserver() = default;
};

// A parent that sprites are drawn into (the board panel, the main window). It only keeps the
// stacking order: sprites created later lie above earlier ones. It owns none of them.
class TSpriteLayer {
 public:
  TSpriteLayer() = default;
  TSpriteLayer(const TSpriteLayer&) = delete;
  TSpriteLayer& operator=(const TSpriteLayer&) = delete;

  void SetObserver(TSpriteObserver* observer) { observer_ = observer; }
  // Bottom to top.
  const std::vector<const TSprite*>& Sprites() const { return sprites_; }

 private:
  friend class TSprite;
  void Attach(const TSprite* sprite) { sprites_.push_back(sprite); }
  void Detach(const TSprite* sprite);
  void Notify(const TRect& area) const {
    if (observer_ != nullptr) observer_->SpriteChanged(area);
  }

  std::vector<const TSprite*> sprites_;
  TSpriteObserver* observer_ = nullptr;
};

class TSprite {
 public:
  // Created hidden, without a bitmap, above everything the parent already holds.
  TSprite(TSpriteLayer& parent, TRect bounds);
  ~TSprite();
  TSprite(const TSprite&) = delete;
  TSprite& operator=(const TSprite&) = delete;

  // Bitmap names are resource names with static storage ("tt", "hy", ...); the sprite keeps
  // the view, so assigning a name never allocates.
  void SetBitmap(std::string_view name);
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  void SetPos(int left, int top);

  std::string_view Bitmap() const { return bitmap_; }
  bool Visible() const { return visible_; }
  const TRect& Bounds() const { return bounds_; }

 private:
  TSpriteLayer& parent_;
  TRect bounds_;
  std::string_view bitmap_;
  bool visible_ = false;
};

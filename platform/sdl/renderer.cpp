/*
 * Turns a scene's draw list into SDL calls and avoids repeating work whose pixels the target
 * already holds. Render builds the list, writes it as a byte key and compares that with the key of
 * the last painted frame; the outcome is no painting, a repaint of one area or a whole repaint.
 * Paint then walks the items through DrawSprite, DrawText and DrawGrid, which end in Quad, where
 * the SDL call for the shape is chosen. Keys, bounds, clip and texture caches are shared between
 * these steps, so the order inside Render matters.
 */
#include "sdl/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>

#include "platform/trace.h"

namespace platform {

namespace {

// Serves both as a distance between screen coordinates and as a limit on the skew terms of a
// transform; below it a shape counts as upright.
constexpr double kEpsilon = 1e-6;
// Frames a texture may go unused before it is dropped.
constexpr uint64_t kKeepFrames = 600;
// Both counts are in painted frames, because frame_ stands still while nothing changes on screen.
constexpr uint64_t kPruneEvery = 120;
// Text lines wider than this many pixels are not rasterised.
constexpr int kMaxLinePixels = 16384;
// Scaled copies kept per image (the sizes it is drawn at); the least used goes first.
constexpr size_t kScaledPerImage = 4;

// The first test is written as "not greater" so that NaN also gives 0. Between the ends the value
// is rounded: 0.5 becomes 127.5 and then 128.
Uint8 Channel(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<Uint8>(std::lround(v * 255.0));
}

SDL_Color Modulate(const Color& a, const Color& b, double alpha) {
  return {Channel(a.r * b.r), Channel(a.g * b.g), Channel(a.b * b.b), Channel(a.a * b.a * alpha)};
}

bool Near(double a, double b) {
  return std::fabs(a - b) < kEpsilon;
}

// Marks an image texture without a transparent pixel.
char kOpaqueMark;

// Reads the alpha byte of each pixel until one is not 255. The scan costs time on large images, so
// TextureOf runs it once per texture and keeps the result as a mark.
bool IsOpaque(const Image& image) {
  for (size_t i = 3; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] != 255) return false;
  }
  return true;
}

// Appends the bytes of plain values to a frame key.
template <class T>
void Put(std::string& out, const T& value) {
  // Keys are compared as raw bytes. Equal values with different bytes, such as 0.0 and -0.0,
  // merely cost a repaint.
  static_assert(std::is_trivially_copyable_v<T>);
  const size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

// The length goes first so that neighbouring fields cannot run together: "ab" then "c" must differ
// from "a" then "bc".
void PutText(std::string& out, const std::string& text) {
  Put(out, text.size());
  out += text;
}

void PutColor(std::string& out, const Color& c) {
  Put(out, c.r);
  Put(out, c.g);
  Put(out, c.b);
  Put(out, c.a);
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* target, std::shared_ptr<FontLibrary> fonts,
                         std::shared_ptr<ImageCache> images, Trace& trace)
    : target_(target), fonts_(std::move(fonts)), cache_(std::move(images)), trace_(trace) {
  SDL_RendererInfo info{};
  // Both flags are needed, since scaled copies and Settle draw into textures. If the query fails,
  // software_ stays false and frames are painted whole, without copies.
  if (SDL_GetRendererInfo(target_, &info) == 0) {
    software_ =
        (info.flags & SDL_RENDERER_SOFTWARE) != 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  }
}

// Textures go before the SDL renderer they were made on (the caller keeps that one alive).
SdlRenderer::~SdlRenderer() = default;

// Sizes that are only noted, and images or lines whose texture could not be made, are not counted.
size_t SdlRenderer::TextureCount() const {
  size_t n = 0;
  auto copies = [](const std::vector<ScaledTexture>& scaled) {
    return static_cast<size_t>(std::count_if(
        scaled.begin(), scaled.end(), [](const ScaledTexture& c) { return c.texture != nullptr; }));
  };
  for (const auto& [ptr, entry] : images_) n += (entry.texture ? 1 : 0) + copies(entry.scaled);
  for (const auto& [id, entry] : texts_) {
    for (const LineTexture& line : entry.textures) n += line.texture ? 1 : 0;
  }
  return n;
}

// The key is a header (target size, background, clips) followed by one run of bytes per item. With
// a header of 100 bytes and two items of 150, `ends` is 100, 250, 400. Whatever influences the
// drawing of an item has to be written here; a property left out could change without the frame
// being painted again.
void SdlRenderer::FrameKey(int w, int h, std::string& out, std::vector<size_t>& ends) const {
  out.clear();
  ends.clear();
  Put(out, w);
  Put(out, h);
  PutColor(out, background_);
  Put(out, list_.clips.size());
  for (const ScreenRect& clip : list_.clips) Put(out, clip);
  for (const DrawItem& item : list_.items) {
    ends.push_back(out.size());
    const Object& object = *item.object;
    Put(out, &object);
    Put(out, object.GetKind());
    Put(out, item.transform);
    Put(out, item.alpha);
    Put(out, item.clip);
    PutColor(out, object.Tint());
    switch (object.GetKind()) {
      case Kind::kSprite: {
        const auto& sprite = static_cast<const Sprite&>(object);
        // The image enters by address, not by content, so new pixels are noticed when they come as
        // a new Image object.
        Put(out, sprite.Pixels().get());
        Put(out, sprite.LocalBox());
        break;
      }
      case Kind::kText:
      case Kind::kTextEdit: {
        const auto& text = static_cast<const Text&>(object);
        PutText(out, text.DrawnText());
        Put(out, text.DrawnFontSize());
        Put(out, text.WidthLimit());
        Put(out, text.Wraps());
        Put(out, text.Alignment());
        PutColor(out, text.FontColor());
        Put(out, text.Shadow().on);
        Put(out, text.Shadow().dx);
        Put(out, text.Shadow().dy);
        Put(out, text.Shadow().alpha);
        Put(out, TextBox(text));
        // The caret depends on focus, so gaining or losing it has to change the key even when the
        // text stays the same.
        const bool focused =
            object.GetKind() == Kind::kTextEdit && static_cast<const TextEdit&>(text).HasFocus();
        Put(out, focused);
        break;
      }
      case Kind::kGrid: {
        const auto& grid = static_cast<const Grid&>(object);
        Put(out, grid.Pixels().get());
        Put(out, grid.Insets());
        for (int i = 0; i < Grid::kVertexCount; ++i) Put(out, grid.Vertex(i));
        break;
      }
      default:
        break;
    }
  }
  ends.push_back(out.size());
}

// An upright sprite spanning 10.5 to 20.5 gets 8.5 to 22.5 with the margin, which is rounded
// outward to 8 and 23, a width of 15.
SDL_Rect SdlRenderer::Bounds(const DrawItem& item) const {
  if (item.object->GetKind() != Kind::kSprite) return output_;
  const Rect box = static_cast<const Sprite&>(*item.object).LocalBox();
  const Affine& t = item.transform;
  const Point p[4] = {t.Apply({box.x, box.y}), t.Apply({box.x + box.w, box.y}),
                      t.Apply({box.x + box.w, box.y + box.h}), t.Apply({box.x, box.y + box.h})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  // Rotation or mirroring can put any corner at an extreme, so all four are looked at.
  for (const Point& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  // Whole pixels with a margin for the target's truncation and its edge filtering.
  constexpr double kMargin = 2;
  // Keeps the conversion to int defined for far-off sprites, and the widths computed below stay
  // within two million.
  auto clamp = [](double v) { return std::clamp(v, -1e6, 1e6); };
  const int ix0 = static_cast<int>(std::floor(clamp(x0 - kMargin)));
  const int iy0 = static_cast<int>(std::floor(clamp(y0 - kMargin)));
  const int ix1 = static_cast<int>(std::ceil(clamp(x1 + kMargin)));
  const int iy1 = static_cast<int>(std::ceil(clamp(y1 + kMargin)));
  return SDL_Rect{ix0, iy0, ix1 - ix0, iy1 - iy0};
}

// Works on the new frame in key_, ends_ and bounds_ and the painted one in their "last"
// counterparts, so it must run before Render swaps them. A different header or number of items
// rules out a partial repaint.
bool SdlRenderer::ChangedArea(SDL_Rect& area) const {
  if (!software_ || lastKey_.empty() || ends_.size() != lastEnds_.size() ||
      bounds_.size() != lastBounds_.size() || ends_.empty() || ends_.front() != lastEnds_.front() ||
      key_.compare(0, ends_.front(), lastKey_, 0, ends_.front()) != 0) {
    return false;
  }
  bool any = false;
  SDL_Rect united{};
  auto add = [&](const SDL_Rect& r) {
    if (!any) {
      united = r;
      any = true;
    } else {
      SDL_UnionRect(&united, &r, &united);
    }
  };
  for (size_t i = 0; i + 1 < ends_.size(); ++i) {
    const size_t at = ends_[i], size = ends_[i + 1] - at;
    // Items are matched by their place in the list. Two sprites that swap order therefore both
    // count as changed, and their areas are painted again.
    if (lastEnds_[i] != at || lastEnds_[i + 1] - lastEnds_[i] != size ||
        key_.compare(at, size, lastKey_, at, size) != 0) {
      // Only sprites have bounds known before they are drawn.
      if (list_.items[i].object->GetKind() != Kind::kSprite) return false;
      // The old bounds are needed to erase the sprite from where it was, the new ones to show it
      // where it is now.
      add(lastBounds_[i]);
      add(bounds_[i]);
    }
  }
  // A change wholly outside the target has no intersection and falls back to a whole paint.
  // Otherwise the area may take up to a quarter of the target: on 800 x 600 that is 120000 pixels,
  // so 400 x 300 just passes.
  if (!any || !SDL_IntersectRect(&united, &output_, &area)) return false;
  // Worth it only for a small part of the target.
  return static_cast<int64_t>(area.w) * area.h * 4 <= static_cast<int64_t>(output_.w) * output_.h;
}

SdlRenderer::Stats SdlRenderer::Render(Scene& scene) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(target_, &w, &h);
  // Images are attached through Prepare during this call, before the key is written, so an image
  // that has just become available already counts as a change.
  BuildDrawList(scene, ScreenRect{0, 0, static_cast<double>(w), static_cast<double>(h)}, list_,
                [this](Object& o) { Prepare(o); });
  FrameKey(w, h, key_, ends_);
  // An empty lastKey_ is how Invalidate forces a paint. Returning here leaves frame_ as it was, so
  // textures do not age while the screen is still.
  if (!lastKey_.empty() && key_ == lastKey_) {
    return {list_.visited, list_.items.size(), list_.culled, false};
  }
  // Has to advance before painting: the caches read lastFrame == frame_ as "already used in this
  // frame".
  ++frame_;
  output_ = SDL_Rect{0, 0, w, h};
  bounds_.clear();
  // Bounds returns output_ for anything but a sprite, so output_ must be set first.
  for (const DrawItem& item : list_.items) bounds_.push_back(Bounds(item));
  SDL_Rect area{};
  const bool partial = ChangedArea(area);
  // From here on the "last" members describe the frame about to be painted, and Paint reads its
  // bounds from lastBounds_. Swapping instead of copying keeps the buffers' memory for the next
  // frame.
  lastKey_.swap(key_);
  lastEnds_.swap(ends_);
  lastBounds_.swap(bounds_);

  if (partial) {
    // The target holds the last frame: only the area where sprites changed is painted again,
    // the objects over it in their order, each cut to it.
    area_ = area;
    // Quad raises this flag when it meets a piece that cannot be cut to the area. The partial
    // result is then painted over by the whole paint below.
    needsWhole_ = false;
    Paint(true);
    if (!needsWhole_) return {list_.visited, list_.items.size(), list_.culled};
  }
  area_ = output_;
  Paint(false);
  if (frame_ % kPruneEvery == 0) Prune();
  return {list_.visited, list_.items.size(), list_.culled};
}

void SdlRenderer::Paint(bool partial) {
  partial_ = partial;
  // Stays the full output even in a partial paint, so that Inside gives the same answer as it
  // would in a whole paint. Only SDL's own clip is narrowed to area_.
  clip_ = output_;
  SDL_RenderSetClipRect(target_, partial ? &area_ : nullptr);
  SDL_SetRenderDrawBlendMode(target_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(target_, Channel(background_.r), Channel(background_.g),
                         Channel(background_.b), Channel(background_.a));
  if (partial) {
    // SDL_RenderClear ignores the clip rectangle and would wipe the whole target, so a partial
    // paint fills its area instead.
    SDL_RenderFillRect(target_, &area_);
  } else if (list_.items.empty() || !CoversOutput(list_.items.front())) {
    SDL_RenderClear(target_);
  }

  // Index 0 stands for no clip. SDL's clip is changed only when an item's index differs from the
  // one before it.
  uint32_t clip = 0;
  for (size_t i = 0; i < list_.items.size(); ++i) {
    const DrawItem& item = list_.items[i];
    // After the swap in Render these are the current bounds. Texts and grids have the whole target
    // as bounds and are therefore drawn again, cut by the clip.
    if (partial && !SDL_HasIntersection(&lastBounds_[i], &area_)) continue;
    if (item.clip != clip) {
      clip = item.clip;
      if (clip == 0) {
        SDL_RenderSetClipRect(target_, partial ? &area_ : nullptr);
        clip_ = output_;
      } else {
        SetClip(list_.clips[clip]);
      }
    }
    switch (item.object->GetKind()) {
      case Kind::kSprite:
        DrawSprite(static_cast<Sprite&>(*item.object), item);
        break;
      case Kind::kText:
      case Kind::kTextEdit:
        DrawText(static_cast<Text&>(*item.object), item);
        break;
      case Kind::kGrid:
        DrawGrid(static_cast<Grid&>(*item.object), item);
        break;
      default:
        break;
    }
    // A piece the target would scale itself comes out differently when cut: paint it all.
    if (partial && needsWhole_) break;
  }
  // Removes the clip so that it cuts neither the next frame nor what the caller draws on the same
  // renderer.
  SDL_RenderSetClipRect(target_, nullptr);
  partial_ = false;
}

// Edges are rounded outward, so 10.4 to 20.2 becomes 10 to 21, a width of 11. Width and height are
// at least one pixel.
void SdlRenderer::SetClip(const ScreenRect& clip) {
  SDL_Rect r;
  r.x = static_cast<int>(std::floor(clip.x0));
  r.y = static_cast<int>(std::floor(clip.y0));
  r.w = std::max(1, static_cast<int>(std::ceil(clip.x1)) - r.x);
  r.h = std::max(1, static_cast<int>(std::ceil(clip.y1)) - r.y);
  // Records the clip before it is cut to area_; Inside must judge a piece as a whole paint would.
  clip_ = r;
  // When clip and area do not meet, an empty rectangle is passed, because null would switch
  // clipping off and let the item paint everywhere.
  if (partial_ && !SDL_IntersectRect(&r, &area_, &r)) r = SDL_Rect{area_.x, area_.y, 0, 0};
  SDL_RenderSetClipRect(target_, &r);
}

// Errs towards false, which costs a clear. Mirrored transforms are turned down because the
// comparison below needs positive width and height.
bool SdlRenderer::CoversOutput(const DrawItem& item) {
  if (item.clip != 0 || item.object->GetKind() != Kind::kSprite) return false;
  auto& sprite = static_cast<Sprite&>(*item.object);
  if (Modulate(sprite.Tint(), Color{}, item.alpha).a != 255) return false;
  if (const std::shared_ptr<const Image>& pixels = sprite.Pixels()) {
    ImageTexture* image = TextureOf(pixels);
    // An image without a texture paints nothing, so the target still needs clearing.
    if (!image || SDL_GetTextureUserData(image->texture.get()) != &kOpaqueMark) return false;
  }
  const Affine& t = item.transform;
  if (std::fabs(t.b) >= kEpsilon || std::fabs(t.c) >= kEpsilon || !(t.a > 0) || !(t.d > 0)) {
    return false;
  }
  const Rect box = sprite.LocalBox();
  const Point p0 = t.Apply({box.x, box.y}), p2 = t.Apply({box.x + box.w, box.y + box.h});
  // The whole pixels the draw covers, as Quad hands them to the target (which truncates).
  const int x = static_cast<int>(static_cast<float>(p0.x));
  // Truncation goes towards zero: a left edge at -0.5 and a right edge at 799.6 give x = 0 and w =
  // 800, which covers a target 800 pixels wide.
  const int y = static_cast<int>(static_cast<float>(p0.y));
  const int w = static_cast<int>(static_cast<float>(p2.x - p0.x));
  const int h = static_cast<int>(static_cast<float>(p2.y - p0.y));
  return x <= output_.x && y <= output_.y && x + w >= output_.x + output_.w &&
         y + h >= output_.y + output_.h;
}

// May run between Paint choosing the background colour and clearing with it, because CoversOutput
// can create a texture. It must therefore leave the draw colour alone. If the scratch target
// cannot be made, the texture is simply used unsettled.
void SdlRenderer::Settle(SDL_Texture* texture) {
  if (!scratch_) {
    scratch_.reset(
        SDL_CreateTexture(target_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, 1, 1));
    if (!scratch_) return;
  }
  OffTarget(scratch_.get(), [&] {
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderCopy(target_, texture, nullptr, &one);
  });
}

bool SdlRenderer::OffTarget(SDL_Texture* texture, const std::function<void()>& draw) {
  // The clip belongs to the target in use: kept across the switch.
  const bool clipped = SDL_RenderIsClipEnabled(target_) == SDL_TRUE;
  SDL_Rect clip{};
  SDL_RenderGetClipRect(target_, &clip);
  SDL_Texture* previous = SDL_GetRenderTarget(target_);
  if (SDL_SetRenderTarget(target_, texture) != 0) return false;
  draw();
  // The target is put back before the clip, since the clip applies to whichever target is current.
  // Draw colour and blend mode are not restored; Quad sets its own for each fill.
  SDL_SetRenderTarget(target_, previous);
  SDL_RenderSetClipRect(target_, clipped ? &clip : nullptr);
  return true;
}

// Compares truncated sizes, as the target does: a source 64 pixels wide drawn 64.9 wide counts as
// unscaled.
bool SdlRenderer::ScaledByTarget(SDL_Texture* texture, const SDL_Rect* src,
                                 const SDL_FRect& dst) const {
  SDL_Rect from{0, 0, 0, 0};
  if (src) {
    from = *src;
  } else {
    SDL_QueryTexture(texture, nullptr, nullptr, &from.w, &from.h);
  }
  return static_cast<int>(dst.w) != from.w || static_cast<int>(dst.h) != from.h;
}

bool SdlRenderer::Inside(const SDL_Rect& r) const {
  auto within = [&r](const SDL_Rect& outer) {
    return r.x >= outer.x && r.y >= outer.y && r.x + r.w <= outer.x + outer.w &&
           r.y + r.h <= outer.y + outer.h;
  };
  return within(output_) && within(clip_);
}

// ---------------------------------------------------------------------------------------------
// Images

void SdlRenderer::Prepare(Object& object) {
  if (!cache_) return;
  if (object.GetKind() == Kind::kSprite) {
    auto& sprite = static_cast<Sprite&>(object);
    // A sprite that has pixels is left alone, so neither its path nor its placeholder is looked up
    // again while they stay set.
    if (sprite.Pixels()) return;
    if (sprite.RemoteUrl().empty()) {
      if (!sprite.ImagePath().empty()) sprite.SetPixels(cache_->Get(sprite.ImagePath()));
    } else if (!sprite.IsLoaded()) {
      const std::string& stand =
          sprite.Placeholder().empty() ? sprite.ImagePath() : sprite.Placeholder();
      if (!stand.empty()) sprite.SetPixels(cache_->Get(stand));
    }
  } else if (object.GetKind() == Kind::kGrid) {
    auto& grid = static_cast<Grid&>(object);
    if (grid.ImagePath().empty()) return;
    // Unlike sprites, grids ask the cache on each pass, so a changed path takes effect. The
    // comparison avoids setting the same image again.
    std::shared_ptr<const Image> image = cache_->Get(grid.ImagePath());
    if (grid.Pixels() != image) grid.SetPixels(std::move(image));
  }
}

SdlRenderer::ImageTexture* SdlRenderer::TextureOf(const std::shared_ptr<const Image>& image) {
  if (!image) return nullptr;
  auto it = images_.find(image.get());
  // The address alone is no proof: once an image is freed, a new one may get the same address. The
  // weak pointer tells whether the entry belongs to this very image.
  if (it != images_.end() && it->second.source.lock() == image) {
    it->second.lastFrame = frame_;
    // A failed texture is remembered as an entry without one, so it is not attempted and traced
    // again in every frame.
    return it->second.texture ? &it->second : nullptr;
  }
  ImageTexture entry;
  entry.source = image;
  entry.lastFrame = frame_;
  entry.texture.reset(SDL_CreateTexture(target_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                        image->width, image->height));
  if (entry.texture) {
    // The pitch is four bytes per pixel with no padding, so rows in `rgba` must follow each other
    // directly.
    SDL_UpdateTexture(entry.texture.get(), nullptr, image->rgba.data(), image->width * 4);
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    if (IsOpaque(*image)) SDL_SetTextureUserData(entry.texture.get(), &kOpaqueMark);
    SDL_SetTextureScaleMode(entry.texture.get(), SDL_ScaleModeLinear);
    if (software_) Settle(entry.texture.get());
  } else {
    trace_.Line("[WARNING] renderer: no texture for an image of " + std::to_string(image->width) +
                " x " + std::to_string(image->height) + ": " + SDL_GetError());
  }
  // Replaces a stale entry under the same address together with its scaled copies. The returned
  // pointer stays valid while other images are added, because unordered_map does not move its
  // elements; erasing happens in Prune, after painting.
  ImageTexture& kept = images_[image.get()] = std::move(entry);
  return kept.texture ? &kept : nullptr;
}

// Entries whose image is gone are dropped at once, others by age. For an image still in use, each
// scaled copy ages on its own.
void SdlRenderer::Prune() {
  for (auto it = images_.begin(); it != images_.end();) {
    if (it->second.source.expired() || frame_ - it->second.lastFrame > kKeepFrames) {
      it = images_.erase(it);
    } else {
      std::erase_if(it->second.scaled, [this](const ScaledTexture& copy) {
        return frame_ - copy.lastFrame > kKeepFrames;
      });
      ++it;
    }
  }
  for (auto it = texts_.begin(); it != texts_.end();) {
    // Texts go sooner than images, after 150 painted frames without use. Their entries are keyed
    // by object id, so this is also how those of removed objects disappear.
    if (frame_ - it->second.lastFrame > kKeepFrames / 4) {
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Quads

void SdlRenderer::Quad(SDL_Texture* texture, const SDL_Rect* src, const Point p[4], SDL_Color color,
                       std::vector<ScaledTexture>* scaled) {
  if (color.a == 0) return;
  const bool aligned =
      Near(p[0].y, p[1].y) && Near(p[3].y, p[2].y) && Near(p[0].x, p[3].x) && Near(p[1].x, p[2].x);
  if (aligned) {
    // A mirrored quad has its corners swapped, so position and size come from minimum and absolute
    // difference; the mirroring is recovered below as flip flags.
    SDL_FRect dst{static_cast<float>(std::min(p[0].x, p[1].x)),
                  static_cast<float>(std::min(p[0].y, p[3].y)),
                  static_cast<float>(std::fabs(p[1].x - p[0].x)),
                  static_cast<float>(std::fabs(p[3].y - p[0].y))};
    if (dst.w <= 0 || dst.h <= 0) return;
    if (!texture) {
      SDL_SetRenderDrawBlendMode(target_,
                                 color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(target_, color.r, color.g, color.b, color.a);
      SDL_RenderFillRectF(target_, &dst);
      return;
    }
    // Skipping the blend needs both: no transparent pixel in the image and no fading by the draw's
    // alpha.
    const bool opaque = color.a == 255 && SDL_GetTextureUserData(texture) == &kOpaqueMark;
    SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    int flip = SDL_FLIP_NONE;
    // Both flips together equal a half turn, so a sprite rotated by 180 degrees also takes this
    // path instead of the triangles.
    if (p[1].x < p[0].x) flip |= SDL_FLIP_HORIZONTAL;
    if (p[3].y < p[0].y) flip |= SDL_FLIP_VERTICAL;
    // Only images without transparent pixels: for those a copy gives the same pixels as the
    // target's own scaling in every case.
    if (scaled && software_ && flip == SDL_FLIP_NONE &&
        SDL_GetTextureUserData(texture) == &kOpaqueMark) {
      // The whole pixels the target's own copy would cover (it truncates).
      const SDL_Rect to{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                        static_cast<int>(dst.h)};
      SDL_Rect from{0, 0, 0, 0};
      if (src) {
        from = *src;
      } else {
        SDL_QueryTexture(texture, nullptr, nullptr, &from.w, &from.h);
      }
      // Clipped copies are scaled differently by the target: those stay its own.
      if ((to.w != from.w || to.h != from.h) && to.w > 0 && to.h > 0 && Inside(to) &&
          DrawScaled(texture, *scaled, from, to, color, opaque)) {
        return;
      }
    }
    if (partial_ && ScaledByTarget(texture, src, dst)) {
      // Left out where it paints nothing of the area; cut, it would come out otherwise.
      const SDL_Rect reach{static_cast<int>(std::floor(dst.x)) - 1,
                           static_cast<int>(std::floor(dst.y)) - 1, static_cast<int>(dst.w) + 3,
                           static_cast<int>(dst.h) + 3};
      // `reach` is a pixel wider on each side to allow for rounding: x = 10.5 with width 20.7
      // gives 9 to 32. If it touches the area, Paint stops after this item and Render paints the
      // whole frame.
      if (SDL_HasIntersection(&reach, &area_)) needsWhole_ = true;
      return;
    }
    // The texture is shared by all draws of its image and keeps the last modulation, so both
    // values are set for each draw.
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    SDL_RenderCopyExF(target_, texture, src, &dst, 0.0, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
    return;
  }
  // Rotated, sheared or bent quads: two textured triangles, blended (their edges are).
  SDL_SetRenderDrawBlendMode(target_, SDL_BLENDMODE_BLEND);
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  if (texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // The tint travels in the vertex colours on this path, so the texture's own modulation is kept
    // neutral.
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    if (src) {
      int tw = 1, th = 1;
      SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
      // Texture coordinates are fractions of the whole texture: pixels 10 to 30 of a texture 100
      // wide become 0.1 to 0.3.
      u0 = static_cast<float>(src->x) / static_cast<float>(tw);
      v0 = static_cast<float>(src->y) / static_cast<float>(th);
      u1 = static_cast<float>(src->x + src->w) / static_cast<float>(tw);
      v1 = static_cast<float>(src->y + src->h) / static_cast<float>(th);
    }
  }
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].position = {static_cast<float>(p[i].x), static_cast<float>(p[i].y)};
    v[i].color = color;
    v[i].tex_coord = {uv[i][0], uv[i][1]};
  }
  // The two triangles share the diagonal from corner 0 to corner 2.
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(target_, texture, v, 4, kIndices, 6);
}

// A false result tells Quad to draw the piece itself. For a background stretched to one steady
// size, the first painted frame notes the size, the second makes the copy and uses it, and later
// ones only copy it.
bool SdlRenderer::DrawScaled(SDL_Texture* source, std::vector<ScaledTexture>& scaled,
                             const SDL_Rect& src, const SDL_Rect& dst, SDL_Color color,
                             bool opaque) {
  // An opaque draw replaces the pixels with the tinted image: the copy holds them tinted, and
  // each draw copies it as it is. A blended draw tints and blends in one step, which the copy
  // must leave to each draw.
  const SDL_Color tint = opaque ? SDL_Color{color.r, color.g, color.b, 255} : SDL_Color{};
  // A blended draw is stored with a zero tint, so one copy serves all its tints, while an opaque
  // draw needs a copy for each tint.
  auto same = [&](const ScaledTexture& c) {
    return c.src.x == src.x && c.src.y == src.y && c.src.w == src.w && c.src.h == src.h &&
           c.w == dst.w && c.h == dst.h && c.tinted == opaque && c.tint.r == tint.r &&
           c.tint.g == tint.g && c.tint.b == tint.b;
  };
  auto it = std::find_if(scaled.begin(), scaled.end(), same);
  if (it == scaled.end()) {
    // A size seen for the first time is drawn straight and only noted; the copy is made when
    // it comes again in a later frame, so that a size changing every frame (an animation)
    // makes no copies. Copies in use this frame are never dropped for another.
    if (scaled.size() >= kScaledPerImage) {
      auto oldest = std::min_element(
          scaled.begin(), scaled.end(),
          [](const ScaledTexture& a, const ScaledTexture& b) { return a.lastFrame < b.lastFrame; });
      // If even the oldest entry was used in this frame, all of them were. A fifth size in one
      // frame is then drawn straight instead of pushing out a copy that would be needed again.
      if (oldest->lastFrame == frame_) return false;
      scaled.erase(oldest);
    }
    scaled.push_back(ScaledTexture{src, dst.w, dst.h, opaque, tint, nullptr, frame_});
    return false;
  }
  if (!it->texture) {
    // A second draw of the same size within the frame that noted it is still drawn straight.
    if (it->lastFrame == frame_) return false;
    // Set before the copy is attempted, so after a failure the note stays fresh and the next
    // painted frame tries again.
    it->lastFrame = frame_;
    // In the source's own format: the target scales between equal formats only as it would
    // have scaled onto the screen.
    Uint32 format = SDL_PIXELFORMAT_RGBA32;
    SDL_QueryTexture(source, &format, nullptr, nullptr, nullptr);
    TexturePtr copy(SDL_CreateTexture(target_, format, SDL_TEXTUREACCESS_TARGET, dst.w, dst.h));
    if (!copy) return false;
    // The image scaled exactly as the target scales it (and tinted, for an opaque draw).
    bool drawn = false;
    // `drawn` stays false when the texture cannot become the target, because the function is then
    // not run at all. The half-made copy is discarded in that case.
    OffTarget(copy.get(), [&] {
      SDL_SetRenderDrawBlendMode(target_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(target_, 0, 0, 0, 0);
      SDL_RenderClear(target_);
      SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
      if (opaque) {
        SDL_SetTextureColorMod(source, tint.r, tint.g, tint.b);
      } else {
        SDL_SetTextureColorMod(source, 255, 255, 255);
      }
      SDL_SetTextureAlphaMod(source, 255);
      const SDL_Rect whole{0, 0, dst.w, dst.h};
      drawn = SDL_RenderCopy(target_, source, &src, &whole) == 0;
    });
    if (!drawn) return false;
    it->texture = std::move(copy);
  }
  it->lastFrame = frame_;
  SDL_Texture* copy = it->texture.get();
  // An opaque copy already holds its tint, so applying the colour here would tint it twice. A
  // blended copy holds plain pixels and takes colour and alpha now.
  if (opaque) {
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(copy, 255, 255, 255);
    SDL_SetTextureAlphaMod(copy, 255);
  } else {
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(copy, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(copy, color.a);
  }
  SDL_RenderCopy(target_, copy, nullptr, &dst);
  return true;
}

void SdlRenderer::Quad(SDL_Texture* texture, const SDL_Rect* src, const Affine& t,
                       const Rect& local, SDL_Color color, std::vector<ScaledTexture>* scaled) {
  // The corners keep the order of the source's corners, even when the transform mirrors them; Quad
  // tells flips from that order.
  const Point p[4] = {t.Apply({local.x, local.y}), t.Apply({local.x + local.w, local.y}),
                      t.Apply({local.x + local.w, local.y + local.h}),
                      t.Apply({local.x, local.y + local.h})};
  Quad(texture, src, p, color, scaled);
}

// ---------------------------------------------------------------------------------------------
// Sprites

void SdlRenderer::DrawSprite(Sprite& sprite, const DrawItem& item) {
  const SDL_Color color = Modulate(sprite.Tint(), Color{}, item.alpha);
  Rect box = sprite.LocalBox();
  // With an image set, a missing texture leaves the sprite unpainted; the tinted box below is for
  // sprites without any image.
  if (const std::shared_ptr<const Image>& pixels = sprite.Pixels()) {
    if (ImageTexture* texture = TextureOf(pixels))
      Quad(texture->texture.get(), nullptr, item.transform, box, color, &texture->scaled);
    return;
  }
  // No image to show (none named, or none that could be read, or a remote one without a
  // placeholder still on its way): the sprite's box in its tint.
  Quad(nullptr, nullptr, item.transform, box, color);
}

// ---------------------------------------------------------------------------------------------
// Texts

SdlRenderer::TextTextures& SdlRenderer::LinesOf(const Text& text,
                                                const std::vector<std::string>& lines,
                                                int pixelSize) {
  TextTextures& entry = texts_[text.Id()];
  entry.lastFrame = frame_;
  // Colour, alignment and position are not part of this test, so changing them reuses the
  // textures; new wording, wrapping or size makes them again.
  if (entry.pixelSize == pixelSize && entry.lines == lines) return entry;
  entry.lines = lines;
  entry.pixelSize = pixelSize;
  entry.textures.clear();
  // Each line gets a slot, including empty or failed ones, so that DrawText can use the same index
  // for lines and textures.
  entry.textures.resize(lines.size());
  TTF_Font* font = fonts_ ? fonts_->AtSize(pixelSize) : nullptr;
  // The lines and size are already recorded, so the entry stays without textures, and nothing is
  // drawn, until one of them changes.
  if (!font) return entry;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, lines[i].c_str(), &w, &h) != 0 || w <= 0 || w > kMaxLinePixels) continue;
    // Rendered in white so that modulation can give it any colour; the shadow and the text share
    // the one texture.
    SurfacePtr surface(
        TTF_RenderUTF8_Blended(font, lines[i].c_str(), SDL_Color{255, 255, 255, 255}));
    if (!surface) continue;
    LineTexture& line = entry.textures[i];
    line.texture.reset(SDL_CreateTextureFromSurface(target_, surface.get()));
    if (!line.texture) continue;
    SDL_SetTextureBlendMode(line.texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(line.texture.get(), SDL_ScaleModeLinear);
    line.w = surface->w;
    line.h = surface->h;
  }
  return entry;
}

void SdlRenderer::DrawText(Text& text, const DrawItem& item) {
  const double size = text.DrawnFontSize();
  if (!(size > 0)) return;
  const Affine& t = item.transform;
  // The determinant is the factor by which area grows, so its root is the mean scale: 4 gives 2.
  // Rotation and mirroring leave it unchanged. A font size of 20 at a scale of 1.5 is rasterised
  // at 30 pixels, and `unit` is then 20 / 30.
  const double screenScale = std::sqrt(std::fabs(t.Determinant()));
  // Above the limit the glyphs are rasterised smaller than they appear, and the larger `unit`
  // stretches them back to the right size.
  const int pixelSize =
      std::min(FontLibrary::kMaxPixelSize, static_cast<int>(std::lround(size * screenScale)));
  if (pixelSize < 1) return;
  const double unit = size / pixelSize;  // local units per rasterised pixel

  std::vector<std::string> lines = text.DrawnLines();
  const TextMetrics& metrics = text.GetScene().Metrics();
  const Rect box = TextBox(text);
  // Without lines there is nothing to divide the box by; the plain line height then serves the
  // caret of an empty edit.
  const double lineHeight = lines.empty() ? TextLineHeight(text) : box.h / lines.size();
  TextTextures& textures = LinesOf(text, lines, pixelSize);

  std::vector<double> lineX(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Alignment uses the measured width at the local font size, not the width of the texture, so
    // rounding to whole pixel sizes does not shift the lines.
    double lw = metrics.Measure(lines[i], size, 0.0).w;
    lineX[i] = box.x;
    if (text.Alignment() == Align::kCentre) lineX[i] = box.x + (box.w - lw) / 2.0;
    if (text.Alignment() == Align::kRight) lineX[i] = box.x + box.w - lw;
  }
  auto paint = [&](double dx, double dy, SDL_Color color) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const LineTexture& line = textures.textures[i];
      if (!line.texture) continue;
      // The texture is centred in its line, whether it is lower or higher than the line.
      double qh = line.h * unit;
      Rect quad{lineX[i] + dx, box.y + i * lineHeight + (lineHeight - qh) / 2.0 + dy, line.w * unit,
                qh};
      Quad(line.texture.get(), nullptr, t, quad, color);
    }
  };
  const Color& tint = text.Tint();
  if (text.Shadow().on) {
    Color shadow{0, 0, 0, text.Shadow().alpha};
    // The shadow is black whatever the tint's colour; of the tint, only the alpha counts, so a
    // text that fades out takes its shadow along.
    paint(text.Shadow().dx, text.Shadow().dy, Modulate(shadow, Color{1, 1, 1, tint.a}, item.alpha));
  }
  const SDL_Color ink = Modulate(text.FontColor(), tint, item.alpha);
  paint(0, 0, ink);

  if (text.GetKind() == Kind::kTextEdit && static_cast<TextEdit&>(text).HasFocus()) {
    // The caret is 8% of the font size wide, 1.6 units at size 20, but no thinner than one
    // rasterised pixel.
    double cw = std::max(unit, size * 0.08);
    // An edit without lines has its caret centred vertically on the local origin; otherwise it
    // follows the end of the last line.
    double cx = 0.0, cy = -lineHeight / 2.0;
    if (!lines.empty()) {
      const std::string& last = lines.back();
      cx = lineX.back() + metrics.Measure(last, size, 0.0).w + cw * 0.5;
      cy = box.y + (lines.size() - 1) * lineHeight;
    }
    Quad(nullptr, nullptr, t, Rect{cx, cy + lineHeight * 0.1, cw, lineHeight * 0.8}, ink);
  }
}

// ---------------------------------------------------------------------------------------------
// Nine-slice grids

void SdlRenderer::DrawGrid(Grid& grid, const DrawItem& item) {
  const SDL_Color color = Modulate(grid.Tint(), Color{}, item.alpha);
  // Upright grids have their cuts on whole pixels, so that the nine pieces meet without a seam.
  const Affine& t = item.transform;
  const bool upright = std::fabs(t.b) < kEpsilon && std::fabs(t.c) < kEpsilon;
  Point v[Grid::kVertexCount];
  for (int i = 0; i < Grid::kVertexCount; ++i) {
    v[i] = t.Apply(grid.Vertex(i));
    // Neighbouring pieces share these vertices, so both round to the same pixel and leave neither
    // gap nor overlap.
    if (upright) v[i] = {std::round(v[i].x), std::round(v[i].y)};
  }

  const std::shared_ptr<const Image>& image = grid.Pixels();
  ImageTexture* entry = image ? TextureOf(image) : nullptr;
  SDL_Texture* texture = entry ? entry->texture.get() : nullptr;

  int xs[4] = {0, 0, 0, 0}, ys[4] = {0, 0, 0, 0};
  if (texture) {
    const int w = image->width, h = image->height;
    const Rect& in = grid.Insets();
    auto cut = [](double inset, int side) {
      // An inset that is zero or negative means a third of the side, so an image 90 pixels wide is
      // cut at 30 and 60.
      double v = inset > 0 ? inset : side / 3.0;
      return static_cast<int>(std::lround(std::clamp(v, 0.0, static_cast<double>(side))));
    };
    int left = cut(in.x, w), top = cut(in.y, h), right = cut(in.w, w), bottom = cut(in.h, h);
    // Insets that overlap are reduced to meet in the middle: with a width of 10, left 8 and right
    // 6 both become 5, which leaves the middle column empty.
    if (left + right > w) left = w - (right = w / 2);
    if (top + bottom > h) top = h - (bottom = h / 2);
    xs[1] = left;
    xs[2] = w - right;
    xs[3] = w;
    ys[1] = top;
    ys[2] = h - bottom;
    ys[3] = h;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Vertices run row by row, four to a row. The piece in row 1, column 2 uses 6, 7, 11 and 10,
      // clockwise from the top left.
      const Point quad[4] = {v[r * 4 + c], v[r * 4 + c + 1], v[(r + 1) * 4 + c + 1],
                             v[(r + 1) * 4 + c]};
      if (!texture) {
        Quad(nullptr, nullptr, quad, color);
        continue;
      }
      SDL_Rect src{xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r]};
      // An empty middle column or row is skipped, as it has no source pixels to stretch.
      if (src.w <= 0 || src.h <= 0) continue;
      // No list of scaled copies is passed, so an upright piece that needs stretching and touches
      // the area of a partial paint leads to a whole one.
      Quad(texture, &src, quad, color);
    }
  }
}

}  // namespace platform

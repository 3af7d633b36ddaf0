// The scene renderer of the desktop build: paints a frame of the scene graph with an SDL
// renderer, which is either a window's or a software renderer drawing into a surface
// (OffscreenTarget), so the same code makes what a person sees and the headless screenshots.
//
// What is drawn (after the draw list's walk, see draw_list.h):
// - sprites: their image, stretched over their box (DrawSize, centred on the position) and
//   multiplied by their tint and alpha. A resource image is decoded once and attached to the
//   sprite (so that a sprite without a size takes the image's). A sprite with a remote URL shows
//   its placeholder (or, without one, its resource image) until the remote pixels arrive. A
//   sprite with no image to show (none named, a file that cannot be found, a remote image
//   without a placeholder still on its way) is painted as a plain rectangle of its tint: layouts
//   use such sprites for flat backgrounds and shapes, and missing art still shows where it
//   belongs.
// - texts and text edits: their drawn lines in DejaVu Sans at the drawn font size (fitting
//   limits and wrapping applied as they are measured), aligned within the text's box, in the
//   font colour times the tint, with the shadow underneath when it is on. A secret edit shows no
//   characters; a focused edit shows a caret.
// - nine-slice grids: the image cut in 3 x 3 pieces at the insets, each piece mapped onto the
//   quad of its four vertices; without an image, the quads in the tint.
// - layouts, plain objects and scroll containers draw nothing themselves.
// Textures are made once per image and per text line and reused; those not used for a while
// are dropped.
//
// Cost: what is opaque is painted without blending (fills in an opaque colour, and images
// without any transparent pixel drawn at full alpha), which looks the same and costs far less
// on a software target. A frame that would paint exactly what the last one painted (the same
// objects with the same transforms, clips, colours, images and texts, on a target of the same
// size) paints nothing and says so, so that the caller need not present it either. On a
// software target an image without transparent pixels drawn upright at another size than its
// own (a background stretched over the screen), wholly inside the clip, at the same size in two
// frames, is scaled once into a texture of that size (tinted too when it is drawn opaque),
// which later frames copy pixel for pixel: the same pixels as scaling it every frame, without
// the work. A frame whose first object paints over the whole target opaquely is not
// cleared first. On a software target (which keeps the last frame's pixels) a frame that
// differs from the last only in a few sprites paints again just the area they covered and
// cover now, every object over that area cut to it, which gives the pixels a whole frame
// would; a text, grid or order that changed, or a piece the target would have to scale
// itself, makes it paint the whole frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/scene.h"
#include "sdl/draw_list.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/sdl_types.h"

namespace platform {

class Trace;

class SdlRenderer {
 public:
  struct Stats {
    size_t visited = 0;   // objects looked at
    size_t drawn = 0;     // objects painted
    size_t culled = 0;    // drawable objects left out as off screen
    bool painted = true;  // false: the frame is the last one's, nothing was drawn
  };

  // `target` must outlive this renderer; the renderer's textures are made on it.
  SdlRenderer(SDL_Renderer* target, std::shared_ptr<FontLibrary> fonts,
              std::shared_ptr<ImageCache> images, Trace& trace);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // The colour the frame is cleared to (black by default).
  void SetBackground(const Color& color) { background_ = color; }

  // Clears the target and paints the scene's application root over it, unless the frame is
  // the one painted last (then the target is left alone and `painted` is false). The caller
  // presents (a window) or reads the pixels (offscreen) when something was painted.
  Stats Render(Scene& scene);
  // The next Render paints in any case (the target's contents were lost, e.g. a window was
  // exposed or resized, or someone else drew on it).
  void Invalidate() { lastKey_.clear(); }

  // Textures held now (images and text lines).
  size_t TextureCount() const;

 private:
  // A piece of an image's texture scaled to a drawn size; for opaque draws also tinted. No
  // texture: the size was drawn once, straight.
  struct ScaledTexture {
    SDL_Rect src{};
    int w = 0, h = 0;
    bool tinted = false;
    SDL_Color tint{};
    TexturePtr texture;
    uint64_t lastFrame = 0;
  };
  struct ImageTexture {
    std::weak_ptr<const Image> source;
    TexturePtr texture;
    uint64_t lastFrame = 0;
    std::vector<ScaledTexture> scaled;  // the few sizes the image is drawn at
  };
  struct LineTexture {
    TexturePtr texture;
    int w = 0, h = 0;
  };
  struct TextTextures {
    std::vector<std::string> lines;
    int pixelSize = 0;
    std::vector<LineTexture> textures;
    uint64_t lastFrame = 0;
  };

  void Prepare(Object& object);
  void DrawSprite(Sprite& sprite, const DrawItem& item);
  void DrawText(Text& text, const DrawItem& item);
  void DrawGrid(Grid& grid, const DrawItem& item);
  ImageTexture* TextureOf(const std::shared_ptr<const Image>& image);
  TextTextures& LinesOf(const Text& text, const std::vector<std::string>& lines, int pixelSize);
  // Paints `src` of the texture (null: a plain fill) onto the screen quad p[0..3] (top-left,
  // top-right, bottom-right, bottom-left of the source). `scaled`: the texture's scaled copies,
  // where it keeps them (null: none are made).
  void Quad(SDL_Texture* texture, const SDL_Rect* src, const Point p[4], SDL_Color color,
            std::vector<ScaledTexture>* scaled = nullptr);
  void Quad(SDL_Texture* texture, const SDL_Rect* src, const Affine& t, const Rect& local,
            SDL_Color color, std::vector<ScaledTexture>* scaled = nullptr);
  // Draws `src` of the texture scaled onto `dst` (whole pixels, inside the target and the clip)
  // from a scaled copy in `scaled`, made when missing; false when no copy can be made.
  bool DrawScaled(SDL_Texture* texture, std::vector<ScaledTexture>& scaled, const SDL_Rect& src,
                  const SDL_Rect& dst, SDL_Color color, bool opaque);
  void SetClip(const ScreenRect& clip);
  // Whether `item`, painted first, replaces every pixel of the target (an upright opaque image
  // or fill at full alpha over all of it): then clearing the target first changes nothing.
  bool CoversOutput(const DrawItem& item);
  // Whether `r` lies inside the target and the current clip.
  bool Inside(const SDL_Rect& r) const;
  void Prune();
  // Everything the frame in list_ would paint, as bytes that compare equal only for frames
  // that look alike.
  // `ends`: where each item's bytes start, and the end of the last.
  void FrameKey(int w, int h, std::string& out, std::vector<size_t>& ends) const;
  // The pixels an item may paint: a sprite's box with a margin; the whole target for others.
  SDL_Rect Bounds(const DrawItem& item) const;
  // The part of the target to paint again when this frame differs from the last one only in
  // some sprites (their old and new bounds); false: paint it all.
  bool ChangedArea(SDL_Rect& area) const;
  // Paints the frame in list_: all of it, or (`partial`) the objects over area_, cut to it.
  void Paint(bool partial);
  // Draws a new texture once scaled, off screen: a software target keeps a new texture
  // encoded for plain copies until its first scaled draw, which changes what the texture's
  // transparent pixels give to their neighbours; settled at once, a texture looks the same in
  // its first frame as in later ones.
  void Settle(SDL_Texture* texture);
  // Runs `draw` with `texture` as the target, then goes back to the target and clip in use;
  // false when the texture cannot be drawn on.
  bool OffTarget(SDL_Texture* texture, const std::function<void()>& draw);
  // Whether the target would scale `src` of the texture itself to draw it onto `dst`.
  bool ScaledByTarget(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst) const;

  SDL_Renderer* target_;
  std::shared_ptr<FontLibrary> fonts_;
  std::shared_ptr<ImageCache> cache_;
  Trace& trace_;
  Color background_{0, 0, 0, 1};
  bool software_ = false;  // the target keeps pixels in memory: scaled copies pay
  SDL_Rect output_{};      // this frame's target size
  SDL_Rect clip_{};        // the clip in force (the output when none)
  DrawList list_;
  uint64_t frame_ = 0;
  std::unordered_map<const Image*, ImageTexture> images_;
  std::unordered_map<ObjectId, TextTextures> texts_;
  std::string key_;                      // this frame's key (kept to reuse its memory)
  TexturePtr scratch_;                   // a 1 x 1 target for Settle
  std::string lastKey_;                  // the last painted frame's; empty: paint the next one
  std::vector<size_t> ends_, lastEnds_;  // each item's place in key_ / lastKey_
  std::vector<SDL_Rect> bounds_, lastBounds_;  // each item's Bounds, this frame / the last
  SDL_Rect area_{};                            // what this frame paints
  bool partial_ = false;                       // painting area_ only
  bool needsWhole_ = false;                    // a partial paint met a piece it cannot cut
};

}  // namespace platform

/*
 * Draws through SDL either into a memory surface, whose pixels can be read back or saved as PNG,
 * or into a window on screen. The offscreen constructor records a failure in error_, and its
 * readers check Ok() first and flush the renderer before touching the surface. The window is built
 * by a factory that returns null and fills error on failure, and its destructor undoes whatever
 * part of the setup was reached.
 */
#include "sdl/targets.h"

#include <SDL_image.h>

#include <cstring>

namespace platform {

OffscreenTarget::OffscreenTarget(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) {
    error_ = "an offscreen target needs a positive size";
    return;
  }
  // RGBA32 fixes the byte order in memory as R, G, B, A on any endianness, which PixelAt and
  // Capture rely on when they copy bytes directly.
  surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
  if (!surface_) {
    error_ = std::string("cannot make an offscreen surface: ") + SDL_GetError();
    return;
  }
  renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
  if (!renderer_) error_ = std::string("cannot make a software renderer: ") + SDL_GetError();
}

Rgba8 OffscreenTarget::PixelAt(int x, int y) {
  if (!Ok() || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  // SDL may queue draw calls, so without the flush the surface could still hold older pixels.
  SDL_RenderFlush(renderer_.get());
  // Rows are pitch bytes apart, which may exceed width * 4. With a pitch of 16, pixel (2, 1)
  // starts at byte 16 + 8 = 24.
  const auto* p = static_cast<const Uint8*>(surface_->pixels) +
                  static_cast<size_t>(y) * surface_->pitch + static_cast<size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

Image OffscreenTarget::Capture() {
  Image image;
  if (!Ok()) return image;
  SDL_RenderFlush(renderer_.get());
  image.width = width_;
  image.height = height_;
  image.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
  const size_t row = static_cast<size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    // Copying row by row drops any padding at the end of surface rows, so the image is tightly
    // packed.
    std::memcpy(
        image.rgba.data() + static_cast<size_t>(y) * row,
        static_cast<const Uint8*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch,
        row);
  }
  return image;
}

bool OffscreenTarget::SavePng(const std::string& path, std::string& error) {
  if (!Ok()) {
    error = error_;
    return false;
  }
  SDL_RenderFlush(renderer_.get());
  if (IMG_SavePNG(surface_.get(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + IMG_GetError();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string& title, int width, int height,
                                           std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display (") + SDL_GetError() + ")";
    return nullptr;
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  w->window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    width, height, SDL_WINDOW_SHOWN));
  if (!w->window_) {
    // The SDL error is read before w.reset(), because the destructor makes further SDL calls. That
    // destructor also balances the SDL_InitSubSystem above.
    error = std::string("cannot open a window: ") + SDL_GetError();
    w.reset();
    return nullptr;
  }
  w->renderer_.reset(SDL_CreateRenderer(w->window_.get(), -1,
                                        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
  if (!w->renderer_) {
    // The fallback does not ask for vsync, so vsync_ is taken below from the flags of the renderer
    // actually obtained.
    w->renderer_.reset(SDL_CreateRenderer(w->window_.get(), -1, SDL_RENDERER_SOFTWARE));
  }
  if (!w->renderer_) {
    error = std::string("cannot make a renderer for the window: ") + SDL_GetError();
    w.reset();
    return nullptr;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(w->renderer_.get(), &info) == 0) {
    w->driver_ = info.name ? info.name : "";
    w->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }
  return w;
}

SdlWindow::~SdlWindow() {
  // Teardown runs from dependents to owners: cursor, renderer, window, then the video subsystem.
  // After a partial Open the unset pointers are null and their resets do nothing.
  SDL_SetCursor(SDL_GetDefaultCursor());
  cursor_.reset();
  renderer_.reset();
  window_.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::SetCursorImage(const std::shared_ptr<const Image>& image) {
  if (image.get() == cursorImage_) return;
  cursorImage_ = image.get();
  if (!image) {
    SDL_SetCursor(SDL_GetDefaultCursor());
    cursor_.reset();
    return;
  }
  // The surface borrows the image's pixels without copying them, so it must not outlive this call.
  // The cursor made from it keeps its own copy.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image->rgba.data()),
                                                        image->width, image->height, 32,
                                                        image->width * 4, SDL_PIXELFORMAT_RGBA32));
  CursorPtr cursor(surface ? SDL_CreateColorCursor(surface.get(), 0, 0) : nullptr);
  // The new cursor, or the default if creation failed, becomes active before the assignment below
  // frees the previous one.
  SDL_SetCursor(cursor ? cursor.get() : SDL_GetDefaultCursor());
  cursor_ = std::move(cursor);
}

}  // namespace platform

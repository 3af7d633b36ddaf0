// Owning handles for SDL objects, so that every window, renderer, texture and surface is freed
// exactly once, in reverse order of creation.
#pragma once

#include <SDL.h>

#include <memory>

namespace platform {

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using CursorPtr = std::unique_ptr<SDL_Cursor, SdlDeleter>;

// An 8-bit RGBA colour as read back from a drawn surface.
struct Rgba8 {
  Uint8 r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba8&) const = default;
};

}  // namespace platform

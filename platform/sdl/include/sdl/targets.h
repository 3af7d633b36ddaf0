// Where frames go: a window on the display, or an offscreen surface drawn by SDL's software
// renderer, which needs neither a display nor a video driver (headless runs, tests, CI).
#pragma once

#include <memory>
#include <string>

#include "platform/scene.h"
#include "sdl/sdl_types.h"

namespace platform {

class OffscreenTarget {
 public:
  // An RGBA surface of the size with a software renderer on it; check Ok().
  OffscreenTarget(int width, int height);
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  bool Ok() const { return renderer_ != nullptr; }
  const std::string& Error() const { return error_; }
  SDL_Renderer* Renderer() const { return renderer_.get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The drawn pixel (everything queued is drawn first); transparent black outside.
  Rgba8 PixelAt(int x, int y);
  // The frame as an image.
  Image Capture();
  // Writes the frame as a PNG file; false with `error` when it cannot.
  bool SavePng(const std::string& path, std::string& error);

 private:
  int width_, height_;
  std::string error_;
  SurfacePtr surface_;
  RendererPtr renderer_;  // after the surface: destroyed first
};

class SdlWindow {
 public:
  // Starts SDL's video, opens a window of the size (centred, not resizable) and its renderer
  // (accelerated with vertical sync when the system has it, else software). Null with `error`
  // when there is no display or the window cannot be made.
  static std::unique_ptr<SdlWindow> Open(const std::string& title, int width, int height,
                                         std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* Window() const { return window_.get(); }
  SDL_Renderer* Renderer() const { return renderer_.get(); }
  // The SDL render driver in use ("opengl", "software", ...) and whether it waits for vsync.
  const std::string& DriverName() const { return driver_; }
  bool HasVSync() const { return vsync_; }

  void Present() { SDL_RenderPresent(renderer_.get()); }
  // Shows an image as the mouse cursor (hot spot top-left); null shows the system's arrow.
  void SetCursorImage(const std::shared_ptr<const Image>& image);

 private:
  SdlWindow() = default;

  WindowPtr window_;
  RendererPtr renderer_;
  CursorPtr cursor_;
  const Image* cursorImage_ = nullptr;
  std::string driver_;
  bool vsync_ = false;
};

}  // namespace platform

// Images for the desktop renderer: decoding (PNG, JPEG and the other formats SDL_image reads)
// into the scene's RGBA Image, the cache of resource images from the assets folder, and the
// fetcher of sprites' remote images over the HTTP client.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/http.h"
#include "platform/scene.h"

namespace platform {

class Trace;

// Neither side of an accepted image may exceed this (a guard against images that would take
// gigabytes once decoded).
inline constexpr int kMaxImageSide = 8192;

// Decodes image bytes; null (and `error` tells why) when they are no image SDL_image reads or
// the image is larger than kMaxImageSide on a side.
std::shared_ptr<const Image> DecodeImage(std::string_view bytes, std::string& error);
std::shared_ptr<const Image> LoadImageFile(const std::string& path, std::string& error);
// Writes an image as PNG (tests make their fixture art with it).
bool SaveImagePng(const Image& image, const std::string& path, std::string& error);
// An image of one colour.
std::shared_ptr<const Image> SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b,
                                        uint8_t a = 255);

// The URL without its query and fragment, for trace lines (queries may carry tokens).
std::string UrlForTrace(std::string_view url);

// Resource images by path. A path is relative to the assets folder, with or without a leading
// "assets/", with or without its file extension ("vazevev/resources/back" finds
// "back.png"). Paths that climb out of the folder ("..") or are absolute are refused. A path
// that finds no readable image is traced once as an error ("[ERROR] images: ...", naming the
// path) and gives null from then on; the renderer then draws the object in its tint.
class ImageCache {
 public:
  ImageCache(std::string assetDir, Trace& trace);

  std::shared_ptr<const Image> Get(const std::string& path);
  // The file a resource path names, or "" when there is none.
  std::string Resolve(std::string_view path) const;
  const std::string& AssetDir() const { return assetDir_; }
  size_t Size() const { return images_.size(); }

 private:
  std::string assetDir_;
  Trace& trace_;
  std::unordered_map<std::string, std::shared_ptr<const Image>> images_;  // null: missing
  std::unordered_map<std::string, std::shared_ptr<const Image>> files_;   // by file
};

// Fetches the remote images of sprites. Installed as the scene's remote-image observer: when a
// sprite's URL is set, the image is requested with a GET through the HTTP client (one request
// per URL however many sprites wait for it), decoded, kept in a bounded cache and handed to
// every sprite that still shows that URL (RemoteImageArrived, which runs its loaded trigger).
// A URL found in the cache is handed over from the next Pump(), never inside the call that set
// it. A failed fetch (no answer, a status other than 200, bytes that are no image) is traced and
// leaves the sprite on its placeholder; setting the URL again tries again.
class RemoteImageFetcher {
 public:
  static constexpr size_t kCacheBytes = size_t{256} << 20;

  RemoteImageFetcher(Scene& scene, HttpClient& http, Trace& trace);
  // Removes the observer and cancels the requests still running.
  ~RemoteImageFetcher();
  RemoteImageFetcher(const RemoteImageFetcher&) = delete;
  RemoteImageFetcher& operator=(const RemoteImageFetcher&) = delete;

  // Hands cached images to the sprites that asked for them since the last Pump.
  void Pump();

  size_t InFlight() const { return waiting_.size(); }
  size_t CachedImages() const { return cache_.size(); }

 private:
  void OnUrlSet(Sprite& sprite);
  void OnAnswer(const std::string& url, const HttpAnswer& answer);
  void Deliver(ObjectId id, const std::string& url, const std::shared_ptr<const Image>& image);
  void Remember(const std::string& url, std::shared_ptr<const Image> image);

  struct Waiting {
    HttpRequestId request = 0;
    std::vector<ObjectId> sprites;
  };

  Scene& scene_;
  HttpClient& http_;
  Trace& trace_;
  std::map<std::string, Waiting> waiting_;
  std::unordered_map<std::string, std::shared_ptr<const Image>> cache_;
  std::deque<std::string> cacheOrder_;  // oldest first
  size_t cacheBytes_ = 0;
  struct Due {
    ObjectId sprite;
    std::string url;
    std::shared_ptr<const Image> image;
  };
  std::vector<Due> due_;  // cache hits to hand over
};

}  // namespace platform

/*
 * Gets images into RGBA memory from bytes, files and remote addresses, and writes them out as PNG.
 * File and remote loads both end in DecodeImage, which checks sizes and returns either an image or
 * null with a reason. ImageCache maps resource paths to files and remembers the outcome of each.
 * RemoteImageFetcher listens for sprites given an address, shares one request among those waiting
 * for it, and hands over the decoded image by sprite id; images it already holds wait for Pump.
 */
#include "sdl/images.h"

#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/trace.h"
#include "sdl/sdl_types.h"

namespace platform {

namespace {

// A PNG names its size in its header; refusing a huge one there saves decoding it at all.
bool PngTooLarge(std::string_view bytes) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The first 24 bytes cover the signature, the first chunk's length and type, and then the width
  // at offset 16 and the height at 20. Anything shorter or of another format passes here and is
  // left to the decoder and the size check after it.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  auto be32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // PNG stores numbers with the highest byte first: 00 00 04 00 is 1024. The bytes are read as
    // unsigned so that values from 0x80 up are not sign-extended.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  };
  return be32(16) > static_cast<uint32_t>(kMaxImageSide) ||
         be32(20) > static_cast<uint32_t>(kMaxImageSide);
}

// The decoded surface stays the caller's. This size check covers every format, including those
// whose header was not examined beforehand.
std::shared_ptr<const Image> FromSurface(SDL_Surface* decoded, std::string& error) {
  if (decoded->w <= 0 || decoded->h <= 0 || decoded->w > kMaxImageSide ||
      decoded->h > kMaxImageSide) {
    error = "the image is " + std::to_string(decoded->w) + " x " + std::to_string(decoded->h) +
            " pixels (at most " + std::to_string(kMaxImageSide) + " on a side)";
    return nullptr;
  }
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) {
    error = std::string("cannot convert the image: ") + SDL_GetError();
    return nullptr;
  }
  auto image = std::make_shared<Image>();
  image->width = rgba->w;
  image->height = rgba->h;
  image->rgba.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
  if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
  const size_t row = static_cast<size_t>(rgba->w) * 4;
  // Rows are copied one by one because a surface's pitch may include padding, while the image's
  // rows are packed: 3 pixels take 12 bytes here even if the surface uses 16.
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(image->rgba.data() + static_cast<size_t>(y) * row,
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                row);
  }
  if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
  return image;
}

}  // namespace

// On failure the result is null and error says why; on success error is left untouched.
std::shared_ptr<const Image> DecodeImage(std::string_view bytes, std::string& error) {
  if (bytes.empty()) {
    error = "no bytes";
    return nullptr;
  }
  // SDL takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    error = "too many bytes";
    return nullptr;
  }
  if (PngTooLarge(bytes)) {
    error = "the image is larger than " + std::to_string(kMaxImageSide) + " pixels on a side";
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) {
    error = SDL_GetError();
    return nullptr;
  }
  // The 1 makes SDL_image close the stream itself, on failure as well, so rw must not be closed or
  // used after this.
  SurfacePtr decoded(IMG_Load_RW(rw, 1));
  if (!decoded) {
    error = std::string("not an image: ") + IMG_GetError();
    return nullptr;
  }
  return FromSurface(decoded.get(), error);
}

std::shared_ptr<const Image> LoadImageFile(const std::string& path, std::string& error) {
  const std::optional<std::string> bytes = ReadFileText(path);
  if (!bytes) {
    error = "cannot read " + path;
    return nullptr;
  }
  return DecodeImage(*bytes, error);
}

bool SaveImagePng(const Image& image, const std::string& path, std::string& error) {
  // The surface below reads width * 4 bytes for every row straight from this buffer, so the
  // buffer's size has to match the dimensions exactly.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    error = "the image has no pixels";
    return false;
  }
  // The surface borrows the pixels without copying or owning them, so the image must outlive it.
  // The const_cast is there because SDL's parameter is not const; saving only reads them.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()),
                                                        image.width, image.height, 32,
                                                        image.width * 4, SDL_PIXELFORMAT_RGBA32));
  if (!surface) {
    error = SDL_GetError();
    return false;
  }
  if (IMG_SavePNG(surface.get(), path.c_str()) != 0) {
    error = std::string("cannot write ") + path + ": " + IMG_GetError();
    return false;
  }
  return true;
}

// Neither side may be negative, since the product is converted to an unsigned size. A side of zero
// gives an image with no pixels.
std::shared_ptr<const Image> SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b,
                                        uint8_t a) {
  auto image = std::make_shared<Image>();
  image->width = width;
  image->height = height;
  image->rgba.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < image->rgba.size(); i += 4) {
    image->rgba[i] = r;
    image->rgba[i + 1] = g;
    image->rgba[i + 2] = b;
    image->rgba[i + 3] = a;
  }
  return image;
}

// Keeps the query and fragment out of the trace: "pic.png?k=1" becomes "pic.png". With neither
// present the cut is npos and the whole text is kept.
std::string UrlForTrace(std::string_view url) {
  size_t cut = url.find_first_of("?#");
  return std::string(url.substr(0, cut));
}

// ---------------------------------------------------------------------------------------------
// Resource images

ImageCache::ImageCache(std::string assetDir, Trace& trace)
    : assetDir_(std::move(assetDir)), trace_(trace) {}

// Returns the first existing file for a resource path, or an empty string when there is none or
// the path is refused.
std::string ImageCache::Resolve(std::string_view path) const {
  namespace fs = std::filesystem;
  if (path.empty()) return {};
  if (path.rfind("assets/", 0) == 0) path.remove_prefix(7);
  fs::path rel{std::string(path)};
  // Checked after the prefix is removed, because "assets//x" leaves "/x", and joining an absolute
  // path would replace the asset directory.
  if (rel.is_absolute()) return {};
  for (const auto& part : rel) {
    // A parent step could lead out of the asset directory, so it is refused wherever it stands in
    // the path.
    if (part == "..") return {};
  }
  fs::path base = fs::path(assetDir_) / rel;
  static const char* const kExtensions[] = {"", ".png", ".jpg", ".jpeg", ".webp", ".bmp"};
  std::error_code ec;
  for (const char* ext : kExtensions) {
    fs::path candidate = base;
    // The extension is appended, not substituted, so "star.v2" is tried as "star.v2.png". The name
    // as given comes first, so a path with its own extension wins.
    candidate += ext;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

// Failures are cached as null just like images, so a bad path is traced once and not looked up
// again, even if its file appears later.
std::shared_ptr<const Image> ImageCache::Get(const std::string& path) {
  if (path.empty()) return nullptr;
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  std::shared_ptr<const Image> image;
  std::string file = Resolve(path);
  if (file.empty()) {
    // A resource image the layouts name but the assets lack is a fault of the build; the
    // object still shows, as a rectangle of its tint.
    trace_.Line("[ERROR] images: no image file for '" + path + "' in " + assetDir_);
  } else if (auto known = files_.find(file); known != files_.end()) {
    image = known->second;  // the same file under another spelling of its path
  } else {
    std::string error;
    image = LoadImageFile(file, error);
    if (!image) trace_.Line("[ERROR] images: " + file + ": " + error);
    // Stored even when null, so another spelling of the same broken file does not decode it again.
    files_.emplace(file, image);
  }
  images_.emplace(path, image);
  return image;
}

// ---------------------------------------------------------------------------------------------
// Remote images

RemoteImageFetcher::RemoteImageFetcher(Scene& scene, HttpClient& http, Trace& trace)
    : scene_(scene), http_(http), trace_(trace) {
  // The observer holds a pointer to this fetcher, which is why the destructor has to remove it.
  scene_.SetRemoteImageObserver([this](Sprite& sprite) { OnUrlSet(sprite); });
}

RemoteImageFetcher::~RemoteImageFetcher() {
  // The observer goes first so that no new request can start, then the pending ones are cancelled
  // because their callbacks also point here. The scene and the HTTP client must therefore outlive
  // the fetcher.
  scene_.SetRemoteImageObserver(nullptr);
  for (auto& [url, waiting] : waiting_) http_.Cancel(waiting.request);
}

void RemoteImageFetcher::OnUrlSet(Sprite& sprite) {
  const std::string& url = sprite.RemoteUrl();
  if (url.empty()) return;
  if (auto hit = cache_.find(url); hit != cache_.end()) {
    // The image is queued for the next Pump, so the sprite is not changed while its address is
    // still being set.
    due_.push_back({sprite.Id(), url, hit->second});
    return;
  }
  if (auto it = waiting_.find(url); it != waiting_.end()) {
    // A request for this address is already running, so the sprite only joins those waiting for
    // its answer.
    it->second.sprites.push_back(sprite.Id());
    return;
  }
  Waiting& waiting = waiting_[url];
  waiting.sprites.push_back(sprite.Id());
  waiting.request = http_.Request(HttpRequest::Get(url),
                                  [this, url](HttpAnswer answer) { OnAnswer(url, answer); });
}

void RemoteImageFetcher::OnAnswer(const std::string& url, const HttpAnswer& answer) {
  auto it = waiting_.find(url);
  if (it == waiting_.end()) return;
  // The list is moved out before the entry is erased. With the entry gone, a failed address can be
  // requested again the next time a sprite is given it.
  std::vector<ObjectId> sprites = std::move(it->second.sprites);
  waiting_.erase(it);

  std::string why;
  std::shared_ptr<const Image> image;
  if (!answer) {
    why = "no answer";
  } else if (answer->statusCode != 200) {
    why = answer->statusCode == kHttpNoConnection ? "no connection (" + answer->statusMessage + ")"
                                                  : "HTTP " + std::to_string(answer->statusCode);
  } else {
    image = DecodeImage(answer->text, why);
  }
  if (!image) {
    trace_.Line("[WARNING] images: " + UrlForTrace(url) + ": " + why);
    return;
  }
  // Cached before delivery, so a sprite given this address from now on finds the image instead of
  // starting a request.
  Remember(url, image);
  for (ObjectId id : sprites) Deliver(id, url, image);
}

void RemoteImageFetcher::Deliver(ObjectId id, const std::string& url,
                                 const std::shared_ptr<const Image>& image) {
  // Sprites are held by id, not by pointer, because one may have been destroyed while its image
  // was on the way.
  Object* object = scene_.FindById(id);
  if (!object || object->GetKind() != Kind::kSprite) return;
  auto* sprite = static_cast<Sprite*>(object);
  // The sprite may have been given another address meanwhile, or got this one already.
  if (sprite->RemoteUrl() != url || sprite->IsLoaded()) return;
  sprite->RemoteImageArrived(url, image);
}

// Images leave in the order they came in; a cache hit does not renew one. With a budget of 100,
// adding 50 to a cached 60 makes 110, so the 60 is dropped and 50 remains.
void RemoteImageFetcher::Remember(const std::string& url, std::shared_ptr<const Image> image) {
  if (cache_.count(url)) return;
  cacheBytes_ += image->rgba.size();
  cache_.emplace(url, std::move(image));
  cacheOrder_.push_back(url);
  // The newest image stays even when it alone exceeds the budget. Dropping one releases only the
  // cache's share, so other holders keep their pixels.
  while (cacheBytes_ > kCacheBytes && cacheOrder_.size() > 1) {
    auto old = cache_.find(cacheOrder_.front());
    if (old != cache_.end()) {
      cacheBytes_ -= old->second->rgba.size();
      cache_.erase(old);
    }
    cacheOrder_.pop_front();
  }
}

void RemoteImageFetcher::Pump() {
  if (due_.empty()) return;
  std::vector<Due> due;
  // The queue is swapped out first, so anything queued during delivery waits for the next call and
  // does not disturb this loop.
  due.swap(due_);
  for (const Due& d : due) Deliver(d.sprite, d.url, d.image);
}

}  // namespace platform

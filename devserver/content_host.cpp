/*
 * Answers the CDN host's requests: fixture images as whole bodies, a manifest for a game, and
 * packets as a seed with a byte span, which Write later turns into bytes. Content finds the game
 * in the catalogue, then takes the mutex once to drop hidden games and copy the revisions, so
 * hashing runs without the lock. The manifest's hash and the packet's stream are both derived from
 * the same game, packet and revision.
 */
#include "platform/files.h"
#include "server.h"

namespace devserver {

Answer DevServer::Impl::Content(const Req& r, const std::string& range) {
  const std::string& route = r.route;
  if (StartsWith(route, "images/")) {
    std::string path = catalogue->ImagePath(route.substr(7));
    if (path.empty()) return Fail(404, "Unknown image");
    Answer a;
    a.body = platform::ReadFileText(path).value_or("");
    a.contentType = "image/png";
    return a;
  }
  // games/<id>/manifest.json, games/<id>/<packet>
  if (!StartsWith(route, "games/")) return Fail(404, "Unknown content");
  std::string rest = route.substr(6);
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return Fail(404, "Unknown content");
  auto id = ParseId(rest.substr(0, slash));
  std::string file = rest.substr(slash + 1);
  const GameSpec* game = id ? catalogue->FindGame(*id) : nullptr;
  std::map<std::string, int> revs;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A hidden game gets the same 404 as an unknown one, for its manifest and its packets alike.
    if (game != nullptr && hidden.count(game->id) != 0) game = nullptr;
    if (game != nullptr) {
      // Revision does not lock by itself, so the copy has to be made inside this block.
      for (const PacketSpec& p : game->packets) revs[p.id] = Revision(game->id, p.id);
    }
  }
  if (game == nullptr) return Fail(404, "Unknown game");
  if (file == "manifest.json") {
    Value packets = Value::array();
    for (const PacketSpec& p : game->packets) {
      packets.push_back(Value{{"ID", p.id},
                              {"size", p.size},
                              {"hash", catalogue->PacketHash(game->id, p, revs[p.id])}});
    }
    return Json(200, Value{{"ID", game->id}, {"packets", packets}});
  }
  const PacketSpec* packet = Catalogue::FindPacket(*game, file);
  if (packet == nullptr) return Fail(404, "Unknown packet");
  Answer a;
  a.contentType = "application/octet-stream";
  a.stream = true;
  a.seed = Catalogue::PacketSeed(game->id, packet->id, revs[packet->id]);
  a.headers.emplace("Accept-Ranges", "bytes");
  a.offset = 0;
  a.length = packet->size;
  // When ParseRange gives nothing, the answer stays a 200 with the whole packet.
  if (auto span = ParseRange(range, packet->size)) {
    if (span->first >= packet->size) {
      Answer bad = Fail(416, "The range lies outside the packet");
      bad.headers.emplace("Content-Range", "bytes */" + std::to_string(packet->size));
      return bad;
    }
    a.status = 206;
    a.offset = span->first;
    // Both ends are inclusive: "bytes=0-99" gives 99 - 0 + 1 = 100 bytes.
    a.length = span->second - span->first + 1;
    a.headers.emplace("Content-Range", "bytes " + std::to_string(span->first) + "-" +
                                           std::to_string(span->second) + "/" +
                                           std::to_string(packet->size));
  }
  return a;
}

// One range "bytes=N-", "bytes=N-M" or "bytes=-N" as [first, last]; a start past the end
// comes back as is (first >= size) for a 416. Nothing for no Range or several ranges.
std::optional<std::pair<uint64_t, uint64_t>> DevServer::Impl::ParseRange(const std::string& header,
                                                                         uint64_t size) {
  if (!StartsWith(header, "bytes=") || header.find(',') != std::string::npos) {
    return std::nullopt;
  }
  std::string spec = header.substr(6);
  size_t dash = spec.find('-');
  if (dash == std::string::npos) return std::nullopt;
  auto from = ParseId(spec.substr(0, dash));
  auto to = ParseId(spec.substr(dash + 1));
  if (!from && !to) return std::nullopt;
  if (!from) {  // the last N bytes
    // "bytes=-0" asks for no bytes; a start equal to size makes the caller answer 416.
    if (*to == 0) return std::make_pair(size, size);
    // With size 1000, "bytes=-300" gives 700 to 999 and "bytes=-5000" gives 0 to 999.
    uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(*to), size);
    return std::make_pair(size - n, size - 1);
  }
  uint64_t first = static_cast<uint64_t>(*from);
  // An empty packet always ends here, so size - 1 below cannot wrap.
  if (first >= size) return std::make_pair(first, first);
  uint64_t last = to ? std::min<uint64_t>(static_cast<uint64_t>(*to), size - 1) : size - 1;
  // A reversed range such as "bytes=500-100" is ignored, and the whole packet is sent.
  if (last < first) return std::nullopt;
  return std::make_pair(first, last);
}

}  // namespace devserver

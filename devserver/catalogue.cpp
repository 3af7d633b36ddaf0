/*
 * Loads the game, series, offer and chat fixtures from a directory and checks them completely
 * before a Catalogue is handed out, so a bad entry stops the load with a message naming it. The
 * list methods then copy the checked data and fill in what depends on the request, such as image
 * addresses and release times. Packet contents are not stored: they are computed from a seed made
 * of game, packet and revision, and PacketHash hashes those same bytes once and remembers the
 * result.
 */
#include "catalogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "crypto.h"
#include "platform/files.h"

namespace devserver {

using platform::Value;

namespace {

// The ULL suffix is needed: in 32-bit int arithmetic this product of 4 GiB would overflow.
constexpr uint64_t kMaxPacketSize = 4ULL * 1024 * 1024 * 1024;
constexpr size_t kMaxPackets = 16;

bool ReadJsonFile(const std::string& path, Value& out, std::string& error) {
  const std::optional<std::string> text = platform::ReadFileText(path);
  if (!text) {
    error = path + ": cannot be read";
    return false;
  }
  auto parsed = platform::ParseJson(*text);
  // The top level must be an object, because the callers look up members by name; out is left
  // untouched on failure.
  if (!parsed || !parsed->is_object()) {
    error = path + ": not a JSON object";
    return false;
  }
  out = std::move(*parsed);
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsAbsoluteUrl(std::string_view s) {
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

// An image reference of the fixture: "" (none), an absolute URL, or "images/<file>" that
// exists in the fixture.
bool CheckImage(const Catalogue& cat, const Value& v, std::string& why) {
  if (!v.is_string()) {
    why = "is not a text";
    return false;
  }
  std::string s = v.get<std::string>();
  if (s.empty() || IsAbsoluteUrl(s)) return true;
  // The seven characters dropped are "images/"; the rest must be a plain name, so subdirectories
  // are refused as well.
  if (s.rfind("images/", 0) != 0 || cat.ImagePath(s.substr(7)).empty()) {
    why = "'" + s + "' is not a file under images/";
    return false;
  }
  return true;
}

Value AbsoluteImage(const Value& v, const std::string& cdnBase) {
  // A value that is not text is passed on unchanged; empty texts and absolute URLs stay as they
  // are too, so only fixture paths get the base in front.
  if (!v.is_string()) return v;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty() || IsAbsoluteUrl(s)) return v;
  return cdnBase + s;
}

// This is the SplitMix64 mixing step: nearby inputs give unrelated words, and the unsigned
// arithmetic wraps by design, so the result is the same on each platform.
uint64_t SplitMix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

bool Catalogue::IsSafeName(std::string_view name) {
  // Refusing a leading dot rules out "." and "..", and the loop refuses slashes, so an accepted
  // name cannot lead out of the directory it is appended to.
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string Catalogue::ImagePath(std::string_view name) const {
  if (!IsSafeName(name)) return {};
  std::string path = dir_ + "/images/" + std::string(name);
  // An empty path stands for both a bad name and a file that does not exist.
  return IsFile(path) ? path : std::string();
}

namespace {

constexpr int64_t kCopyPacketBytes = 1 << 20;

// The fixture's games followed by numbered copies of them, `count` in all.
bool GenerateGames(Value& games, int count, std::string& error) {
  Value* list = games.is_object() && games.contains("games") ? &games["games"] : nullptr;
  if (list == nullptr || !list->is_array() || list->empty()) return true;  // reported below
  // The original length is kept apart because the list grows below and the copies must be taken
  // from the originals only. With 3 games and a count of 7, k runs from 3 to 6 and copies entries
  // 0, 1, 2 and 0, with rounds 1, 1, 1 and 2.
  const size_t fixture = list->size();
  if (static_cast<size_t>(count) < fixture) {
    error = "a generated catalogue needs at least the fixture's " + std::to_string(fixture) +
            " games, not " + std::to_string(count);
    return false;
  }
  int64_t nextId = 0;
  // Starting from the highest ID in use keeps the generated ones from colliding with the
  // fixture's.
  for (const Value& game : *list)
    nextId = std::max(nextId, platform::ReadInt(game, "ID").value_or(0));
  for (size_t k = fixture; k < static_cast<size_t>(count); ++k) {
    // A copy by value is required: push_back may move the list's elements, which would break a
    // reference.
    Value copy = (*list)[k % fixture];
    const auto round = static_cast<int64_t>(k / fixture);
    copy["ID"] = ++nextId;
    copy["name"] =
        platform::ReadString(copy, "name").value_or("Game") + " #" + std::to_string(nextId);
    // Each round is 30 days older than the one before: an original released 5 days ago gives
    // copies at 35 and 65 days.
    copy["release_days_ago"] = platform::ReadInt(copy, "release_days_ago").value_or(0) + 30 * round;
    copy.erase("bannerSlotNumber");
    // Small packets: a copy's manifest is answered without hashing large ones.
    if (copy.contains("packets") && copy["packets"].is_array()) {
      for (Value& packet : copy["packets"]) {
        auto size = platform::ReadInt(packet, "size");
        // Sizes at or under the limit stay as they are, and malformed ones are left for Load to
        // report.
        if (size && *size > kCopyPacketBytes) packet["size"] = kCopyPacketBytes;
      }
    }
    list->push_back(std::move(copy));
  }
  return true;
}

}  // namespace

std::unique_ptr<Catalogue> Catalogue::Load(const std::string& dir, std::string& error,
                                           int gameCount) {
  auto cat = std::make_unique<Catalogue>();
  // The directory must be set before any entry is checked, because CheckImage asks this object for
  // image paths.
  cat->dir_ = dir;
  Value games, series, offers, chat;
  if (!ReadJsonFile(dir + "/games.json", games, error) ||
      !ReadJsonFile(dir + "/series.json", series, error) ||
      !ReadJsonFile(dir + "/offers.json", offers, error) ||
      !ReadJsonFile(dir + "/chat.json", chat, error)) {
    return nullptr;
  }
  // Generation comes before validation, so the copies pass the same checks as the fixture's own
  // games. A count of zero or less leaves the list alone.
  if (gameCount > 0 && !GenerateGames(games, gameCount, error)) return nullptr;

  // games.json: {"games": [entry...]}
  const Value* list = platform::ReadArray(games, "games");
  if (list == nullptr || list->empty()) {
    error = "games.json: 'games' is not a list of games";
    return nullptr;
  }
  for (const Value& item : *list) {
    // Until the ID is known, messages name the game by its position, counted from 1.
    std::string where = "games.json: game " + std::to_string(cat->games_.size() + 1);
    auto id = platform::ReadInt(item, "ID");
    if (!id || *id <= 0) {
      error = where + ": 'ID' is not a positive whole number";
      return nullptr;
    }
    where = "games.json: game " + std::to_string(*id);
    if (cat->gameIndex_.count(*id) != 0) {
      error = where + ": 'ID' is used twice";
      return nullptr;
    }
    auto name = platform::ReadString(item, "name");
    if (!name || name->empty()) {
      error = where + ": 'name' is not a text";
      return nullptr;
    }
    std::string why;
    for (const char* key : {"icon", "bannerUrl"}) {
      if (item.contains(key) && !CheckImage(*cat, item[key], why)) {
        error = where + ": '" + key + "' " + why;
        return nullptr;
      }
    }
    if (item.contains("screenshots")) {
      if (!item["screenshots"].is_array()) {
        error = where + ": 'screenshots' is not a list";
        return nullptr;
      }
      for (const Value& shot : item["screenshots"]) {
        if (!CheckImage(*cat, shot, why)) {
          error = where + ": screenshot " + why;
          return nullptr;
        }
      }
    }
    if (item.contains("categories") && !item["categories"].is_array()) {
      error = where + ": 'categories' is not a list";
      return nullptr;
    }
    GameSpec game;
    game.id = *id;
    if (item.contains("release_days_ago")) {
      auto days = platform::ReadInt(item, "release_days_ago");
      if (!days || *days < 0) {
        error = where + ": 'release_days_ago' is not a whole number of days";
        return nullptr;
      }
      game.releaseRelative = true;
      game.releaseDaysAgo = *days;
    }
    const Value* packets = platform::ReadArray(item, "packets");
    if (packets == nullptr || packets->empty() || packets->size() > kMaxPackets) {
      error = where + ": 'packets' is not a list of 1 to 16 packets";
      return nullptr;
    }
    for (const Value& p : *packets) {
      auto pid = platform::ReadString(p, "ID");
      // "manifest.json" would pass as a plain name, so it has to be excluded separately.
      if (!pid || !IsSafeName(*pid) || *pid == "manifest.json") {
        error = where + ": a packet 'ID' is not a plain file name";
        return nullptr;
      }
      auto size = platform::ReadInt(p, "size");
      // The negative test must come first, since the cast would turn -1 into a huge unsigned
      // number.
      if (!size || *size < 0 || static_cast<uint64_t>(*size) > kMaxPacketSize) {
        error = where + ": packet '" + *pid + "': 'size' is not a byte count";
        return nullptr;
      }
      // The search covers the packets accepted so far, so the second of two equal IDs is the one
      // reported.
      if (FindPacket(game, *pid) != nullptr) {
        error = where + ": packet '" + *pid + "' is listed twice";
        return nullptr;
      }
      game.packets.push_back({*pid, static_cast<uint64_t>(*size)});
    }
    game.entry = item;
    // The entry is what GamesList sends out, so the two fields kept in GameSpec are taken out of
    // it.
    game.entry.erase("packets");
    game.entry.erase("release_days_ago");
    // The size before push_back is the position the game is about to get; swapping these two lines
    // would shift the index by one.
    cat->gameIndex_[game.id] = cat->games_.size();
    cat->games_.push_back(std::move(game));
  }

  // series.json: {"series": [{ID, name, description, games, iconUrl}...]}
  const Value* slist = platform::ReadArray(series, "series");
  if (slist == nullptr) {
    error = "series.json: 'series' is not a list";
    return nullptr;
  }
  std::set<int64_t> seriesIds;
  for (const Value& s : *slist) {
    auto id = platform::ReadInt(s, "ID");
    // insert reports false for an ID already present, which finds duplicates in the same step as
    // recording the ID.
    if (!id || !seriesIds.insert(*id).second) {
      error = "series.json: a series 'ID' is missing or used twice";
      return nullptr;
    }
    std::string where = "series.json: series " + std::to_string(*id);
    if (!platform::ReadString(s, "name")) {
      error = where + ": 'name' is not a text";
      return nullptr;
    }
    const Value* ids = platform::ReadArray(s, "games");
    if (ids == nullptr) {
      error = where + ": 'games' is not a list";
      return nullptr;
    }
    for (const Value& g : *ids) {
      auto gid = platform::AsInt(g);
      // This relies on the games having been loaded above; the offers below depend on that too.
      if (!gid || cat->FindGame(*gid) == nullptr) {
        error = where + ": 'games' names a game that games.json lacks";
        return nullptr;
      }
    }
    std::string why;
    if (s.contains("iconUrl") && !CheckImage(*cat, s["iconUrl"], why)) {
      error = where + ": 'iconUrl' " + why;
      return nullptr;
    }
  }
  cat->series_ = *slist;

  // offers.json: {"offers": [{name, gameIds: ["1", ...], member: {percent}}...]}
  const Value* olist = platform::ReadArray(offers, "offers");
  if (olist == nullptr) {
    error = "offers.json: 'offers' is not a list";
    return nullptr;
  }
  for (const Value& o : *olist) {
    const Value* ids = platform::ReadArray(o, "gameIds");
    if (ids == nullptr || platform::ReadObject(o, "member") == nullptr) {
      error = "offers.json: an offer lacks 'gameIds' or 'member'";
      return nullptr;
    }
    for (const Value& g : *ids) {
      // Offer ids travel as text.
      bool known = false;
      if (g.is_string()) {
        char* end = nullptr;
        const std::string& text = g.get_ref<const std::string&>();
        long long gid = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be consumed: "12" can name a game, but "12x" stops at the 'x' and is
        // refused, as is an empty text.
        known = !text.empty() && *end == '\0' && cat->FindGame(gid) != nullptr;
      }
      if (!known) {
        error = "offers.json: 'gameIds' holds something that is not a known game id as text";
        return nullptr;
      }
    }
  }
  cat->offers_ = *olist;

  // chat.json: {"settings": {"type": [channel...], ...}, "history": {room: [...]}}
  const Value* settings = platform::ReadObject(chat, "settings");
  // The null test lets a missing 'settings' and a missing 'type' end in the same message.
  const Value* types = settings ? platform::ReadArray(*settings, "type") : nullptr;
  if (types == nullptr) {
    error = "chat.json: 'settings.type' is not a list of channel names";
    return nullptr;
  }
  for (const Value& t : *types) {
    if (!t.is_string() || t.get_ref<const std::string&>().empty()) {
      error = "chat.json: a channel name is not a text";
      return nullptr;
    }
  }
  cat->chatSettings_ = *settings;
  // The history is optional, but when present it must be an object because History looks rooms up
  // by name.
  if (chat.contains("history")) {
    if (!chat["history"].is_object()) {
      error = "chat.json: 'history' is not a record of rooms";
      return nullptr;
    }
    cat->history_ = chat["history"];
  }
  return cat;
}

const GameSpec* Catalogue::FindGame(int64_t id) const {
  auto it = gameIndex_.find(id);
  // The pointer leads into the games_ vector, so it would dangle if games were added after it was
  // taken.
  return it == gameIndex_.end() ? nullptr : &games_[it->second];
}

const PacketSpec* Catalogue::FindPacket(const GameSpec& game, std::string_view packetId) {
  for (const PacketSpec& p : game.packets) {
    if (p.id == packetId) return &p;
  }
  return nullptr;
}

Value Catalogue::GamesList(const std::string& cdnBase, int64_t now,
                           const std::set<int64_t>& hidden) const {
  Value out = Value::array();
  for (const GameSpec& game : games_) {
    if (hidden.count(game.id) != 0) continue;
    // Changes are made to a copy, so the stored entry keeps its relative paths for calls with
    // another base.
    Value entry = game.entry;
    // 86400 is the seconds in a day: with now at 1000000 and 2 days ago the date is 1000000 -
    // 172800 = 827200. The release thus stays the same number of days back whenever the list is
    // asked for.
    if (game.releaseRelative) entry["date_of_release"] = now - game.releaseDaysAgo * 86400;
    for (const char* key : {"icon", "bannerUrl"}) {
      if (entry.contains(key)) entry[key] = AbsoluteImage(entry[key], cdnBase);
    }
    if (entry.contains("screenshots")) {
      for (Value& shot : entry["screenshots"]) shot = AbsoluteImage(shot, cdnBase);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

Value Catalogue::SeriesList(const std::string& cdnBase) const {
  Value out = series_;
  for (Value& s : out) {
    if (s.contains("iconUrl")) s["iconUrl"] = AbsoluteImage(s["iconUrl"], cdnBase);
  }
  return out;
}

const Value* Catalogue::History(const std::string& room) const {
  auto it = history_.find(room);
  if (it == history_.end() || it->is_null()) return nullptr;
  // An empty list counts as no history, so callers have just the null pointer to test.
  if (it->is_array() && it->empty()) return nullptr;
  return &*it;
}

uint64_t Catalogue::PacketSeed(int64_t gameId, std::string_view packetId, int revision) {
  // FNV-1a over "<game>/<packet>#<revision>".
  std::string key =
      std::to_string(gameId) + "/" + std::string(packetId) + "#" + std::to_string(revision);
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : key) {
    // The order of XOR before multiply is what makes this the 1a variant; swapping them would
    // change every seed, and with it the packet bytes and hashes.
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

void Catalogue::FillPacketBytes(uint64_t seed, uint64_t offset, char* out, size_t size) {
  // Byte n of a packet is byte (n % 8) of SplitMix(seed ^ word(n / 8)), little-endian.
  size_t done = 0;
  while (done < size) {
    uint64_t pos = offset + done;
    // Multiplication binds tighter than XOR, so the word number is scaled first and then mixed
    // with the seed. Each word depends on its position alone, so any range can be produced without
    // the bytes before it.
    uint64_t word = SplitMix(seed ^ (pos / 8) * 0xd6e8feb86659fd93ULL);
    size_t in = static_cast<size_t>(pos % 8);
    // Offset 6 and size 5 take bytes 6 and 7 of word 0, then bytes 0 to 2 of word 1. Splitting a
    // range into several calls therefore gives the same bytes as one call.
    size_t take = std::min<size_t>(8 - in, size - done);
    for (size_t k = 0; k < take; ++k) {
      out[done + k] = static_cast<char>((word >> (8 * (in + k))) & 0xff);
    }
    done += take;
  }
}

std::string Catalogue::PacketHash(int64_t gameId, const PacketSpec& packet, int revision) const {
  // The key has the same form as the text in PacketSeed, so a new revision gets both new bytes and
  // a new memo.
  std::string key = std::to_string(gameId) + "/" + packet.id + "#" + std::to_string(revision);
  std::shared_ptr<Memo> memo;
  {
    // The mutex guards just the map lookup. Hashing happens after it is released, so a large
    // packet does not hold up requests for others.
    std::lock_guard<std::mutex> lock(memoMutex_);
    auto& slot = memo_[key];
    if (!slot) slot = std::make_shared<Memo>();
    memo = slot;
  }
  // Threads asking for the same packet wait here until the first has finished, and then read the
  // finished hash.
  std::call_once(memo->once, [&] {
    uint64_t seed = PacketSeed(gameId, packet.id, revision);
    Sha256 sha;
    std::vector<char> buf(1 << 20);
    for (uint64_t off = 0; off < packet.size; off += buf.size()) {
      // The last block may be shorter: 2.5 MiB is hashed as 1, 1 and 0.5 MiB. A packet of size 0
      // skips the loop and gets the hash of empty input.
      size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), packet.size - off));
      FillPacketBytes(seed, off, buf.data(), n);
      sha.Update(buf.data(), n);
    }
    memo->hex = sha.Hex();
  });
  return memo->hex;
}

}  // namespace devserver

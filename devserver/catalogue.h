// The fixture catalogue of the development servers: games with their packets, series,
// offers and chat channels, read once from JSON files and checked; packet bytes are made
// from the ids, so any range of any packet can be produced without storing it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace devserver {

struct PacketSpec {
  std::string id;
  uint64_t size = 0;
};

struct GameSpec {
  int64_t id = 0;
  platform::Value entry;  // the games-answer entry with fixture-relative image names
  std::vector<PacketSpec> packets;
  bool releaseRelative = false;
  int64_t releaseDaysAgo = 0;
};

class Catalogue {
 public:
  // Reads games.json, series.json, offers.json and chat.json from `dir`. Null with `error`
  // set when a file is missing or breaks the catalogue's rules. A `gameCount` above 0 makes
  // a catalogue of that many games (at least the fixture's): the fixture's games, then
  // copies of them in turn with the next IDs, numbered names, later releases, no banner
  // slot, packets of at most 1 MB, and the same images; the same count always gives the
  // same catalogue.
  static std::unique_ptr<Catalogue> Load(const std::string& dir, std::string& error,
                                         int gameCount = 0);

  const std::vector<GameSpec>& Games() const { return games_; }
  const GameSpec* FindGame(int64_t id) const;
  static const PacketSpec* FindPacket(const GameSpec& game, std::string_view packetId);

  // Answer lists; image names become absolute URLs under `cdnBase` (ends in "/").
  platform::Value GamesList(const std::string& cdnBase, int64_t now,
                            const std::set<int64_t>& hidden) const;
  platform::Value SeriesList(const std::string& cdnBase) const;
  const platform::Value& OffersList() const { return offers_; }
  const platform::Value& ChatSettings() const { return chatSettings_; }
  // The stored history of a room, or null when it has none.
  const platform::Value* History(const std::string& room) const;

  // The file behind "images/<name>"; empty unless `name` is a plain file name that exists.
  std::string ImagePath(std::string_view name) const;

  static uint64_t PacketSeed(int64_t gameId, std::string_view packetId, int revision);
  // Writes the bytes [offset, offset + size) of the packet with `seed`.
  static void FillPacketBytes(uint64_t seed, uint64_t offset, char* out, size_t size);
  // Lower-case hex SHA-256 of the whole packet; computed on first use and kept.
  std::string PacketHash(int64_t gameId, const PacketSpec& packet, int revision) const;

  // A name that may stand in a URL path segment and a file name.
  static bool IsSafeName(std::string_view name);

 private:
  struct Memo {
    std::once_flag once;
    std::string hex;
  };

  std::string dir_;
  std::vector<GameSpec> games_;
  std::map<int64_t, size_t> gameIndex_;
  platform::Value series_ = platform::Value::array();
  platform::Value offers_ = platform::Value::array();
  platform::Value chatSettings_ = platform::Value::object();
  platform::Value history_ = platform::Value::object();

  mutable std::mutex memoMutex_;
  mutable std::map<std::string, std::shared_ptr<Memo>> memo_;
};

}  // namespace devserver

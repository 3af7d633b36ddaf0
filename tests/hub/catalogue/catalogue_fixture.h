// A hub on the headless platform whose server client is logged in through standing scripted
// answers, while every catalogue request (games, manifests, likes, series, offers, ratings)
// stays pending for the test to answer. Helpers seed the catalogue's store records directly
// for the installer and query tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_servers.h"
#include "hub/hub_fixture.h"
#include "hub/models/m_gamedescription.h"
#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_net.h"
#include "hub/models/m_offerdescription.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_vazevev.h"
#include "platform/http.h"

namespace cattest {

using platform::HttpResponse;
using platform::Value;

// A valid SHA-256 text that differs per seed.
inline std::string Hash(char seed) {
  return std::string(64, seed);
}

using hubtest::Json;

inline Value Packet(const std::string& id, int64_t size, char hash, bool installed = false) {
  Value p{{"ID", id}, {"size", size}, {"hash", Hash(hash)}};
  if (installed) p["installed"] = true;
  return p;
}

class CatalogueTest : public hubtest::HubTest {
 protected:
  CatalogueTest() { AnswerSignInAlways(p); }
  explicit CatalogueTest(hubtest::PlatformOptions options) : HubTest(std::move(options)) {
    AnswerSignInAlways(p);
  }

  // Start-up until the server client is online (the catalogue's first requests pending).
  void StartOnline() {
    StartAndLoad();
    for (int i = 0; i < 20 && !Pending(kGamesUrl); ++i) p.te.Tick(0);
    ASSERT_TRUE(Pending(kGamesUrl)) << "the hub never asked for the games";
  }
  bool Pending(const std::string& url) const {
    for (const auto* r : p.http.Pending()) {
      if (r->request.url == url) return true;
    }
    return false;
  }
  void Answer(const std::string& url, int status, const Value& body) {
    ASSERT_TRUE(p.http.RespondTo(url, Json(status, body))) << "no pending request to " << url;
    p.te.Tick(0);
  }
  void AnswerManifest(int64_t id, const Value& packets) {
    Answer(ManifestUrl(id), 200, Value{{"ID", id}, {"packets", packets}});
  }

  hub::m_gameslist& Games() { return *Root().GamesList(); }
  hub::m_net& Net() { return *Root().Net(); }
  platform::DocumentStore& Store() { return p.store; }
  Value Game(int64_t id) { return Store().Find("zurireza/games", "id", id); }

  // A ready game stored directly (as a sync would leave it).
  void SeedGame(int64_t id, Value packets, Value extra = Value::object()) {
    int64_t size = 0;
    for (const Value& pk : packets) size += pk["size"].get<int64_t>();
    Value record{{"id", id},           {"ready", true},
                 {"installed", false}, {"name", "Game " + std::to_string(id)},
                 {"app_size", size},   {"packets", packets}};
    for (auto& [k, v] : extra.items()) record[k] = v;
    Store().Insert("zurireza/games", record);
  }
  Value Queue() { return Games().GetDownloadingQueue(); }
  std::vector<std::string> Downloads() const {
    std::vector<std::string> out;
    for (const auto& d : p.host.Downloads())
      out.push_back(std::to_string(d.gameId) + "/" + d.packetId);
    return out;
  }
  // Delivers the host's scripted reports.
  void Pump() { p.te.Tick(0); }
};

}  // namespace cattest

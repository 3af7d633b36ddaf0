// The development servers' inputs: the stored passwords, the checks on a fixture folder, and
// the fixture catalogue shipped in the asset folder.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "crypto.h"
#include "devserver/devserver.h"
#include "platform/value.h"

namespace {

using platform::Value;
namespace fs = std::filesystem;

// ---- stored passwords ----------------------------------------------------------------

TEST(PasswordRecordTest, RecordsAreSaltedAndVerifyOnlyTheirPassword) {
  // The count of 1000 is part of the stored record, so the prefix check and the rebuilt records
  // below must name the same number.
  std::string a = devserver::HashPassword("open sesame", 1000);
  std::string b = devserver::HashPassword("open sesame", 1000);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);  // a fresh salt every time
  EXPECT_EQ(a.find("open sesame"), std::string::npos);
  // A reverse search limited to position 0 can only match at the start, so this tests the prefix
  // rather than looking anywhere in the record.
  EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u) << a;
  EXPECT_TRUE(devserver::VerifyPassword("open sesame", a));
  EXPECT_TRUE(devserver::VerifyPassword("open sesame", b));
  EXPECT_FALSE(devserver::VerifyPassword("open sesamE", a));
  EXPECT_FALSE(devserver::VerifyPassword("", a));

  // Damaged or foreign records never verify (and never crash).
  std::string key = a.substr(a.rfind('$') + 1);
  // The salt starts after "pbkdf2-sha256$1000$", which is 13 + 1 + 4 + 1 = 19 characters, and runs
  // to the last '$'. An iteration count with more or fewer digits would shift that offset.
  std::string salt = a.substr(19, a.rfind('$') - 19);
  std::string flipped = a;
  // Picks a replacement that differs from whatever the last character was, so the record is sure
  // to change while keeping its length and layout.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  // Apart from the first two entries, which are no records at all, each entry spoils one part of a
  // record that verifies: the key, the iteration count, the algorithm name or the salt. The right
  // password is tried on all of them, so a refusal can only come from the damage.
  const std::vector<std::string> broken = {
      "",
      "open sesame",
      flipped,
      "pbkdf2-sha256$1001$" + salt + "$" + key,  // another iteration count
      "pbkdf2-sha1$1000$" + salt + "$" + key,
      "pbkdf2-sha256$$" + salt + "$" + key,
      "pbkdf2-sha256$0$" + salt + "$" + key,
      "pbkdf2-sha256$1000$" + salt + "$" + key.substr(2),
      "pbkdf2-sha256$1000$zz$" + key,
      "pbkdf2-sha256$1000$" + salt,
  };
  for (const std::string& record : broken) {
    EXPECT_FALSE(devserver::VerifyPassword("open sesame", record)) << record;
  }
}

// ---- fixture checks ------------------------------------------------------------------

using Files = std::map<std::string, std::string>;

// The smallest set of files the server accepts, used as the base that each broken case alters. It
// also marks what is allowed: two games may share a packet name, a game may lack an icon, and the
// image's content need not be a real picture. Series name games by number, while offers name them
// as text.
Files GoodFixture() {
  return {
      {"games.json", R"({"games": [
        {"ID": 1, "name": "One", "series": "S", "icon": "images/i.png",
         "packets": [{"ID": "p.pak", "size": 10}]},
        {"ID": 2, "name": "Two", "series": "S", "packets": [{"ID": "p.pak", "size": 20}]}]})"},
      {"series.json", R"({"series": [{"ID": 1, "name": "S", "games": [1, 2]}]})"},
      {"offers.json", R"({"offers": [{"gameIds": ["2"], "member": {"percent": 5}}]})"},
      {"chat.json", R"({"settings": {"type": ["general"]}})"},
      {"images/i.png", "png"},
  };
}

// Writes a set of files to a temporary folder and tries to start a server on it. The folder and
// the trace belong to the test object, so a test that calls StartOn repeatedly must clear `trace_`
// itself between calls.
class FixtureCheckTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(dir_); }

  // Starts a server on the files; the trace lines go to `trace_`.
  bool StartOn(const Files& files) {
    // Starts from an empty folder. Otherwise a file left out of `files` would still be there from
    // the previous call, and the missing-file case would find the old games.json.
    fs::remove_all(dir_);
    for (const auto& [name, text] : files) {
      // For "images/i.png" this makes the images folder; for a top-level name the parent is `dir_`
      // itself, which has just been removed.
      fs::create_directories((dir_ / name).parent_path());
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before the server reads the folder.
      std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    devserver::Options options;
    options.fixtureDir = dir_.string();
    // The callback holds `this`, which is sound because the server is local to this call and is
    // gone before the test object is.
    options.trace = [this](std::string_view line) { trace_ += std::string(line) + "\n"; };
    devserver::DevServer server;
    return server.Start(options);
  }

  // The process id keeps test processes running side by side from deleting each other's folders.
  fs::path dir_ =
      fs::temp_directory_path() / ("devserver_fixture_check_" + std::to_string(::getpid()));
  std::string trace_;
};

TEST_F(FixtureCheckTest, BrokenFixturesAreRefusedWithTheReason) {
  // Proves that the base is accepted. Without this, a fault in GoodFixture could make the refusals
  // below pass for the wrong reason.
  ASSERT_TRUE(StartOn(GoodFixture())) << trace_;
  struct Case {
    const char* file;
    const char* text;  // null: the file is missing
    const char* reason;
  };
  // Each row replaces one whole file and leaves the others good. A games.json with only game 1
  // therefore also leaves the series and the offer naming a missing game 2, yet the reason
  // expected is the one about games.json.
  const std::vector<Case> cases = {
      {"games.json", nullptr, "games.json: cannot be read"},
      {"chat.json", "{\"settings\": ", "chat.json: not a JSON object"},
      {"games.json", R"({"games": []})", "'games' is not a list of games"},
      {"games.json",
       R"({"games": [{"ID": 1, "name": "A", "packets": [{"ID": "p", "size": 1}]},
                     {"ID": 1, "name": "B", "packets": [{"ID": "p", "size": 1}]}]})",
       "game 1: 'ID' is used twice"},
      {"games.json",
       R"({"games": [{"ID": "1", "name": "A", "packets": [{"ID": "p", "size": 1}]}]})",
       "'ID' is not a positive whole number"},
      {"games.json", R"({"games": [{"ID": 1, "name": "A", "packets": []}]})",
       "'packets' is not a list of 1 to 16 packets"},
      {"games.json",
       R"({"games": [{"ID": 1, "name": "A", "packets": [{"ID": "../x", "size": 1}]}]})",
       "a packet 'ID' is not a plain file name"},
      {"games.json",
       R"({"games": [{"ID": 1, "name": "A", "packets": [{"ID": "manifest.json", "size": 1}]}]})",
       "a packet 'ID' is not a plain file name"},
      {"games.json", R"({"games": [{"ID": 1, "name": "A", "packets": [{"ID": "p", "size": -1}]}]})",
       "packet 'p': 'size' is not a byte count"},
      {"games.json",
       R"({"games": [{"ID": 1, "name": "A", "packets": [{"ID": "p", "size": 1},
                                                         {"ID": "p", "size": 2}]}]})",
       "packet 'p' is listed twice"},
      {"games.json",
       R"({"games": [{"ID": 1, "name": "A", "icon": "images/missing.png",
                      "packets": [{"ID": "p", "size": 1}]}]})",
       "'icon' 'images/missing.png' is not a file under images/"},
      {"games.json",
       R"({"games": [{"ID": 1, "name": "A", "screenshots": ["../games.json"],
                      "packets": [{"ID": "p", "size": 1}]}]})",
       "screenshot '../games.json' is not a file under images/"},
      {"series.json", R"({"series": [{"ID": 1, "name": "S", "games": [1, 7]}]})",
       "series 1: 'games' names a game that games.json lacks"},
      {"offers.json", R"({"offers": [{"gameIds": [2], "member": {"percent": 5}}]})",
       "'gameIds' holds something that is not a known game id as text"},
      {"offers.json", R"({"offers": [{"gameIds": ["9"], "member": {}}]})",
       "'gameIds' holds something that is not a known game id as text"},
      {"chat.json", R"({"settings": {"rooms": ["general"]}})",
       "'settings.type' is not a list of channel names"},
  };
  for (const Case& c : cases) {
    Files files = GoodFixture();
    if (c.text == nullptr) {
      files.erase(c.file);
    } else {
      files[c.file] = c.text;
    }
    // Some neighbouring rows expect the same reason, such as the two about a packet 'ID'. With the
    // old trace kept, the second would pass on the line logged for the first.
    trace_.clear();
    EXPECT_FALSE(StartOn(files)) << c.reason;
    EXPECT_NE(trace_.find("[ERROR] fixture "), std::string::npos) << trace_;
    EXPECT_NE(trace_.find(c.reason), std::string::npos) << "want: " << c.reason << "\n" << trace_;
  }
}

// ---- the shipped fixture -------------------------------------------------------------

TEST(ShippedFixtureTest, CatalogueIsCompleteAndEveryPictureIsServed) {
  devserver::DevServer server;
  devserver::Options options;  // the fixture of the asset folder
  options.passwordIterations = 1000;
  ASSERT_TRUE(server.Start(options));
  httplib::Client client("127.0.0.1", server.Port());
  // Fetches a path and decodes the body. A failed request or a body that is not JSON gives a null
  // value, and the status is not looked at, so the checks on the content have to catch an error
  // answer. Without `bearer` no Authorization header is sent, as for the manifests below.
  auto json = [&](const std::string& path, const std::string& bearer = {}) {
    httplib::Headers h;
    if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
    auto res = client.Get(path.c_str(), h);
    EXPECT_TRUE(res) << path;
    return res ? platform::ParseJson(res->body).value_or(Value()) : Value();
  };
  auto login =
      client.Post("/auth-host/api/login", R"({"deviceId": "shipped"})", "application/json");
  ASSERT_TRUE(login);
  std::string token = platform::ParseJson(login->body).value_or(Value())["access_token"];

  Value games = json("/api-host/api/games?lang=EN&store=google", token)["games"];
  Value series = json("/api-host/api/series?lang=en&store=google", token)["series"];
  Value offers = json("/api-host/api/offers?lang=EN&store=google", token)["offers"];
  EXPECT_GE(games.size(), 25u);
  EXPECT_LE(games.size(), 35u);
  EXPECT_EQ(series.size(), 4u);
  EXPECT_EQ(offers.size(), 3u);
  EXPECT_GE(json("/api-host/api/chat_rooms", token)["settings"]["type"].size(), 2u);

  // Every game belongs to exactly one series, named as in its entry.
  std::map<int64_t, std::string> seriesOf;
  for (const Value& s : series) {
    for (const Value& id : s["games"]) {
      // emplace reports false when the key is already present, so a game listed twice within one
      // series fails here as well.
      EXPECT_TRUE(seriesOf.emplace(id.get<int64_t>(), s["name"].get<std::string>()).second)
          << "game " << id << " in two series";
    }
  }
  std::set<std::string> pictures;
  int large = 0;
  int small = 0;
  int banners = 0;
  for (const Value& g : games) {
    int64_t id = g["ID"];
    // For a game that no series lists, operator[] adds an empty name, which then does not match
    // the series named in the game's entry.
    EXPECT_EQ(seriesOf[id], g["series"]) << "game " << id;
    EXPECT_TRUE(g["date_of_release"].is_number_integer()) << "game " << id;
    if (g.contains("bannerSlotNumber")) ++banners;
    pictures.insert(g["icon"].get<std::string>());
    pictures.insert(g["bannerUrl"].get<std::string>());
    EXPECT_FALSE(g["screenshots"].empty()) << "game " << id;
    for (const Value& shot : g["screenshots"]) pictures.insert(shot.get<std::string>());

    Value manifest = json("/cdn/games/" + std::to_string(id) + "/manifest.json");
    EXPECT_EQ(manifest["ID"], id);
    EXPECT_GE(manifest["packets"].size(), 1u) << "game " << id;
    EXPECT_LE(manifest["packets"].size(), 4u) << "game " << id;
    for (const Value& p : manifest["packets"]) {
      // The limit is 32 MiB, or 33554432 bytes, and a packet of exactly that size counts as large.
      if (p["size"].get<uint64_t>() >= 32u * 1024 * 1024) {
        ++large;
      } else {
        ++small;
      }
    }
  }
  EXPECT_GE(large, 2);
  // Small packets must outnumber large ones by more than three to one: with 2 large packets at
  // least 7 small ones are needed.
  EXPECT_GT(small, 3 * large);
  EXPECT_GE(banners, 3);
  for (const Value& s : series) pictures.insert(s["iconUrl"].get<std::string>());

  std::string cdn = server.Config()["mobile_hub"]["cdn_host"];
  for (const std::string& url : pictures) {
    ASSERT_EQ(url.rfind(cdn, 0), 0u) << url;
    auto res = client.Get(url.substr(url.find("/cdn/")).c_str());
    ASSERT_TRUE(res) << url;
    EXPECT_EQ(res->status, 200) << url;
    // Compares the eight-byte PNG signature, so some other content sent with status 200 does not
    // pass as a picture.
    EXPECT_EQ(res->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << url;
    EXPECT_LT(res->body.size(), 16u * 1024) << url;
  }
}

// ---- a generated catalogue -----------------------------------------------------------

TEST(GeneratedCatalogueTest, ManyGamesFromTheFixtureAlikeEveryTime) {
  // Runs a fresh server for each call and returns its games list, so that separate runs can be
  // compared. A count of 0 gives the fixture's own games. A null result means that the server
  // refused to start or the login got no answer.
  auto games = [](int count, std::string* trace = nullptr) {
    devserver::DevServer server;
    devserver::Options options;
    options.games = count;
    options.passwordIterations = 1000;
    // Every server sees the same instant, so a value taken from the clock cannot make two
    // catalogues differ.
    options.clock = [] { return 1700000000.0; };
    options.trace = [trace](std::string_view line) {
      if (trace != nullptr) *trace += std::string(line) + "\n";
    };
    if (!server.Start(options)) return Value();
    httplib::Client client("127.0.0.1", server.Port());
    auto login =
        client.Post("/auth-host/api/login", R"({"deviceId": "generated"})", "application/json");
    // The ASSERT macros return void and cannot be used in a lambda that returns a value, hence the
    // expectation followed by an explicit return.
    EXPECT_TRUE(login);
    if (!login) return Value();
    const std::string token = platform::ParseJson(login->body).value_or(Value())["access_token"];
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    auto res = client.Get("/api-host/api/games?lang=EN&store=google", h);
    EXPECT_TRUE(res);
    // Without the server's own address, so that two servers' answers compare.
    std::string body = res ? res->body : std::string();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // After an erase the rest of the text moves up to `at`, so the search goes on from the same
    // position and not past it.
    for (size_t at = body.find(base); at != std::string::npos; at = body.find(base, at)) {
      body.erase(at, base.size());
    }
    Value list = platform::ParseJson(body).value_or(Value())["games"];
    // The last game's manifest is served like any other.
    if (list.is_array() && !list.empty()) {
      const std::string last = std::to_string(list.back()["ID"].get<int64_t>());
      auto manifest = client.Get(("/cdn/games/" + last + "/manifest.json").c_str());
      EXPECT_TRUE(manifest && manifest->status == 200) << "manifest of game " << last;
    }
    return list;
  };
  const Value fixture = games(0);
  const Value many = games(1000);
  // Also guards the remainder taken below, which would divide by zero on an empty fixture.
  ASSERT_GE(fixture.size(), 1u);
  ASSERT_EQ(many.size(), 1000u);
  EXPECT_TRUE(games(1000) == many) << "the same count gives the same catalogue";

  std::set<int64_t> ids;
  std::set<std::string> icons;
  for (size_t k = 0; k < many.size(); ++k) {
    const Value& game = many[k];
    // The generated games go through the fixture in rounds: with 30 fixture games, the game at
    // index 65 is modelled on index 5.
    const Value& model = fixture[k % fixture.size()];
    ids.insert(game["ID"].get<int64_t>());
    icons.insert(game["icon"].get<std::string>());
    EXPECT_EQ(game["icon"], model["icon"]) << "images are the fixture's";
    EXPECT_EQ(game["screenshots"], model["screenshots"]);
    if (k < fixture.size()) {
      EXPECT_EQ(game, model) << "the fixture's own games come first";
    }
  }
  EXPECT_EQ(ids.size(), 1000u) << "every game its own ID";
  // Each icon already equals its model's, so this count holds only if the fixture's games all have
  // different icons and every one of them is used.
  EXPECT_EQ(icons.size(), fixture.size());

  std::string trace;
  // One game fewer than the fixture holds must be refused, which shows as the null result. The
  // fixture needs at least two games for this, since a count of 0 asks for the fixture itself.
  EXPECT_TRUE(games(static_cast<int>(fixture.size()) - 1, &trace).is_null());
  EXPECT_NE(trace.find("at least the fixture's"), std::string::npos) << trace;
}

}  // namespace

// The development servers over real loopback HTTP: accounts and tokens, saves, catalogue,
// content with ranges and hashes, and the control path (faults, expiry, reset, request log).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devserver/devserver.h"
#include "platform/digest.h"
#include "platform/value.h"

namespace {

using devserver::DevServer;
using devserver::Fault;
using devserver::TokenKind;
using platform::Value;

namespace fs = std::filesystem;

// The servers' clock starts here and moves only when a test sets now_, so lifetimes and dates can
// be checked to the second without waiting.
constexpr double kStart = 1'700'000'000;

using platform::Sha256Hex;

// Creates the folders on the way. The stream is a temporary, so the file is flushed and closed by
// the end of the statement.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A folder that goes when the test program ends.
struct TempDir {
  // The error_code overload is used so that a folder already gone, or one that cannot be removed,
  // throws nothing from the destructor.
  fs::path path;
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// A small catalogue: three games (one packet spans several stream chunks, one is empty),
// two series, one offer and two chat rooms, one of them with history.
std::string SmallFixture() {
  // The static is built on the first call and shared by all tests in the program, so no test may
  // change these files. The process id in the name keeps test programs that run side by side
  // apart.
  static const TempDir dir{[] {
    fs::path d =
        fs::temp_directory_path() / ("devserver_test_fixture_" + std::to_string(::getpid()));
    // The games differ on purpose. Release dates are relative in one and absolute in another;
    // icons are a relative path, empty, and a full address; packet sizes run from 0 to 200000
    // bytes. Tests further down count on these ids, sizes and their order.
    WriteFile(d / "games.json", R"({"games": [
      {"ID": 1, "name": "Alpha", "series": "First", "number_in_series": 1,
       "release_days_ago": 3, "icon": "images/g1.png", "bannerUrl": "images/b1.png",
       "screenshots": ["images/s1.png"], "categories": ["recommended"], "bannerSlotNumber": 1,
       "packets": [{"ID": "a.pak", "size": 1000}, {"ID": "b.pak", "size": 200000}]},
      {"ID": 2, "name": "Beta", "series": "First", "number_in_series": 2,
       "date_of_release": 1600000000, "icon": "", "categories": [],
       "packets": [{"ID": "main.pak", "size": 0}]},
      {"ID": 3, "name": "Gamma", "series": "Second", "number_in_series": 1,
       "icon": "https://elsewhere.example/icon.png",
       "packets": [{"ID": "main.pak", "size": 10}]}]})");
    WriteFile(d / "series.json", R"({"series": [
      {"ID": 1, "name": "First", "description": "one", "games": [1, 2], "iconUrl": "images/g1.png"},
      {"ID": 2, "name": "Second", "description": "two", "games": [3], "iconUrl": ""}]})");
    WriteFile(d / "offers.json",
              R"({"offers": [{"ID": 1, "name": "Sale", "gameIds": ["1", "3"],
                  "member": {"percent": 25}}]})");
    // Two rooms are named here, but the list for en_news is empty, which must count as having no
    // history.
    WriteFile(d / "chat.json", R"({"settings": {"type": ["general", "news"]},
      "history": {"en_general": [{"sName": "Ann", "msg": "hi"}], "en_news": []}})");
    // The escape \x89 ends at the P, because P is not a hexadecimal digit; a text that went on
    // with a letter from A to F would be read as part of the number.
    WriteFile(d / "images/g1.png", "\x89PNG icon one");
    WriteFile(d / "images/b1.png", "\x89PNG banner one");
    WriteFile(d / "images/s1.png", "\x89PNG shot one");
    return d;
  }()};
  return dir.path.string();
}

// When answered is false the other fields keep their defaults, so a status of 0 means that no
// complete answer came.
struct Reply {
  bool answered = false;  // false: the connection ended without a whole answer
  int status = 0;
  std::string text;
  Value data;  // the body as JSON, null when it is not JSON
  httplib::Headers headers;

  // The header map of httplib ignores case in names. A missing header gives an empty string, which
  // the range test uses to expect no value without a special case.
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Tokens {
  std::string access;
  std::string refresh;
  int64_t userId = 0;
};

// GoogleTest makes a new fixture object for each test, so every test gets its own server with
// fresh state and the clock back at kStart. Only the fixture folder is shared.
class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.fixtureDir = SmallFixture();
    options_.passwordIterations = 1000;
    // The lifetimes are in the clock's seconds: 600 for access tokens and 3600 for refresh tokens.
    // The test of lapsing tokens steps just short of them and just past them.
    options_.accessLifetime = 600;
    options_.refreshLifetime = 3600;
    options_.minClientVersion = "1.2.0.0";
    // Called from the server's own threads while the test may be moving the time, which is why
    // now_ is atomic.
    options_.clock = [this] { return now_.load(); };
    options_.trace = [this](std::string_view line) {
      // Lines come from several server threads at once, and TraceLines takes the same lock to copy
      // them out.
      std::lock_guard<std::mutex> lock(traceMutex_);
      trace_.emplace_back(line);
    };
    ASSERT_TRUE(server_.Start(options_));
  }

  // Each request gets a client of its own, so calls from parallel threads share no connection. The
  // port is asked for every time, so requests still arrive after the server was stopped and
  // started again. The timeout of 20 seconds keeps a stuck answer from hanging the run.
  std::unique_ptr<httplib::Client> Client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", server_.Port());
    c->set_read_timeout(20, 0);
    return c;
  }

  // Any method; a JSON body when `body` is not null (an empty record still makes a body).
  Reply Call(const std::string& method, const std::string& path, const Value& body = nullptr,
             const std::string& bearer = {}, httplib::Headers extra = {}) const {
    auto client = Client();
    httplib::Headers headers = std::move(extra);
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    // Everything other than "GET" goes out as a POST. A null body is sent as no bytes at all,
    // while an empty object is sent as "{}"; the tests of malformed requests depend on that
    // difference.
    httplib::Result res =
        method == "GET"
            ? client->Get(path.c_str(), headers)
            : client->Post(path.c_str(), headers, body.is_null() ? std::string() : body.dump(),
                           "application/json");
    Reply r;
    // No result means that the connection broke or the body was cut short, so the reply goes back
    // with answered still false.
    if (!res) return r;
    r.answered = true;
    r.status = res->status;
    r.text = res->body;
    r.headers = res->headers;
    // A body that is not JSON leaves data null, and the raw text stays available for a test to
    // compare.
    if (auto v = platform::ParseJson(res->body)) r.data = *v;
    return r;
  }
  Reply Get(const std::string& path, const std::string& bearer = {}) const {
    return Call("GET", path, nullptr, bearer);
  }
  Reply Post(const std::string& path, const Value& body, const std::string& bearer = {}) const {
    return Call("POST", path, body, bearer);
  }

  // Also used on replies that may have failed; the user id is then 0, which no test accepts as a
  // real user.
  static Tokens TokensOf(const Reply& r) {
    Tokens t;
    t.access = platform::GetString(r.data, "access_token");
    t.refresh = platform::GetString(r.data, "refresh_token");
    t.userId = platform::GetInt(r.data, "userId", 0);
    return t;
  }

  // Signs in by device id alone. The same device gives the same user again, but with new tokens.
  // Each call is also one entry in the request log, which matters to the tests that count entries.
  Tokens Guest(const std::string& device) const {
    Reply r = Post("/auth-host/api/login", {{"deviceId", device}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.data.value("status", false), true) << r.text;
    return TokensOf(r);
  }

  Tokens Register(const std::string& email, const std::string& password) const {
    Reply r = Post("/auth-host/api/registration",
                   {{"email", email}, {"password", password}, {"deviceId", "dev"}});
    EXPECT_EQ(r.data.value("status", false), true) << r.text;
    return TokensOf(r);
  }

  std::vector<std::string> TraceLines() {
    std::lock_guard<std::mutex> lock(traceMutex_);
    return trace_;
  }

  // Setting this moves the servers' time at once; no token lapses by itself while a test runs.
  std::atomic<double> now_{kStart};
  std::mutex traceMutex_;
  std::vector<std::string> trace_;
  devserver::Options options_;
  DevServer server_;  // last: it stops, and traces, before the members above go
};

// Lower-case digits only, 64 of them, which is 32 bytes written out.
bool IsHexToken(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// ---- tokens --------------------------------------------------------------------------

TEST_F(DevServerTest, GuestLoginGivesTokensBoundToTheDevice) {
  Tokens a = Guest("device-a");
  EXPECT_TRUE(IsHexToken(a.access));
  EXPECT_TRUE(IsHexToken(a.refresh));
  EXPECT_NE(a.access, a.refresh);
  EXPECT_GT(a.userId, 0);

  Tokens again = Guest("device-a");
  EXPECT_EQ(again.userId, a.userId);
  EXPECT_NE(again.access, a.access);
  EXPECT_NE(Guest("device-b").userId, a.userId);

  Reply time = Post("/api-host/api/getTime", Value::object(), a.access);
  EXPECT_EQ(time.status, 200);
  // An exact comparison works because the clock stands still at kStart.
  EXPECT_EQ(time.data["time"], static_cast<int64_t>(kStart));

  // A request that lacks a needed field is answered with 400. Wrong credentials, by contrast, are
  // answered with 200 and a false status, as the sign-in tests show.
  Reply missing = Post("/auth-host/api/login", Value::object());
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.data["status"], false);
}

TEST_F(DevServerTest, EveryAuthorisedEndpointRefusesRequestsWithoutALiveAccessToken) {
  Tokens t = Guest("device");
  // All of these are called with GET, although other tests use POST for some of them. The last
  // path only issues a guid and deletes nothing, so the token is still alive afterwards.
  const std::vector<std::string> paths = {
      "/api-host/api/getTime",
      "/api-host/api/client/min_version?store=google",
      "/api-host/api/saves/get?key=zurireza/user",
      "/api-host/api/games?lang=EN&store=google",
      "/api-host/api/series?lang=en&store=google",
      "/api-host/api/offers?lang=EN&store=google",
      "/api-host/api/getGameLikes",
      "/api-host/api/likeTheGame/1",
      "/api-host/api/unlikeTheGame/1",
      "/api-host/api/chat_rooms",
      "/auth-host/api/user",
      "/auth-host/api/get/delete",
  };
  struct Case {
    const char* name;
    std::string bearer;
    int status;
  };
  // The 64 letters have the right form but were never issued. A refresh token is refused like an
  // unknown one, so the two kinds cannot stand in for each other. All 12 paths are tried with each
  // of the four cases.
  const std::vector<Case> cases = {
      {"no token", "", 401},
      {"unknown token", std::string(64, 'a'), 401},
      {"refresh token as access token", t.refresh, 401},
      {"live access token", t.access, 200},
  };
  for (const Case& c : cases) {
    for (const std::string& path : paths) {
      Reply r = Get(path, c.bearer);
      EXPECT_EQ(r.status, c.status) << c.name << ": " << path;
      EXPECT_EQ(r.data["status"], c.status == 200) << c.name << ": " << path << " " << r.text;
    }
  }
}

TEST_F(DevServerTest, AccessTokensLapseWithTheirLifetimeAndRefreshRotatesThePair) {
  Tokens t = Guest("device");
  // One second before the end of the 600 the token works, and one second after it the same token
  // is refused.
  now_ = kStart + 599;
  EXPECT_EQ(Get("/api-host/api/getGameLikes", t.access).status, 200);
  now_ = kStart + 601;
  EXPECT_EQ(Get("/api-host/api/getGameLikes", t.access).status, 401);

  // The access token has lapsed at this point but the refresh token has not. It brings a whole new
  // pair for the same user and is used up by that, as the first refused case below shows.
  Reply refreshed = Post("/auth-host/api/refreshAccessToken", nullptr, t.refresh);
  ASSERT_EQ(refreshed.status, 200) << refreshed.text;
  Tokens fresh = TokensOf(refreshed);
  EXPECT_EQ(fresh.userId, t.userId);
  EXPECT_NE(fresh.access, t.access);
  EXPECT_NE(fresh.refresh, t.refresh);
  EXPECT_EQ(Get("/api-host/api/getGameLikes", fresh.access).status, 200);

  struct Case {
    const char* name;
    std::string bearer;
  };
  const std::vector<Case> refused = {
      {"the refresh token already used", t.refresh},
      {"an access token", fresh.access},
      {"an unknown token", std::string(64, 'f')},
      {"no token", ""},
  };
  for (const Case& c : refused) {
    Reply r = Post("/auth-host/api/refreshAccessToken", nullptr, c.bearer);
    EXPECT_EQ(r.status, 401) << c.name;
    EXPECT_EQ(r.data["status"], false) << c.name;
  }

  // The new refresh token was issued at 601, so its 3600 seconds count from there and not from the
  // first login.
  now_ = kStart + 601 + 3601;  // past the refresh lifetime
  EXPECT_EQ(Post("/auth-host/api/refreshAccessToken", nullptr, fresh.refresh).status, 401);
}

TEST_F(DevServerTest, ExpiringTokensOfOneUserLeavesTheOthersAlone) {
  Tokens a = Guest("device-a");
  Tokens b = Guest("device-b");
  // Naming a user limits the expiry to that user. The direct call further down names none and so
  // reaches the refresh tokens of everyone, b included.
  Reply r = Post("/control/expire", {{"tokens", "access"}, {"userId", a.userId}});
  ASSERT_EQ(r.data["status"], true) << r.text;
  EXPECT_EQ(Get("/api-host/api/getGameLikes", a.access).status, 401);
  EXPECT_EQ(Get("/api-host/api/getGameLikes", b.access).status, 200);
  // Only the access token went: the refresh token still brings a new one.
  EXPECT_EQ(Post("/auth-host/api/refreshAccessToken", nullptr, a.refresh).status, 200);

  server_.ExpireTokens(TokenKind::kRefresh);
  EXPECT_EQ(Post("/auth-host/api/refreshAccessToken", nullptr, b.refresh).status, 401);
  // Expiring refresh tokens leaves the access token given out with them usable until its own time
  // is up.
  EXPECT_EQ(Get("/api-host/api/getGameLikes", b.access).status, 200);
}

// ---- accounts ------------------------------------------------------------------------

TEST_F(DevServerTest, RegistrationThenSignInWithRightAndWrongCredentials) {
  Tokens user = Register("Player.One@Example.com", "correct-horse");
  EXPECT_TRUE(IsHexToken(user.access));
  // The address keeps the spelling it was registered with, even though sign-in and the check for
  // duplicates ignore case.
  Reply profile = Post("/auth-host/api/user", Value::object(), user.access);
  EXPECT_EQ(profile.data["user"]["usertype"], "user");
  EXPECT_EQ(profile.data["user"]["email"], "Player.One@Example.com");
  EXPECT_EQ(profile.data["user"]["userName"], "Player.One");

  struct Case {
    const char* login;
    const char* password;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"Player.One@Example.com", "correct-horse", true},
      {"player.one@example.com", "correct-horse", true},  // e-mails in any case
      {"Player.One", "correct-horse", true},              // the player name
      {"Player.One@Example.com", "correct-horsE", false},
      {"Player.One@Example.com", "", false},
      {"nobody@example.com", "correct-horse", false},
  };
  for (const Case& c : cases) {
    Reply r = Post("/auth-host/api/login",
                   {{"loginOrEmail", c.login}, {"password", c.password}, {"deviceId", "dev"}});
    // Right and wrong credentials both come back with HTTP 200. The difference lies in the status
    // field, and a refusal carries a message but no tokens.
    EXPECT_EQ(r.status, 200) << c.login << " / " << c.password;
    EXPECT_EQ(r.data["status"], c.ok) << c.login << " / " << c.password;
    if (c.ok) {
      EXPECT_EQ(r.data["userId"], user.userId);
      EXPECT_EQ(r.data["usertype"], "user");
    } else {
      EXPECT_FALSE(r.data.contains("access_token"));
      EXPECT_TRUE(r.data["message"].is_string());
    }
  }

  struct Refused {
    const char* email;
    const char* password;
  };
  // The first address is the registered one in other capitals, the second has no '@', and the
  // third comes with a password that is too short. The temporary vector lives as long as the loop
  // over it.
  for (const Refused& c : std::vector<Refused>{{"player.one@EXAMPLE.com", "another-pass"},
                                               {"not-an-email", "another-pass"},
                                               {"second@example.com", "short"}}) {
    Reply r = Post("/auth-host/api/registration", {{"email", c.email}, {"password", c.password}});
    EXPECT_EQ(r.data["status"], false) << c.email;
    EXPECT_FALSE(r.data.contains("access_token")) << c.email;
  }
}

TEST_F(DevServerTest, SocialSignInAcceptsOnlyTokensOfTheDevelopmentProvider) {
  // An identity has two parts: id is the token that the sign-in takes and differs each time it is
  // issued, while subject stays the same for one person. An unknown provider gets no identity.
  auto google = server_.IssueSocialIdentity("google", "social@example.com");
  ASSERT_TRUE(google.has_value());
  EXPECT_FALSE(server_.IssueSocialIdentity("myspace").has_value());
  Reply issued = Post("/control/social", {{"provider", "apple"}, {"email", ""}});
  ASSERT_EQ(issued.data["result"], "complete") << issued.text;
  std::string apple = issued.data["id"];

  Reply first = Post("/auth-host/api/login", {{"googleId", google->id}, {"deviceId", "d"}});
  ASSERT_EQ(first.data["status"], true) << first.text;
  EXPECT_EQ(first.data["usertype"], "user");
  // The same person signs in again as the same user, also with a newly issued token.
  auto googleAgain = server_.IssueSocialIdentity("google", "social@example.com");
  Reply second = Post("/auth-host/api/login", {{"googleId", googleAgain->id}});
  // Two different tokens of the same provider and address lead to one user, so the account hangs
  // on the subject and not on the token.
  EXPECT_EQ(second.data["userId"], first.data["userId"]);
  EXPECT_FALSE(google->subject.empty());
  EXPECT_EQ(googleAgain->subject, google->subject) << "the same person";
  EXPECT_NE(googleAgain->id, google->id);
  EXPECT_EQ(Post("/auth-host/api/login", {{"googleId", google->subject}}).data["status"], false)
      << "the provider's user id is no identity token";
  EXPECT_EQ(Post("/auth-host/api/login", {{"appleId", apple}}).data["status"], true);

  struct Case {
    const char* field;
    std::string token;
  };
  // A token counts only in the field of the provider it was issued for, so the Google token, which
  // worked above, fails under the other two names.
  const std::vector<Case> refused = {
      {"appleId", google->id},             // issued for another provider
      {"facebookId", google->id},          // likewise
      {"googleId", std::string(64, '0')},  // never issued
      {"googleId", ""},
  };
  for (const Case& c : refused) {
    Reply r = Post("/auth-host/api/login", {{c.field, c.token}, {"deviceId", "d"}});
    EXPECT_EQ(r.data["status"], false) << c.field << " " << c.token;
    EXPECT_FALSE(r.data.contains("access_token"));
  }
}

TEST_F(DevServerTest, ProfileSavesOneChangeAtATimeAndRefusesBadValues) {
  // This account exists only to hold the name "taken" and its address, which the changes below
  // then collide with.
  Register("taken@example.com", "password-1");
  Tokens t = Register("me@example.com", "password-1");
  struct Case {
    const char* name;
    Value change;
    bool ok;
  };
  // The cases run in order on one account and build on each other. A refused change must leave the
  // earlier ones as they were, which the profile after the loop confirms. The year 2000 had a 29
  // February and 2001 had none.
  const std::vector<Case> cases = {
      {"new name", {{"userName", "Green Thumb"}}, true},
      {"empty name", {{"userName", ""}}, false},
      {"name of another player", {{"userName", "taken"}}, false},
      {"new e-mail", {{"email", "me2@example.com"}}, true},
      {"invalid e-mail", {{"email", "me2@"}}, false},
      {"e-mail of another player", {{"email", "TAKEN@example.com"}}, false},
      {"leap day", {{"birth", "2000-02-29"}}, true},
      {"no such day", {{"birth", "2001-02-29"}}, false},
      {"not a date", {{"birth", "29.02.2000"}}, false},
      {"gender", {{"gender", "female"}}, true},
      {"unknown gender", {{"gender", "robot"}}, false},
      {"wrong old password",
       {{"old_password", "password-2"}, {"new_password", "password-3"}},
       false},
      {"short new password", {{"old_password", "password-1"}, {"new_password", "pw"}}, false},
      {"nothing", Value::object(), false},
  };
  for (const Case& c : cases) {
    Reply r = Post("/auth-host/api/user/save", c.change, t.access);
    EXPECT_EQ(r.data["status"], c.ok) << c.name << ": " << r.text;
    if (!c.ok) {
      EXPECT_TRUE(r.data["message"].is_string()) << c.name;
    }
  }
  Reply profile = Post("/auth-host/api/user", Value::object(), t.access);
  // Compares the whole record, so an additional field would fail the test as well as a wrong
  // value.
  EXPECT_EQ(profile.data["user"], Value({{"usertype", "user"},
                                         {"userName", "Green Thumb"},
                                         {"email", "me2@example.com"},
                                         {"gender", "female"},
                                         {"birth", "2000-02-29"}}));

  // The old password is still valid here only because both refused attempts above changed nothing.
  Reply changed = Post("/auth-host/api/user/save",
                       {{"old_password", "password-1"}, {"new_password", "password-3"}}, t.access);
  EXPECT_EQ(changed.data["status"], true) << changed.text;
  // Signs in with the address that was changed earlier in this test, so a success also shows that
  // the new address is in use.
  auto signIn = [&](const char* password) {
    return Post("/auth-host/api/login",
                {{"loginOrEmail", "me2@example.com"}, {"password", password}})
        .data["status"];
  };
  EXPECT_EQ(signIn("password-1"), false);
  EXPECT_EQ(signIn("password-3"), true);

  // A guest keeps a name, a birthday and a gender but has no e-mail or password to change.
  Tokens guest = Guest("device");
  EXPECT_EQ(Post("/auth-host/api/user/save", {{"gender", "other"}}, guest.access).data["status"],
            true);
  EXPECT_EQ(
      Post("/auth-host/api/user/save", {{"email", "g@example.com"}}, guest.access).data["status"],
      false);
}

TEST_F(DevServerTest, PasswordResetKnowsRegisteredAddressesOnly) {
  Tokens t = Register("reset@example.com", "password-1");
  struct Case {
    const char* email;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"reset@example.com", true},
                                         {"RESET@example.com", true},
                                         {"other@example.com", false},
                                         {"", false}}) {
    // Both outcomes carry a message, and the match ignores case just like sign-in does.
    Reply r = Post("/auth-host/api/reset/password", {{"email", c.email}}, t.access);
    EXPECT_EQ(r.data["status"], c.ok) << c.email;
    EXPECT_TRUE(r.data["message"].is_string()) << c.email;
  }
}

TEST_F(DevServerTest, AccountDeletionTakesOnlyTheGuidIssuedToThatUser) {
  Tokens a = Register("a@example.com", "password-1");
  Tokens b = Register("b@example.com", "password-1");
  // Deletion takes two steps: this request issues a guid, and a second request must hand that guid
  // back with a token of the same user.
  Reply guidA = Post("/auth-host/api/get/delete", Value::object(), a.access);
  Reply guidB = Post("/auth-host/api/get/delete", Value::object(), b.access);
  ASSERT_EQ(guidA.data["status"], true);
  ASSERT_TRUE(guidA.data["guid"].is_string());
  EXPECT_NE(guidA.data["guid"], guidB.data["guid"]);

  // The guid is a real one but belongs to b, so it must not work with the token of a. The request
  // from b after the deletion shows that b is still there.
  EXPECT_EQ(Post("/auth-host/api/delete", {{"guid", guidB.data["guid"]}}, a.access).data["status"],
            false);
  EXPECT_EQ(Post("/auth-host/api/delete", {{"guid", "nope"}}, a.access).data["status"], false);
  Reply done = Post("/auth-host/api/delete", {{"guid", guidA.data["guid"]}}, a.access);
  EXPECT_EQ(done.data["status"], true);

  // Both kinds of token die with the account, although by the clock neither has lapsed.
  EXPECT_EQ(Get("/auth-host/api/user", a.access).status, 401);
  EXPECT_EQ(Post("/auth-host/api/refreshAccessToken", nullptr, a.refresh).status, 401);
  EXPECT_EQ(Get("/auth-host/api/user", b.access).status, 200);
  // The address is free again.
  Register("a@example.com", "password-2");
}

// ---- saves, likes, catalogue ---------------------------------------------------------

TEST_F(DevServerTest, SavesArePerUserAndKey) {
  Tokens a = Guest("device-a");
  Tokens b = Guest("device-b");
  // A collection travels as a string that itself holds a JSON list, and the answer is compared
  // with that very string. A key that was never saved reads as "[]", not as an error.
  const std::string list = R"([{"name":"user_name","value":"Ann"}])";
  Reply put =
      Post("/api-host/api/saves/put", {{"collections", {{"zurireza/user", list}}}}, a.access);
  ASSERT_EQ(put.data["status"], true) << put.text;

  auto save = [&](const std::string& key, const Tokens& t) {
    Reply r = Get("/api-host/api/saves/get?key=" + key, t.access);
    EXPECT_EQ(r.data["status"], true) << r.text;
    EXPECT_EQ(r.data["save"]["collection_name"], key);
    return r.data["save"]["data"];
  };
  EXPECT_EQ(save("zurireza/user", a), list);
  EXPECT_EQ(save("zurireza/other", a), "[]");
  EXPECT_EQ(save("zurireza/user", b), "[]");

  // A put with anything but JSON lists stores nothing.
  for (const Value& bad : std::vector<Value>{
           {{"collections", {{"zurireza/user", "[]"}, {"zurireza/broken", "{not json"}}}},
           {{"collections", {{"zurireza/user", R"({"name": 1})"}}}},
           {{"collections", "[]"}},
           Value::object()}) {
    Reply r = Post("/api-host/api/saves/put", bad, a.access);
    EXPECT_EQ(r.data["status"], false) << bad.dump();
  }
  EXPECT_EQ(save("zurireza/user", a), list);
}

TEST_F(DevServerTest, GamesAnswerCarriesAbsoluteImageUrlsThatTheContentHostServes) {
  Tokens t = Guest("device");
  Reply r = Get("/api-host/api/games?lang=EN&store=google", t.access);
  ASSERT_EQ(r.data["status"], true) << r.text;
  const Value& games = r.data["games"];
  ASSERT_EQ(games.size(), 3u);
  // Ends in "cdn/", so a relative path from the fixture can be appended directly.
  std::string cdn = server_.Config()["mobile_hub"]["cdn_host"];

  const Value& alpha = games[0];
  EXPECT_EQ(alpha["ID"], 1);
  EXPECT_EQ(alpha["series"], "First");
  EXPECT_EQ(alpha["categories"], Value::array({"recommended"}));
  // The fixture says released 3 days ago, and the server counts that back from its clock:
  // 1700000000 - 3 * 86400 = 1699740800.
  EXPECT_EQ(alpha["date_of_release"], static_cast<int64_t>(kStart) - 3 * 86400);
  // Packets belong to the manifest and the relative date has been turned into a real one, so
  // neither field may reach the client. An empty icon and a full address are passed on unchanged.
  EXPECT_FALSE(alpha.contains("packets"));
  EXPECT_FALSE(alpha.contains("release_days_ago"));
  EXPECT_EQ(games[1]["date_of_release"], 1600000000);
  EXPECT_EQ(games[1]["icon"], "");
  EXPECT_EQ(games[2]["icon"], "https://elsewhere.example/icon.png");

  std::vector<std::pair<std::string, std::string>> images = {
      {alpha["icon"].get<std::string>(), "\x89PNG icon one"},
      {alpha["bannerUrl"].get<std::string>(), "\x89PNG banner one"},
      {alpha["screenshots"][0].get<std::string>(), "\x89PNG shot one"}};
  for (const auto& [url, bytes] : images) {
    // A search that starts and ends at position 0 tests for a prefix. The client is already bound
    // to host and port, so just the part from "/cdn/" on is requested, and without a token, since
    // the content host asks for none.
    ASSERT_EQ(url.rfind(cdn, 0), 0u) << url;
    Reply img = Get(url.substr(url.find("/cdn/")));
    EXPECT_EQ(img.status, 200) << url;
    EXPECT_EQ(img.Header("Content-Type"), "image/png") << url;
    EXPECT_EQ(img.text, bytes) << url;
  }

  Reply series = Get("/api-host/api/series?lang=en&store=google", t.access);
  ASSERT_EQ(series.data["series"].size(), 2u);
  EXPECT_EQ(series.data["series"][0]["iconUrl"], cdn + "images/g1.png");
  EXPECT_EQ(series.data["series"][0]["games"], Value::array({1, 2}));
  Reply offers = Get("/api-host/api/offers?lang=EN&store=google", t.access);
  EXPECT_EQ(offers.data["offers"][0]["gameIds"], Value::array({"1", "3"}));
  EXPECT_EQ(offers.data["offers"][0]["member"]["percent"], 25);
  Reply rooms = Get("/api-host/api/chat_rooms", t.access);
  EXPECT_EQ(rooms.data["settings"]["type"], Value::array({"general", "news"}));
  Reply version = Get("/api-host/api/client/min_version?store=apple", t.access);
  EXPECT_EQ(version.data["min_version"], "1.2.0.0");

  // The language, the store, or both are left out, and each such request is refused through the
  // status field.
  for (const char* path : {"/api-host/api/games?store=google", "/api-host/api/games?lang=EN",
                           "/api-host/api/client/min_version"}) {
    EXPECT_EQ(Get(path, t.access).data["status"], false) << path;
  }
  // Each host answers its own requests only.
  EXPECT_EQ(Get("/auth-host/api/games?lang=EN&store=google", t.access).status, 404);
  EXPECT_EQ(Get("/api-host/api/user", t.access).status, 404);
  // The host prefixes themselves answer the reachability probe.
  EXPECT_EQ(Get("/api-host/").status, 200);
}

TEST_F(DevServerTest, LikesArePerUserAndNameKnownGamesOnly) {
  Tokens a = Guest("device-a");
  Tokens b = Guest("device-b");
  // Game 1 is liked twice, 3 is liked and then unliked, and 2 is unliked before it was ever liked.
  // All of these succeed, and games 1 and 2 remain, each listed once.
  for (const char* path : {"likeTheGame/1", "likeTheGame/3", "likeTheGame/1", "unlikeTheGame/3",
                           "unlikeTheGame/2", "likeTheGame/2"}) {
    EXPECT_EQ(Get(std::string("/api-host/api/") + path, a.access).data["status"], true) << path;
  }
  EXPECT_EQ(Get("/api-host/api/getGameLikes", a.access).data["games"], Value::array({1, 2}));
  EXPECT_EQ(Get("/api-host/api/getGameLikes", b.access).data["games"], Value::array());
  // An unknown id, a word, nothing at all and a negative number are each refused.
  for (const char* path : {"likeTheGame/99", "likeTheGame/x", "likeTheGame/", "unlikeTheGame/-1"}) {
    Reply r = Get(std::string("/api-host/api/") + path, a.access);
    EXPECT_EQ(r.data["status"], false) << path;
  }
}

TEST_F(DevServerTest, ChannelCreateTellsWhichRoomsHaveHistory) {
  struct Case {
    Value body;
    int status;
    bool history;
  };
  // A room with an empty list and a room nobody has heard of are answered alike, without history.
  // Only a request that names no channel is an error. No token is needed here.
  const std::vector<Case> cases = {
      {{{"ChannelName", "en_general"}}, 200, true},
      {{{"ChannelName", "en_news"}}, 200, false},
      {{{"ChannelName", "en_unknown"}}, 200, false},
      {Value::object(), 400, false},
  };
  for (const Case& c : cases) {
    Reply r = Post("/history/channelCreate", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    if (c.status != 200) continue;
    ASSERT_TRUE(r.data["ChannelState"].is_object()) << r.text;
    EXPECT_EQ(r.data["ChannelState"].contains("BinaryHistory"), c.history) << c.body.dump();
  }
}

// ---- content -------------------------------------------------------------------------

TEST_F(DevServerTest, ManifestHashesAreTheSha256OfTheDownloadedPackets) {
  // Game 2 brings in a packet of size 0, so the empty body has to have the right length and hash
  // too.
  for (int id : {1, 2, 3}) {
    Reply manifest = Get("/cdn/games/" + std::to_string(id) + "/manifest.json");
    ASSERT_EQ(manifest.status, 200);
    EXPECT_EQ(manifest.data["ID"], id);
    for (const Value& p : manifest.data["packets"]) {
      std::string name = p["ID"];
      Reply packet = Get("/cdn/games/" + std::to_string(id) + "/" + name);
      ASSERT_EQ(packet.status, 200) << name;
      // The manifest, the header and the bytes received must all give the same size, since a
      // client may plan its download by any of them.
      EXPECT_EQ(packet.Header("Content-Length"), std::to_string(p["size"].get<int64_t>()));
      EXPECT_EQ(packet.text.size(), p["size"].get<size_t>()) << name;
      EXPECT_EQ(Sha256Hex(packet.text), p["hash"]) << id << "/" << name;
    }
  }
  // Packets differ from one another, and the same packet is the same every time.
  Reply a = Get("/cdn/games/1/a.pak");
  Reply b = Get("/cdn/games/1/b.pak");
  // The packets have different lengths, so comparing them whole would prove nothing. Only the
  // first 1000 bytes of b.pak, the length of a.pak, are compared.
  EXPECT_NE(a.text, b.text.substr(0, a.text.size()));
  EXPECT_EQ(Get("/cdn/games/1/a.pak").text, a.text);
}

TEST_F(DevServerTest, RangeRequestsAnswer206WithTheRightBytes) {
  const std::string whole = Get("/cdn/games/1/b.pak").text;  // 200000 bytes
  ASSERT_EQ(whole.size(), 200000u);
  struct Case {
    const char* range;
    int status;
    size_t from;
    size_t to;  // inclusive
    const char* contentRange;
  };
  // Both ends of a range count, so 10-19 is ten bytes. "-5" asks for the last five, from 200000 -
  // 5 = 199995. The last byte is number 199999, so a range from 200000 on has nothing to give and
  // is answered with 416 and the total size.
  const std::vector<Case> cases = {
      {"bytes=0-", 206, 0, 199999, "bytes 0-199999/200000"},
      {"bytes=65530-", 206, 65530, 199999, "bytes 65530-199999/200000"},
      {"bytes=199999-", 206, 199999, 199999, "bytes 199999-199999/200000"},
      {"bytes=10-19", 206, 10, 19, "bytes 10-19/200000"},
      {"bytes=-5", 206, 199995, 199999, "bytes 199995-199999/200000"},
      {"bytes=200000-", 416, 0, 0, "bytes */200000"},
  };
  for (const Case& c : cases) {
    Reply r = Call("GET", "/cdn/games/1/b.pak", nullptr, "", {{"Range", c.range}});
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.Header("Content-Range"), c.contentRange) << c.range;
    if (c.status != 206) continue;
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.to - c.from + 1)) << c.range;
    // The plain comparison inside EXPECT_TRUE keeps a failure from printing up to 200000 bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(r.text == whole.substr(c.from, c.to - c.from + 1)) << c.range;
  }
}

TEST_F(DevServerTest, ContentRefusesUnknownAndUnsafeNames) {
  // Covers unknown games and packets, names that would lead out of their folder with a plain or an
  // encoded slash, a folder instead of a file, and a fixture file that exists but is not for
  // download.
  for (const char* path :
       {"/cdn/games/9/manifest.json", "/cdn/games/1/c.pak", "/cdn/games/x/a.pak",
        "/cdn/games/1/..%2Fmanifest.json", "/cdn/images/../games.json", "/cdn/images/",
        "/cdn/images/nope.png", "/cdn/games.json", "/history/other", "/elsewhere/"}) {
    Reply r = Get(path);
    EXPECT_EQ(r.status, 404) << path;
  }
}

TEST_F(DevServerTest, CatalogueChangesShowInManifestsAndTheGamesAnswer) {
  Tokens t = Guest("device");
  Reply before = Get("/cdn/games/1/manifest.json");
  std::string oldBytes = Get("/cdn/games/1/a.pak").text;

  // A new revision changes the bytes of that one packet and with them its hash, while its
  // neighbour stays as it was. Unknown packets and games are reported with false.
  EXPECT_TRUE(server_.SetPacketRevision(1, "a.pak", 2));
  EXPECT_FALSE(server_.SetPacketRevision(1, "zzz.pak", 2));
  EXPECT_FALSE(server_.SetGameHidden(42, true));
  Reply after = Get("/cdn/games/1/manifest.json");
  EXPECT_NE(after.data["packets"][0]["hash"], before.data["packets"][0]["hash"]);
  EXPECT_EQ(after.data["packets"][1]["hash"], before.data["packets"][1]["hash"]);
  std::string newBytes = Get("/cdn/games/1/a.pak").text;
  EXPECT_NE(newBytes, oldBytes);
  // Manifest and download must change together, or a client that checks hashes would reject the
  // new packet.
  EXPECT_EQ(Sha256Hex(newBytes), after.data["packets"][0]["hash"]);

  ASSERT_EQ(Post("/control/game", {{"gameId", 2}, {"hidden", true}}).data["status"], true);
  Reply games = Get("/api-host/api/games?lang=EN&store=google", t.access);
  ASSERT_EQ(games.data["games"].size(), 2u);
  // With game 2 hidden, game 3 moves up to index 1. The content host hides the game as well.
  EXPECT_EQ(games.data["games"][1]["ID"], 3);
  EXPECT_EQ(Get("/cdn/games/2/manifest.json").status, 404);

  // The reset also ends the guest's session, so just the content host, which needs no token, is
  // asked afterwards.
  server_.Reset();
  EXPECT_EQ(Get("/cdn/games/1/manifest.json").data, before.data);
  EXPECT_EQ(Get("/cdn/games/2/manifest.json").status, 200);
}

// ---- control: faults -----------------------------------------------------------------

TEST_F(DevServerTest, FaultsHitTheirNextAnswersThenTheRouteAnswersNormally) {
  Tokens t = Guest("device");
  const std::string games = "/api-host/api/games?lang=EN&store=google";
  struct Case {
    const char* name;
    Value fault;
    bool answered;
    int status;
    const char* text;  // expected body; null: not checked
  };
  // A fault with a body but no status answers with 200, and one with a status but no body makes an
  // error record of its own. In the last three cases the client must see a broken connection, even
  // when the body was supplied by the fault.
  const std::vector<Case> cases = {
      {"status", {{"status", 500}}, true, 500, nullptr},
      {"bare number", {{"body", "42"}}, true, 200, "42"},
      {"invalid JSON", {{"body", "{\"games\": [1,"}}, true, 200, "{\"games\": [1,"},
      {"empty body", {{"status", 503}, {"body", ""}}, true, 503, ""},
      {"no answer", {{"action", "no_answer"}}, false, 0, nullptr},
      {"dropped body", {{"action", "drop_body"}}, false, 0, nullptr},
      {"dropped injected body",
       {{"action", "drop_body"}, {"body", "0123456789"}},
       false,
       0,
       nullptr},
  };
  for (const Case& c : cases) {
    Value fault = c.fault;
    fault["route"] = "api/games";
    // Two answers are spoiled and the third must be whole again. That also leaves nothing behind
    // that could disturb the next case.
    fault["count"] = 2;
    ASSERT_EQ(Post("/control/fault", fault).data["status"], true) << c.name;
    for (int i = 0; i < 2; ++i) {
      Reply r = Get(games, t.access);
      EXPECT_EQ(r.answered, c.answered) << c.name << " #" << i;
      if (!c.answered) continue;
      EXPECT_EQ(r.status, c.status) << c.name;
      if (c.text != nullptr) {
        EXPECT_EQ(r.text, c.text) << c.name;
      } else if (c.status >= 400) {
        EXPECT_EQ(r.data["status"], false) << c.name;
      }
    }
    // Goes through only if the fault was used up exactly; a third spoiled answer would fail here.
    Reply normal = Get(games, t.access);
    EXPECT_EQ(normal.status, 200) << c.name;
    EXPECT_EQ(normal.data["games"].size(), 3u) << c.name;
  }
}

TEST_F(DevServerTest, DroppedPacketBodySendsTheFullLengthThenHalfTheBytes) {
  // The count is left at its default, which is a single answer: the download at the end of the
  // test is complete again.
  Fault f;
  f.route = "games/1/b.pak";
  f.action = Fault::Action::kDropBody;
  server_.AddFault(f);
  size_t received = 0;
  std::string length;
  auto client = Client();
  // The body is taken piece by piece because a failed request returns no response to measure. The
  // header arrives first and promises 200000 bytes, then the connection ends after half of them.
  auto res = client->Get(
      "/cdn/games/1/b.pak",
      [&](const httplib::Response& r) {
        length = r.get_header_value("Content-Length");
        return true;
      },
      [&](const char*, size_t n) {
        received += n;
        return true;
      });
  EXPECT_FALSE(res);
  EXPECT_EQ(length, "200000");
  EXPECT_EQ(received, 100000u);
  EXPECT_EQ(Get("/cdn/games/1/b.pak").text.size(), 200000u);
}

TEST_F(DevServerTest, AlwaysFaultsStayUntilClearedAndControlRequestsAreNeverFaulted) {
  Fault f;
  f.route = "getGameLikes";
  // A count of 0 means no limit, so the fault lasts until it is cleared.
  f.count = 0;
  f.status = 418;
  server_.AddFault(f);
  // This one names the last part of /control/log and would hit it if control requests could be
  // faulted. The 200 further down shows that they cannot, so a test can always clear its faults.
  Post("/control/fault", {{"route", "log"}, {"count", 0}, {"status", 418}});
  Tokens t = Guest("device");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get("/api-host/api/getGameLikes", t.access).status, 418);
  EXPECT_EQ(Get("/control/log").status, 200);
  server_.ClearFaults();
  EXPECT_EQ(Get("/api-host/api/getGameLikes", t.access).status, 200);
}

TEST_F(DevServerTest, FaultRoutesMatchPathEndsAtSegmentBoundaries) {
  Tokens t = Guest("device");
  struct Case {
    const char* route;
    const char* method;
    const char* path;
    bool hit;
  };
  // A route has to match whole segments at the end of the path, with the query left out. So "ames"
  // does not hit "games", and "api/delete" does not hit "get/delete", though "delete" alone does.
  const std::vector<Case> cases = {
      {"games", "GET", "/api-host/api/games?lang=EN&store=google", true},
      {"api/games", "GET", "/api-host/api/games?lang=EN&store=google", true},
      {"ames", "GET", "/api-host/api/games?lang=EN&store=google", false},
      {"delete", "POST", "/auth-host/api/get/delete", true},
      {"api/delete", "POST", "/auth-host/api/get/delete", false},
      {"login", "POST", "/auth-host/api/login", true},
      {"manifest.json", "GET", "/cdn/games/1/manifest.json", true},
      {"/cdn/games/1/a.pak", "GET", "/cdn/games/1/a.pak", true},
      {"a.pak", "GET", "/cdn/games/1/b.pak", false},
      {"channelCreate", "POST", "/history/channelCreate", true},
  };
  for (const Case& c : cases) {
    // The faults have no limit, so each must go before the next case starts or it could answer in
    // its place.
    server_.ClearFaults();
    Fault f;
    f.route = c.route;
    f.count = 0;
    f.status = 418;
    server_.AddFault(f);
    // The device id is there for the login route, which would refuse the request without it; the
    // GET requests send no body.
    Reply r = Call(c.method, c.path, Value{{"deviceId", "device"}}, t.access);
    EXPECT_EQ(r.status == 418, c.hit) << c.route << " on " << c.path;
  }
}

TEST_F(DevServerTest, DelayedAnswerOutlastsAShortClientTimeoutThenRouteIsNormal) {
  Tokens t = Guest("device");
  // Held far longer than the client waits; stopping the server releases it.
  ASSERT_EQ(Post("/control/fault", {{"route", "getTime"}, {"delay", 600}}).data["status"], true);
  auto impatient = Client();
  // The second argument is in microseconds, so this client gives up after 0.3 seconds while the
  // answer is held for 600.
  impatient->set_read_timeout(0, 300000);
  httplib::Headers auth = {{"Authorization", "Bearer " + t.access}};
  EXPECT_FALSE(impatient->Post("/api-host/api/getTime", auth, "{}", "application/json"));
  // The held request has already used up the fault, and the server answers this one while the
  // first is still waiting.
  EXPECT_EQ(Post("/api-host/api/getTime", Value::object(), t.access).status, 200);

  // A short delay with a status: the answer still comes, with the status.
  Post("/control/fault", {{"route", "getTime"}, {"delay", 0.01}, {"status", 502}});
  EXPECT_EQ(Post("/api-host/api/getTime", Value::object(), t.access).status, 502);
}

TEST_F(DevServerTest, ControlRefusesMalformedRequests) {
  // Each record breaks one rule: no route, an empty one, a negative count, a count given as text,
  // an unknown action, a status outside the HTTP range and a negative delay.
  const std::vector<Value> faults = {
      Value::object(),
      {{"route", ""}},
      {{"route", "games"}, {"count", -1}},
      {{"route", "games"}, {"count", "2"}},
      {{"route", "games"}, {"action", "explode"}},
      {{"route", "games"}, {"status", 42}},
      {{"route", "games"}, {"delay", -1}},
  };
  for (const Value& f : faults) {
    Reply r = Post("/control/fault", f);
    EXPECT_EQ(r.status, 400) << f.dump();
    EXPECT_EQ(r.data["status"], false) << f.dump();
  }
  EXPECT_EQ(Post("/control/expire", {{"tokens", "some"}}).status, 400);
  EXPECT_EQ(Post("/control/packet", {{"gameId", 1}, {"packetId", "zz"}, {"revision", 1}}).status,
            400);
  EXPECT_EQ(Post("/control/nothing", Value::object()).status, 404);
  // The null body sends no bytes at all, which is refused just like a record with bad fields.
  EXPECT_EQ(Call("POST", "/control/fault", nullptr, "", {}).status, 400);
  // Nothing of that stuck: the games answer is whole.
  Tokens t = Guest("device");
  EXPECT_EQ(Get("/api-host/api/games?lang=EN&store=google", t.access).data["games"].size(), 3u);

  auto client = Client();
  // Uses the client directly, because Call can only send JSON that is complete.
  auto res = client->Post("/auth-host/api/login", "{\"deviceId\": ", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
}

// ---- control: reset and log ----------------------------------------------------------

TEST_F(DevServerTest, ResetBringsTheStateBackToTheFixture) {
  Tokens user = Register("keep@example.com", "password-1");
  Get("/api-host/api/likeTheGame/1", user.access);
  // The second value is the count, and 0 makes the fault last, so the later 200 from chat_rooms
  // can only be due to the reset.
  server_.AddFault(Fault{"chat_rooms", 0, Fault::Action::kAnswer, 500, std::nullopt, 0});

  ASSERT_EQ(Post("/control/reset", Value::object()).data["status"], true);
  EXPECT_EQ(Get("/api-host/api/getGameLikes", user.access).status, 401);
  EXPECT_EQ(Post("/auth-host/api/login",
                 {{"loginOrEmail", "keep@example.com"}, {"password", "password-1"}})
                .data["status"],
            false);
  Tokens fresh = Guest("device");
  EXPECT_EQ(Get("/api-host/api/getGameLikes", fresh.access).data["games"], Value::array());
  EXPECT_EQ(Get("/api-host/api/chat_rooms", fresh.access).status, 200);
  // The log starts again from the reset.
  Value log = Get("/control/log").data["log"];
  // The five entries are the refused likes request, the failed sign-in, the guest login, the
  // second likes request and the chat rooms. Control requests are not logged, so neither the reset
  // nor reading the log adds one.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0]["path"], "/api-host/api/getGameLikes");
  EXPECT_EQ(log[0]["status"], 401);
}

// Sends every kind of secret through the servers at least once and then searches the log and the
// trace for each of them. The requests are also counted and addressed by index below, so adding or
// moving one shifts those numbers.
TEST_F(DevServerTest, RequestLogAndTraceNeverHoldSecrets) {
  const std::string password = "Pa55word-Secret";
  const std::string newPassword = "N3w-Pa55word-Secret";
  Tokens guest = Guest("device-secret-id");
  Tokens user = Register("secret.person@example.com", password);
  Reply signIn = Post("/auth-host/api/login",
                      {{"loginOrEmail", "secret.person@example.com"}, {"password", password}});
  Tokens signedIn = TokensOf(signIn);
  Post("/auth-host/api/user/save", {{"old_password", password}, {"new_password", newPassword}},
       signedIn.access);
  Reply refreshed = Post("/auth-host/api/refreshAccessToken", nullptr, signedIn.refresh);
  auto social = server_.IssueSocialIdentity("fb", "secret.person@example.com");
  Post("/auth-host/api/login", {{"facebookId", social->id}});
  Reply guid = Post("/auth-host/api/get/delete", Value::object(), guest.access);
  Post("/auth-host/api/delete", {{"guid", guid.data["guid"]}}, guest.access);
  // The token is put into the query as well as the header, so that the masking of query values is
  // tested too.
  Get("/api-host/api/saves/get?key=zurireza/user&token=" + user.access, user.access);
  Post("/auth-host/api/reset/password", {{"email", "secret.person@example.com"}}, user.access);

  // "secret.person" catches both the address and the player name made from it.
  std::vector<std::string> secrets = {password,
                                      newPassword,
                                      "device-secret-id",
                                      "secret.person",
                                      guest.access,
                                      guest.refresh,
                                      user.access,
                                      user.refresh,
                                      signedIn.access,
                                      signedIn.refresh,
                                      TokensOf(refreshed).access,
                                      social->id,
                                      guid.data["guid"].get<std::string>()};
  Reply log = Get("/control/log");
  ASSERT_EQ(log.data["status"], true);
  std::string trace;
  for (const std::string& line : TraceLines()) trace += line + "\n";
  for (const std::string& secret : secrets) {
    // An empty string is found in any text, so a secret that was never issued would look like a
    // leak. Stopping here points to the real cause, a request above that failed.
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(log.text.find(secret), std::string::npos) << "log holds " << secret;
    EXPECT_EQ(trace.find(secret), std::string::npos) << "trace holds " << secret;
  }

  // What the log does keep: method, path, status, whether a bearer came, field names.
  const Value& entries = log.data["log"];
  // Ten requests, from the guest login to the password reset. The social identity was issued by a
  // direct call and the log's own requests are left out, so neither counts.
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[1], Value({{"method", "POST"},
                               {"path", "/auth-host/api/registration"},
                               {"status", 200},
                               {"bearer", false},
                               {"fields", Value::array({"email", "password", "deviceId"})}}));
  // The path and key are kept and just the value of the token is masked, so the log still tells
  // which request it was.
  EXPECT_EQ(entries[8]["path"], "/api-host/api/saves/get?key=zurireza/user&token=***");
  EXPECT_EQ(entries[8]["bearer"], true);
  EXPECT_EQ(server_.RequestLog().size(), 10u);
  EXPECT_NE(trace.find("POST /auth-host/api/registration 200"), std::string::npos);
}

// ---- lifecycle and threads -----------------------------------------------------------

TEST_F(DevServerTest, StartsOnceStopsAndStartsAgainOnAFreshPort) {
  // Starting a running server is refused and leaves it as it is: the addresses checked next still
  // belong to the first start.
  EXPECT_FALSE(server_.Start(options_));
  Value config = server_.Config();
  // The four hosts are four path prefixes on one port, which is how a single server can play all
  // of them.
  std::string base = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/";
  EXPECT_EQ(config, Value({{"mobile_hub",
                            {{"api_host", base + "api-host/"},
                             {"auth_host", base + "auth-host/"},
                             {"cdn_host", base + "cdn/"},
                             {"history_host", base + "history/"}}},
                           {"version", {{"currentVersion", "1.0.0.0"}}}}));

  // Another server cannot take a port that is in use.
  DevServer second;
  devserver::Options same = options_;
  // A fixed port, unlike the fixture's options, which leave the choice to the server.
  same.port = server_.Port();
  EXPECT_FALSE(second.Start(same));

  Tokens t = Guest("device");
  server_.Stop();
  EXPECT_FALSE(server_.IsRunning());
  ASSERT_TRUE(server_.Start(options_));
  // A restart starts from the fixture.
  EXPECT_EQ(Get("/api-host/api/getGameLikes", t.access).status, 401);
}

TEST_F(DevServerTest, ParallelPlayersKeepTheirOwnState) {
  constexpr int kPlayers = 8;
  std::vector<std::thread> threads;
  // Sized before any thread starts and never resized. Each thread writes to its own element, so no
  // lock is needed, and the results are checked on the main thread after the join.
  std::vector<std::string> failures(kPlayers);
  for (int i = 0; i < kPlayers; ++i) {
    // The index is captured by value because the loop changes it while earlier threads are still
    // running; everything else outlives the join.
    threads.emplace_back([&, i] {
      std::string me = "player" + std::to_string(i);
      Reply login = Post("/auth-host/api/registration",
                         {{"email", me + "@example.com"}, {"password", "password-" + me}});
      std::string token = platform::GetString(login.data, "access_token");
      for (int round = 0; round < 5; ++round) {
        std::string list = "[{\"name\":\"n\",\"value\":\"" + me + std::to_string(round) + "\"}]";
        Post("/api-host/api/saves/put", {{"collections", {{"k", list}}}}, token);
        // Over five rounds each player goes through all three games, whatever the starting point:
        // player 0 likes 1, 2, 3, 1, 2 and player 1 likes 2, 3, 1, 2, 3. That is why exactly three
        // likes are expected at the end.
        Get("/api-host/api/likeTheGame/" + std::to_string(1 + (i + round) % 3), token);
        Reply got = Get("/api-host/api/saves/get?key=k", token);
        // The text holds both player and round, so a save from another player or from an earlier
        // round is noticed.
        if (got.data["save"]["data"] != list) failures[i] = "save of " + me + ": " + got.text;
      }
      Reply likes = Get("/api-host/api/getGameLikes", token);
      if (likes.data["games"].size() != 3) failures[i] += " likes: " + likes.text;
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
}

}  // namespace

/*
 * Answers the game, save and like endpoints for a signed-in user. Api first rejects unknown names,
 * then takes the state mutex and resolves the user, and keeps the lock until it returns because it
 * works on that user's data in place. PutSaves runs under the same lock and must not take it
 * again.
 */
#include <algorithm>
#include <cmath>

#include "server.h"

namespace devserver {

namespace {

constexpr size_t kMaxSaveText = 1 << 20;

}  // namespace

Answer DevServer::Impl::Api(const Req& r, const std::string& name) {
  static const std::set<std::string> authed = {
      "getTime", "client/min_version", "saves/get", "saves/put", "games", "series",
      "offers",  "getGameLikes",       "chat_rooms"};
  bool rating = StartsWith(name, "likeTheGame/") || StartsWith(name, "unlikeTheGame/");
  // Names are checked before the sign-in, so an unknown endpoint gives 404 even without a token.
  // The two rating calls carry an id in their name and are matched by prefix instead.
  if (authed.count(name) == 0 && !rating) return Fail(404, "Unknown endpoint");

  std::unique_lock<std::mutex> lock(mutex);
  User* user = SignedIn(r);
  if (user == nullptr) return Fail(401, "Unauthorized");

  if (name == "getTime") return Ok(Value{{"time", static_cast<int64_t>(std::floor(Now()))}});
  if (name == "client/min_version") {
    if (Field(r, "store").empty()) return Fail(400, "store is required");
    return Ok(Value{{"min_version", options.minClientVersion}});
  }
  if (name == "saves/get") {
    std::string key = Field(r, "key");
    if (key.empty()) return Fail(400, "key is required");
    auto it = user->saves.find(key);
    // A collection that was never saved reads as an empty list, not as an error.
    std::string data = it == user->saves.end() ? std::string("[]") : it->second;
    return Ok(Value{{"save", Value{{"collection_name", key}, {"data", data}}}});
  }
  if (name == "saves/put") return PutSaves(r, *user);
  if (name == "games" || name == "series" || name == "offers") {
    if (Field(r, "lang").empty() || Field(r, "store").empty()) {
      return Fail(400, "lang and store are required");
    }
    std::string cdn = Base() + "cdn/";
    if (name == "games") {
      auto now = static_cast<int64_t>(std::floor(Now()));
      return Ok(Value{{"games", catalogue->GamesList(cdn, now, hidden)}});
    }
    if (name == "series") return Ok(Value{{"series", catalogue->SeriesList(cdn)}});
    return Ok(Value{{"offers", catalogue->OffersList()}});
  }
  if (name == "getGameLikes") {
    Value games = Value::array();
    for (int64_t id : user->likes) games.push_back(id);
    return Ok(Value{{"games", games}});
  }
  if (name == "chat_rooms") return Ok(Value{{"settings", catalogue->ChatSettings()}});
  // likeTheGame/<id>, unlikeTheGame/<id>
  bool like = StartsWith(name, "likeTheGame/");
  // For "likeTheGame/42" the text after the slash is "42"; an empty or non-numeric rest gives no
  // id and ends in 404.
  auto id = ParseId(name.substr(name.find('/') + 1));
  if (!id || catalogue->FindGame(*id) == nullptr) return Fail(404, "Unknown game");
  auto& likes = user->likes;
  auto at = std::find(likes.begin(), likes.end(), *id);
  // Repeating a like or an unlike changes nothing and still succeeds, so the list holds an id at
  // most once.
  if (like && at == likes.end()) likes.push_back(*id);
  if (!like && at != likes.end()) likes.erase(at);
  return Ok();
}

Answer DevServer::Impl::PutSaves(const Req& r, User& user) {
  const Value* collections = platform::ReadObject(r.fields, "collections");
  if (collections == nullptr || collections->empty()) {
    return Fail(200, "collections must map names to JSON lists");
  }
  // The new texts are gathered here first, so one bad collection rejects the request without
  // saving the others.
  std::map<std::string, std::string> texts;
  for (auto& [key, v] : collections->items()) {
    std::string text;
    if (v.is_string()) {
      text = v.get<std::string>();
      auto parsed = platform::ParseJson(text);
      // An empty text marks the value as refused; valid list text is stored exactly as it was
      // sent, while a real array is serialized.
      if (!parsed || !parsed->is_array()) text.clear();
    } else if (v.is_array()) {
      text = platform::DumpJson(v);
    }
    if (key.empty() || text.empty() || text.size() > kMaxSaveText) {
      return Fail(200, "collections must map names to JSON lists");
    }
    texts[key] = text;
  }
  // Only the named collections are replaced; the user's other saves stay.
  for (auto& [key, text] : texts) user.saves[key] = text;
  return Ok();
}

}  // namespace devserver

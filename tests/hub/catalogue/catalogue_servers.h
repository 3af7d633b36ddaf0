// The catalogue's servers as the catalogue tests (and the fuzz targets) script them: their
// addresses, and the standing answers that log the hub in, while every catalogue request
// (games, manifests, likes, series, offers, ratings) stays pending for the caller to answer.
#pragma once

#include <cstdint>
#include <string>

#include "headless/scripted_http.h"
#include "hub/live_platform.h"
#include "platform/value.h"

namespace cattest {

using platform::Value;

inline const std::string kApi = "http://127.0.0.1:9/api-host/";
inline const std::string kAuth = "http://127.0.0.1:9/auth-host/";
inline const std::string kCdn = "http://127.0.0.1:9/cdn/";
inline const std::string kGamesUrl = kApi + "api/games?lang=EN&store=google";
inline const std::string kLikesUrl = kApi + "api/getGameLikes";
inline const std::string kSeriesUrl = kApi + "api/series?lang=en&store=google";
inline const std::string kOffersUrl = kApi + "api/offers?lang=EN&store=google";
inline std::string ManifestUrl(int64_t id) {
  return kCdn + "games/" + std::to_string(id) + "/manifest.json";
}
inline const std::string kSaveGetUrl = kApi + "api/saves/get?key=zurireza/user";

// Points the platform at the servers above and answers every sign-in request for good; the
// server save answer is an empty save unless it is left to the caller (`answerSave` false).
template <class Platform>
void AnswerSignInAlways(Platform& p, bool answerSave = true) {
  using hubtest::Json;
  hubtest::PointAtServers(p.config,
                          hubtest::ServerHosts(kApi, kAuth, kCdn, "http://127.0.0.1:9/history/"));
  p.http.SetUnmatched(headless::ScriptedHttp::Unmatched::kStayPending);
  Value token{{"status", true}, {"access_token", "acc"}, {"refresh_token", "ref"}, {"userId", 7}};
  p.http.Always(kAuth + "api/login", Json(200, token));
  p.http.Always(kAuth + "api/refreshAccessToken", Json(200, token));
  if (answerSave) p.http.Always(kSaveGetUrl, Json(200, Value{{"status", true}, {"save", nullptr}}));
  p.http.Always(kApi + "api/saves/put", Json(200, Value{{"status", true}}));
  p.http.Always(kApi + "api/client/min_version?store=google",
                Json(200, Value{{"status", true}, {"min_version", "1.0.0.0"}}));
  p.http.Always(kApi + "api/getTime", Json(200, Value{{"status", true}, {"time", 1700000000}}));
}

}  // namespace cattest

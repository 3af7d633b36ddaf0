/*
 * Keeps users, their tokens, social identities and the links from identities to users in ordered
 * maps, and answers lookups by scanning or by key. A sign-in finds or creates a User and then
 * calls Issue, which stores an access and a refresh token that the two Check methods later turn
 * back into a user id. Lookups hand out pointers into the user map, which stay valid while other
 * users come and go but not past Remove or Clear.
 */
#include "accounts.h"

#include <limits>

#include "crypto.h"

namespace devserver {

namespace {
constexpr size_t kPruneAbove = 4096;
constexpr size_t kTokenBytes = 32;
}  // namespace

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only A to Z are shifted, whatever the locale, so the bytes of non-ASCII characters pass
    // through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Assigning a fresh object empties the maps and also restarts nextId_ at 1, so ids handed out
// before can appear again.
void Accounts::Clear() {
  *this = Accounts();
}

User* Accounts::Find(int64_t id) {
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : &it->second;
}

User* Accounts::FindGuest(std::string_view deviceId) {
  for (auto& [id, u] : users_) {
    if (u.usertype == "guest" && u.deviceId == deviceId) return &u;
  }
  return nullptr;
}

User* Accounts::FindByEmail(std::string_view email) {
  std::string want = Lower(email);
  // Without this stop an empty search has nothing to match anyway, since users without an e-mail
  // are skipped below.
  if (want.empty()) return nullptr;
  for (auto& [id, u] : users_) {
    if (!u.email.empty() && Lower(u.email) == want) return &u;
  }
  return nullptr;
}

User* Accounts::FindByName(std::string_view userName) {
  for (auto& [id, u] : users_) {
    if (u.usertype == "user" && !u.userName.empty() && u.userName == userName) return &u;
  }
  return nullptr;
}

User* Accounts::FindByLogin(std::string_view loginOrEmail) {
  // The e-mail is tried first, so a text that is one user's e-mail and another's player name finds
  // the owner of the e-mail.
  if (User* u = FindByEmail(loginOrEmail)) return u;
  return FindByName(loginOrEmail);
}

User& Accounts::Create(std::string usertype) {
  int64_t id = nextId_++;
  User& u = users_[id];
  u.id = id;
  u.usertype = std::move(usertype);
  return u;
}

void Accounts::Remove(int64_t id) {
  users_.erase(id);
  for (auto* tokens : {&access_, &refresh_}) {
    for (auto it = tokens->begin(); it != tokens->end();) {
      // erase returns the following iterator; stepping from an erased one would be undefined.
      it = it->second.userId == id ? tokens->erase(it) : std::next(it);
    }
  }
  for (auto it = links_.begin(); it != links_.end();) {
    it = it->second == id ? links_.erase(it) : std::next(it);
  }
}

void Accounts::Prune(std::map<std::string, Token, std::less<>>& tokens, double now) {
  // Expired tokens may linger in a small map, which is why the Check methods compare the expiry
  // themselves.
  if (tokens.size() < kPruneAbove) return;
  for (auto it = tokens.begin(); it != tokens.end();) {
    it = it->second.expires <= now ? tokens.erase(it) : std::next(it);
  }
}

TokenPair Accounts::Issue(int64_t userId, double now, double accessLifetime,
                          double refreshLifetime) {
  TokenPair pair{RandomHex(kTokenBytes), RandomHex(kTokenBytes)};
  // Both texts are tested before anything is stored, so a failure leaves no half-issued pair
  // behind.
  if (pair.access.empty() || pair.refresh.empty()) return {};
  Prune(access_, now);
  Prune(refresh_, now);
  access_[pair.access] = {userId, now + accessLifetime};
  refresh_[pair.refresh] = {userId, now + refreshLifetime};
  return pair;
}

std::optional<int64_t> Accounts::CheckAccess(std::string_view token, double now) const {
  auto it = access_.find(token);
  // The end instant already counts as expired: a token issued at 100 for 60 seconds works at 159
  // and fails at 160.
  if (token.empty() || it == access_.end() || it->second.expires <= now) return std::nullopt;
  return it->second.userId;
}

std::optional<int64_t> Accounts::CheckRefresh(std::string_view token, double now) const {
  auto it = refresh_.find(token);
  if (token.empty() || it == refresh_.end() || it->second.expires <= now) return std::nullopt;
  return it->second.userId;
}

void Accounts::RevokeRefresh(std::string_view token) {
  auto it = refresh_.find(token);
  if (it != refresh_.end()) refresh_.erase(it);
}

void Accounts::Expire(bool access, bool refresh, std::optional<int64_t> userId) {
  auto expire = [&](std::map<std::string, Token, std::less<>>& tokens) {
    for (auto& [text, t] : tokens) {
      // Minus infinity is at or below any clock value, so the token fails at once, while its entry
      // stays until Prune drops it.
      if (!userId || t.userId == *userId) t.expires = -std::numeric_limits<double>::infinity();
    }
  };
  if (access) expire(access_);
  if (refresh) expire(refresh_);
}

std::string Accounts::IssueIdentity(const std::string& provider, const std::string& email) {
  std::string token = RandomHex(kTokenBytes);
  if (token.empty()) return {};
  // The same provider and e-mail are the same person; without an e-mail, a new person.
  std::string subject = email.empty() ? "anonymous:" + RandomHex(8) : "email:" + Lower(email);
  identities_[token] = {provider, subject, email};
  return token;
}

const Accounts::Identity* Accounts::FindIdentity(std::string_view token) const {
  auto it = identities_.find(token);
  return it == identities_.end() ? nullptr : &it->second;
}

User* Accounts::FindLinked(const std::string& provider, const std::string& subject) {
  // The key must be built exactly as in Link; the newline keeps the two parts apart.
  auto it = links_.find(provider + "\n" + subject);
  return it == links_.end() ? nullptr : Find(it->second);
}

void Accounts::Link(int64_t userId, const std::string& provider, const std::string& subject) {
  links_[provider + "\n" + subject] = userId;
}

}  // namespace devserver

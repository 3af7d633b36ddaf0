// Users, tokens and social identities of the development servers, in memory. Not locked:
// the server holds its state mutex around every call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

struct User {
  int64_t id = 0;
  std::string usertype;  // "guest" (device login) or "user"
  std::string deviceId;  // the device of a guest
  std::string email;
  std::string userName;
  std::string password;  // HashPassword record; empty for guests and social-only users
  std::string gender;
  std::string birth;
  std::map<std::string, std::string> saves;  // key -> JSON text of a list of records
  std::vector<int64_t> likes;
  std::string deleteGuid;  // issued by "get/delete", bound to this user
};

struct TokenPair {
  std::string access;
  std::string refresh;
};

class Accounts {
 public:
  void Clear();

  User* Find(int64_t id);
  User* FindGuest(std::string_view deviceId);
  User* FindByEmail(std::string_view email);
  // A signed-in user (not a guest) with this player name.
  User* FindByName(std::string_view userName);
  // An e-mail (any case) or a player name.
  User* FindByLogin(std::string_view loginOrEmail);
  User& Create(std::string usertype);
  // Removes the user with every token and social link of it.
  void Remove(int64_t id);

  // Empty tokens when the random source fails.
  TokenPair Issue(int64_t userId, double now, double accessLifetime, double refreshLifetime);
  // The user of a live token; nothing for an unknown or expired one.
  std::optional<int64_t> CheckAccess(std::string_view token, double now) const;
  std::optional<int64_t> CheckRefresh(std::string_view token, double now) const;
  void RevokeRefresh(std::string_view token);
  // Expires access and/or refresh tokens of everyone, or of one user.
  void Expire(bool access, bool refresh, std::optional<int64_t> userId);

  // Development social provider: an identity token names (provider, subject).
  std::string IssueIdentity(const std::string& provider, const std::string& email);
  struct Identity {
    std::string provider;
    std::string subject;
    std::string email;
  };
  const Identity* FindIdentity(std::string_view token) const;
  User* FindLinked(const std::string& provider, const std::string& subject);
  void Link(int64_t userId, const std::string& provider, const std::string& subject);

 private:
  struct Token {
    int64_t userId = 0;
    double expires = 0;
  };
  static void Prune(std::map<std::string, Token, std::less<>>& tokens, double now);

  int64_t nextId_ = 1;
  std::map<int64_t, User> users_;
  std::map<std::string, Token, std::less<>> access_;
  std::map<std::string, Token, std::less<>> refresh_;
  std::map<std::string, Identity, std::less<>> identities_;
  std::map<std::string, int64_t> links_;  // provider + "\n" + subject -> user id
};

// Lower-cased ASCII copy.
std::string Lower(std::string_view s);

}  // namespace devserver

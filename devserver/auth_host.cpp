/*
 * Handles sign-in, registration, token renewal and changes to the user's own account. Auth sends
 * the three calls that need no access token to handlers that lock for themselves, and runs the
 * rest under its own lock after finding the user. Password hashing and checking happen with the
 * mutex released, so code after them looks users up again instead of trusting older pointers.
 * Successful sign-ins end in Issue and TokenAnswer.
 */
#include <algorithm>
#include <chrono>

#include "crypto.h"
#include "server.h"

namespace devserver {

namespace {

bool ValidEmail(const std::string& email) {
  if (email.size() < 3 || email.size() > 254) return false;
  size_t at = email.find('@');
  // Exactly one '@' is accepted, and not as the first character.
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  std::string domain = email.substr(at + 1);
  size_t dot = domain.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == domain.size()) return false;
  // The unsigned type matters: with a signed char, bytes above 0x7f would be negative and be
  // refused as control characters.
  for (unsigned char c : email) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

bool ValidBirth(const std::string& birth) {
  // The exact length and dash positions make the fixed substr calls below valid.
  if (birth.size() != 10 || birth[4] != '-' || birth[7] != '-') return false;
  auto y = ParseId(birth.substr(0, 4));
  auto m = ParseId(birth.substr(5, 2));
  auto d = ParseId(birth.substr(8, 2));
  if (!y || !m || !d || *y < 1900 || *y > 2100 || *m < 1 || *m > 12 || *d < 1) return false;
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*y)},
                                         std::chrono::month{static_cast<unsigned>(*m)},
                                         std::chrono::day{static_cast<unsigned>(*d)}};
  // The calendar check catches days that the ranges above let through: "2023-02-29" is refused and
  // "2024-02-29" is accepted.
  return date.ok();
}

// The password record is left out, and empty optional fields are omitted rather than sent as empty
// texts.
Value Profile(const User& u) {
  Value p = Value{{"usertype", u.usertype}, {"userName", u.userName}};
  if (!u.email.empty()) p["email"] = u.email;
  if (!u.gender.empty()) p["gender"] = u.gender;
  if (!u.birth.empty()) p["birth"] = u.birth;
  return p;
}

Answer TokenAnswer(const User& u, const TokenPair& tokens) {
  // Accounts::Issue returns an empty pair on failure, so testing one of the two tokens is enough.
  if (tokens.access.empty()) return Fail(500, "Cannot issue tokens");
  return Ok(Value{{"access_token", tokens.access},
                  {"refresh_token", tokens.refresh},
                  {"userId", u.id},
                  {"usertype", u.usertype}});
}

}  // namespace

Answer DevServer::Impl::Auth(const Req& r, const std::string& name) {
  // These three must be dispatched before the lock below, because they lock the same non-recursive
  // mutex themselves.
  if (name == "login") return Login(r);
  if (name == "registration") return Registration(r);
  if (name == "refreshAccessToken") return Refresh(r);
  static const std::set<std::string> authed = {"user", "user/save", "reset/password", "get/delete",
                                               "delete"};
  if (authed.count(name) == 0) return Fail(404, "Unknown endpoint");

  std::unique_lock<std::mutex> lock(mutex);
  User* user = SignedIn(r);
  if (user == nullptr) return Fail(401, "Unauthorized");

  if (name == "user") return Ok(Value{{"user", Profile(*user)}});
  if (name == "user/save") return SaveUser(r, *user, lock);
  if (name == "reset/password") return ResetPassword(r);
  if (name == "get/delete") {
    // Each request replaces the previous id, so only the latest one can confirm the deletion.
    user->deleteGuid = RandomHex(16);
    if (user->deleteGuid.empty()) return Fail(500, "Cannot issue a deletion id");
    return Ok(Value{{"guid", user->deleteGuid}});
  }
  // "delete": only the guid that "get/delete" gave this very user.
  std::string guid = Field(r, "guid");
  // The empty test is needed because a missing "guid" field reads as empty and would equal the id
  // of a user who never asked for one.
  if (user->deleteGuid.empty() || guid != user->deleteGuid) {
    return Fail(200, "Unknown deletion id");
  }
  accounts.Remove(user->id);
  return Ok(Value{{"message", "The account was deleted"}});
}

Answer DevServer::Impl::Login(const Req& r) {
  // One endpoint, three ways in: a social identity token, an e-mail (or player name) with
  // a password, or the device id alone for the guest account of that device.
  static const std::pair<const char*, const char*> social[] = {
      {"googleId", "google"}, {"appleId", "apple"}, {"facebookId", "fb"}};
  for (const auto& [key, provider] : social) {
    // The presence of the key decides, not its value: an empty "googleId" is refused as a social
    // sign-in and does not fall through to the guest login.
    if (r.fields.contains(key)) return SocialLogin(r, key, provider);
  }
  std::string login = Field(r, "loginOrEmail");
  if (login.empty()) login = Field(r, "email");
  // A password without a login also comes here and fails, so a mistyped sign-in does not quietly
  // produce a guest account.
  if (!login.empty() || r.fields.contains("password")) {
    std::string password = Field(r, "password");
    std::string record;
    int64_t id = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (User* u = accounts.FindByLogin(login)) {
        // The record and id are copied out because the pointer may not be used once the lock is
        // released.
        record = u->password;
        id = u->id;
      }
    }
    // An empty record covers both an unknown login and a user without a password, so such a user
    // cannot sign in this way.
    if (record.empty() || !VerifyPassword(password, record)) {
      return Fail(200, "Wrong login or password");
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The user may have been removed while the password was checked, so the id is looked up again.
    User* u = accounts.Find(id);
    if (u == nullptr) return Fail(200, "Wrong login or password");
    return TokenAnswer(*u, Issue(u->id));
  }
  std::string device = Field(r, "deviceId");
  if (device.empty()) return Fail(400, "deviceId is required");
  std::lock_guard<std::mutex> lock(mutex);
  User* u = accounts.FindGuest(device);
  // The first login from a device creates its guest; later ones find the same user by deviceId.
  if (u == nullptr) {
    u = &accounts.Create("guest");
    u->deviceId = device;
    u->userName = "Guest " + std::to_string(u->id);
  }
  return TokenAnswer(*u, Issue(u->id));
}

Answer DevServer::Impl::SocialLogin(const Req& r, const char* key, const std::string& provider) {
  std::string token = Field(r, key);
  std::lock_guard<std::mutex> lock(mutex);
  const Accounts::Identity* ident = accounts.FindIdentity(token);
  // The provider must match the field that carried the token, so an identity issued for "google"
  // is refused in "appleId".
  if (token.empty() || ident == nullptr || ident->provider != provider) {
    return Fail(200, "The social sign-in was refused");
  }
  Accounts::Identity who = *ident;
  // An existing link wins, then a user with the same e-mail, and only then is a new user created.
  // The link made at the end lets the next sign-in find the user even after the e-mail was
  // changed.
  User* u = accounts.FindLinked(who.provider, who.subject);
  if (u == nullptr && !who.email.empty()) u = accounts.FindByEmail(who.email);
  if (u != nullptr && u->usertype != "user") u = nullptr;
  if (u == nullptr) {
    u = &accounts.Create("user");
    u->email = who.email;
    u->userName = who.email.empty()
                      ? "Player " + std::to_string(u->id)
                      : who.email.substr(0, std::min<size_t>(who.email.find('@'), 30));
  }
  accounts.Link(u->id, who.provider, who.subject);
  return TokenAnswer(*u, Issue(u->id));
}

Answer DevServer::Impl::Registration(const Req& r) {
  std::string email = Field(r, "email");
  std::string password = Field(r, "password");
  if (!ValidEmail(email)) return Fail(200, "The e-mail is not valid");
  if (password.size() < 6) return Fail(200, "The password is too short");
  {
    std::lock_guard<std::mutex> lock(mutex);
    // This early test spares the costly hashing for an address already in use; the one after
    // hashing is the one that decides.
    if (accounts.FindByEmail(email) != nullptr) {
      return Fail(200, "This e-mail is already registered");
    }
  }
  std::string record = HashPassword(password, options.passwordIterations);
  if (record.empty()) return Fail(500, "Cannot store the password");
  std::lock_guard<std::mutex> lock(mutex);
  // Another request may have registered the address while the mutex was free. From here to the end
  // the lock is held, so the check and the creation cannot be separated.
  if (accounts.FindByEmail(email) != nullptr) {
    return Fail(200, "This e-mail is already registered");
  }
  User& u = accounts.Create("user");
  u.email = email;
  u.userName = email.substr(0, std::min<size_t>(email.find('@'), 30));
  u.password = record;
  return TokenAnswer(u, Issue(u.id));
}

Answer DevServer::Impl::Refresh(const Req& r) {
  std::lock_guard<std::mutex> lock(mutex);
  auto uid = accounts.CheckRefresh(r.bearer, Now());
  // A valid token whose user cannot be found is treated like an expired one.
  User* u = uid ? accounts.Find(*uid) : nullptr;
  if (u == nullptr) return Fail(401, "Refresh token is expired");
  // A refresh token works once: it is revoked here and the answer carries its successor.
  accounts.RevokeRefresh(r.bearer);
  return TokenAnswer(*u, Issue(u->id));
}

TokenPair DevServer::Impl::Issue(int64_t userId) {
  return accounts.Issue(userId, Now(), options.accessLifetime, options.refreshLifetime);
}

// Called with the state locked; unlocks around password hashing.
Answer DevServer::Impl::SaveUser(const Req& r, User& user, std::unique_lock<std::mutex>& lock) {
  const Value& f = r.fields;
  // The id is kept because the reference may dangle once the lock is released for hashing; the
  // user is not touched through it after that.
  int64_t id = user.id;
  bool any = false;
  // New values wait here until the checks have passed, so a refused field leaves the whole profile
  // unchanged.
  std::optional<std::string> name, email, birth, gender, newPassword;
  if (f.contains("userName")) {
    name = Field(r, "userName");
    if (name->empty() || name->size() > 30) {
      return Fail(200, "The player name must have 1 to 30 characters");
    }
    User* holder = accounts.FindByName(*name);
    // Sending one's own current name is allowed; only another holder blocks it.
    if (holder != nullptr && holder->id != id) {
      return Fail(200, "This player name is taken");
    }
    any = true;
  }
  if (f.contains("email")) {
    email = Field(r, "email");
    if (user.usertype != "user") return Fail(200, "Sign in to change the e-mail");
    if (!ValidEmail(*email)) return Fail(200, "The e-mail is not valid");
    User* holder = accounts.FindByEmail(*email);
    if (holder != nullptr && holder->id != id) {
      return Fail(200, "This e-mail is already registered");
    }
    any = true;
  }
  if (f.contains("birth")) {
    birth = Field(r, "birth");
    if (!ValidBirth(*birth)) return Fail(200, "The birthday is not a valid date");
    any = true;
  }
  if (f.contains("gender")) {
    gender = Field(r, "gender");
    if (*gender != "male" && *gender != "female" && *gender != "other") {
      return Fail(200, "The gender is not valid");
    }
    any = true;
  }
  if (f.contains("new_password")) {
    if (user.usertype != "user") return Fail(200, "Sign in to change the password");
    newPassword = Field(r, "new_password");
    if (newPassword->size() < 6) return Fail(200, "The new password is too short");
    any = true;
  }
  if (!any) return Fail(200, "Nothing to save");

  std::string record;
  if (newPassword) {
    // The record is copied while locked, since it is read below without the lock.
    std::string stored = user.password;
    std::string old = Field(r, "old_password");
    lock.unlock();
    // A user without a password, such as one created by a social sign-in, may set a first one
    // without giving an old one.
    bool allowed = stored.empty() || VerifyPassword(old, stored);
    if (allowed) record = HashPassword(*newPassword, options.passwordIterations);
    // The lock is taken again before any return, so the caller gets it back in the state it passed
    // it.
    lock.lock();
    if (!allowed) return Fail(200, "The old password is wrong");
    if (record.empty()) return Fail(500, "Cannot store the password");
  }
  // The account may have been deleted during the hashing, so it must be found anew before writing.
  User* u = accounts.Find(id);
  if (u == nullptr) return Fail(401, "Unauthorized");
  if (name) u->userName = *name;
  if (email) u->email = *email;
  if (birth) u->birth = *birth;
  if (gender) u->gender = *gender;
  if (newPassword) u->password = record;
  return Ok(Value{{"user", Profile(*u)}});
}

Answer DevServer::Impl::ResetPassword(const Req& r) {
  std::string email = Field(r, "email");
  if (!ValidEmail(email)) return Fail(200, "The e-mail is not valid");
  // Auth already holds the lock here, so the lookup needs none of its own.
  if (accounts.FindByEmail(email) == nullptr) return Fail(200, "No account uses this e-mail");
  return Ok(Value{{"message", "A link to reset the password was sent"}});
}

}  // namespace devserver

// A hub on the headless platform whose server client holds a guest token and is online, with
// every further request pending until the test answers it (net_fixture.h). Helpers reach the
// account model and answer its requests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/models/m_account.h"
#include "hub/net/net_fixture.h"

namespace accounttest {

using nettest::Json;
using platform::Value;

inline const std::string kUserUrl = nettest::kAuth + "api/user";
inline const std::string kUserSaveUrl = nettest::kAuth + "api/user/save";
inline const std::string kResetUrl = nettest::kAuth + "api/reset/password";
inline const std::string kRegistrationUrl = nettest::kAuth + "api/registration";

inline Value Profile(Value user) {
  return Value{{"status", true}, {"user", std::move(user)}};
}

class AccountTest : public nettest::NetTest {
 protected:
  using nettest::NetTest::NetTest;

  // Started and online as a guest; the profile fetch of going online answered with `guest`.
  void StartOnline(const Value& guest = Value{{"usertype", "guest"}, {"userName", "Guest01"}}) {
    StartLoggedIn();
    if (p.http.CountUrl(kUserUrl) > 0) Answer(kUserUrl, 200, Profile(guest));
  }

  hub::m_account& Account() { return *Root().Account(); }

  // The names of the account's messages (and the server client's user-id command) sent since
  // `from`, in order.
  std::vector<std::string> AccountMessagesFrom(size_t from) const {
    std::vector<std::string> names;
    const auto& all = bus.All();
    for (size_t i = from; i < all.size(); ++i) {
      const std::string& n = all[i].name;
      if (n == hub::m_account::Event_User_LoggedIn || n == hub::m_account::Event_User_DataUpdated ||
          n == hub::m_account::Event_User_PasswordReset ||
          n == platform::kCommandApplicationChangeUserId) {
        names.push_back(n);
      }
    }
    return names;
  }
  size_t Mark() const { return bus.All().size(); }
  size_t Pending(const std::string& url) const {
    size_t n = 0;
    for (const auto* r : p.http.Pending()) n += r->request.url == url ? 1 : 0;
    return n;
  }
};

}  // namespace accounttest

/*
 * Links the phone side of the application to the message bus. Two command messages from the bus
 * are passed on to HostCommand, which a platform class implements, while phone events go the other
 * way as bus messages. The static helpers hold the checks and the sign-in payload that platform
 * classes share.
 */
#include "platform/phone_bridge.h"

#include "platform/bus.h"

namespace platform {

PhoneBridge::PhoneBridge(Bus& bus) : bus_(bus) {
  for (const char* name : {kCommandApplicationRestart, kCommandApplicationChangeUserId}) {
    bus_.Subscribe(name, this,
                   [this](const std::string& n, const Payload& p) { HostCommand(n, p.value); });
  }
}

PhoneBridge::~PhoneBridge() {
  // The subscribed callbacks capture this, so they must not outlive the object.
  bus_.UnsubscribeAll(this);
}

void PhoneBridge::EmitApplicationResumed() {
  bus_.Send(kEventApplicationResumed);
}
void PhoneBridge::EmitApplicationUnpaused() {
  bus_.Send(kEventApplicationUnpaused);
}
void PhoneBridge::EmitAndroidBackPressed() {
  bus_.Send(kEventAndroidBackPressed);
}

bool PhoneBridge::IsSocialProvider(const std::string& provider) {
  return provider == "apple" || provider == "google" || provider == "fb";
}

bool PhoneBridge::IsLegalPage(const std::string& page) {
  return page == "terms" || page == "privacy";
}

bool PhoneBridge::IsOpenableUrl(const std::string& url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://") && !startsWith("mailto:")) return false;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

Value PhoneBridge::SignCallBackPayload(const std::optional<SocialIdentity>& identity) {
  Value v = Value::object();
  if (!identity) {
    v["result"] = "error";
    return v;
  }
  v["result"] = "complete";
  v["id"] = identity->id;
  // The email is left out when unknown, so a receiver has to treat that key as optional.
  if (!identity->email.empty()) v["email"] = identity->email;
  v["token"] = identity->token;
  return v;
}

}  // namespace platform

#include "hub/models/m_account.h"

#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_account>("account", 120)};

std::optional<std::string> m_account::SocialIdField(std::string_view provider) {
  if (provider == kProviderApple) return std::string("appleId");
  if (provider == kProviderGoogle) return std::string("googleId");
  if (provider == kProviderFacebook) return std::string("facebookId");
  return std::nullopt;
}

m_account::Value m_account::SocialSignInParams(std::string_view provider, const Value& payload) {
  (void)provider;
  (void)payload;
  return nullptr;
}

void m_account::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(
      m_net::Event_Net_Online,
      [this](const std::string&, const platform::Payload& payload) { OnOnline(payload); });
  Trace("Initialized");
}

void m_account::OnOnline(const platform::Payload& payload) {
  (void)payload;
}
void m_account::TrySignIn(Value& params) {
  (void)params;
}
void m_account::TrySignIn(Value&& params) {
  TrySignIn(params);
}
void m_account::TrySignUp(Value& params) {
  (void)params;
}
void m_account::TrySignUp(Value&& params) {
  TrySignUp(params);
}
m_account::Value* m_account::GetAccountData() {
  return userData_ ? &*userData_ : nullptr;
}
bool m_account::UpdateUserData(const Value& params) {
  (void)params;
  return false;
}
void m_account::TryResetPasswrod(const Value& params) {
  (void)params;
}
bool m_account::IsUserLessSixteenAge() {
  return false;
}
void m_account::SetUserSixteenLocal(const Value& date) {
  (void)date;
}
void m_account::RemoveFromSaveBirthDate() {}
void m_account::SavePreviousRoom(const std::optional<std::string>& room) {
  (void)room;
}
void m_account::CloseAccountPage() {}
void m_account::ChangeScene(const std::string& scene, const Value& params) {
  (void)scene;
  (void)params;
}
std::string m_account::GetUserRole() const {
  return kGuest;
}
int64_t m_account::GetCurrentPlayedGame() const {
  return 0;
}
m_account::Value m_account::GetDateTableFromString(std::string_view birth) {
  (void)birth;
  return nullptr;
}
std::string m_account::FormatBirth(const Value& date) {
  (void)date;
  return {};
}

}  // namespace hub

/*
 * Carries a player from login to a held profile and keeps a reduced copy of that profile in the
 * local store. A login goes out through m_net; on success the previous player's local data is
 * reset, the login answer is parked in pendingLogin_ and the profile is requested. The profile
 * answer fills userData_, goes out on the bus, and only then is the parked login announced.
 * tokenGeneration_ ties each profile request to the sign-in it was made under. The under-16 test
 * reads userData_, loading it from the store when nothing is held yet.
 */
#include "hub/models/m_account.h"

#include <cstdio>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/store.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_account>("account", 120)};

namespace {

using Value = platform::Value;

// A missing status or one that is not a boolean counts as not true, so only an explicit true
// passes.
bool StatusTrue(const Value& data) {
  return platform::ReadBool(data, "status") == true;
}

// What a subscriber reads of an answer: its record, or {status: false} for one without; a
// record without a boolean status is a refusal.
Value AnswerData(const Value& data) {
  if (!data.is_object()) return Value{{"status", false}};
  Value out = data;
  // The type is tested, not the truthiness: a status of 1 or "ok" is overwritten with false.
  if (!out.contains("status") || !out["status"].is_boolean()) out["status"] = false;
  return out;
}

// The fields of a profile held in memory; a stored record may hold more (never a token).
constexpr const char* kProfileFields[] = {"usertype", "name",       "email",      "gender",
                                          "birth",    "attributes", "lessSixteen"};

}  // namespace

// The match is exact, so "Google" or "facebook" gives nothing; the Facebook provider id is "fb".
std::optional<std::string> m_account::SocialIdField(std::string_view provider) {
  if (provider == kProviderApple) return std::string("appleId");
  if (provider == kProviderGoogle) return std::string("googleId");
  if (provider == kProviderFacebook) return std::string("facebookId");
  return std::nullopt;
}

// For example, "google" with {result: "complete", token: "abc"} gives {googleId: "abc"}. An empty
// token is refused like a missing one, while an empty e-mail is merely left out.
m_account::Value m_account::SocialSignInParams(std::string_view provider, const Value& payload) {
  std::optional<std::string> field = SocialIdField(provider);
  if (!field || platform::ReadString(payload, "result") != std::string("complete")) return nullptr;
  std::optional<std::string> token = platform::ReadString(payload, "token");
  if (!token || token->empty()) return nullptr;
  Value params{{*field, *token}};
  std::optional<std::string> email = platform::ReadString(payload, "email");
  if (email && !email->empty()) params["email"] = *email;
  return params;
}

void m_account::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(
      m_net::Event_Net_Online,
      [this](const std::string&, const platform::Payload& payload) { OnOnline(payload); });
  Trace("Initialized");
}

// The under-16 test does more than decide: with no profile held it also loads the device copy into
// userData_, so GetAccountData can have a record before the servers answer. A player under 16 with
// no sign-in pending sends no request here and stays on that copy.
void m_account::OnOnline(const platform::Payload& payload) {
  if (platform::ReadBool(payload.value, "online") != true) return;
  // A sign-in whose profile answer was lost still waits for the new player's profile.
  if (IsUserLessSixteenAge() && !pendingLogin_) return;
  RequestProfile();
}

// ---- Sign-in and sign-up -----------------------------------------------------------------

void m_account::TrySignIn(Value& params) {
  SendLogin(params, kLoginEndpoint);
}
// Inside the body params has a name and is therefore an lvalue, so the call picks the overload
// above instead of recursing. The endpoint field is then written into the caller's temporary.
void m_account::TrySignIn(Value&& params) {
  TrySignIn(params);
}
void m_account::TrySignUp(Value& params) {
  SendLogin(params, kRegistrationEndpoint);
}
void m_account::TrySignUp(Value&& params) {
  TrySignUp(params);
}

// Shared by both forms, which differ only in the endpoint. The caller's record is changed in
// place, so the object test must come before the write. The traces name the kind of attempt and no
// field of params, which holds passwords and tokens.
void m_account::SendLogin(Value& params, const char* endpoint) {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return;
  if (!params.is_object()) {
    Trace("[ERROR] sign-in without a record of fields");
    return;
  }
  params["endpoint"] = endpoint;
  Trace(std::string(endpoint) == kLoginEndpoint ? "Sign in" : "Sign up");
  net->RequestUserLogin(params, scope_.Guard([this](const std::string&, const Value& response) {
    LoginHandler(response);
  }));
}

// A refusal is announced at once. A success is not: Event_User_LoggedIn waits in pendingLogin_
// until OnProfileAnswer has handled the profile, so listeners find the new player's profile in
// place when one came.
void m_account::LoginHandler(const Value& response) {
  const Value data = AnswerData(response.is_object() ? response.value("data", Value()) : Value());
  if (!StatusTrue(data)) {
    Trace("Sign-in refused");
    env_.platform.bus.Send(Event_User_LoggedIn, data);
    return;
  }
  Trace("Signed in");
  ResetSaveToDefaults();
  // Raised before RequestProfile so that the new request carries the new number. If an older
  // request is still in flight, RequestProfile sends nothing, and the old answer then fails the
  // generation test and triggers the new request.
  ++tokenGeneration_;
  pendingLogin_ = data;
  RequestProfile();
}

void m_account::ResetSaveToDefaults() {
  platform::DocumentStore& store = env_.platform.store;
  {
    // The batch covers the store changes of this inner block only; the save files below are
    // deleted through the host after it has closed.
    platform::DocumentStore::Batch batch(store);
    const Value name{{"name", kUserNameRecord}, {"value", "unknown"}};
    if (store.Find(kUserCollection, "name", kUserNameRecord).is_null()) {
      store.Insert(kUserCollection, name);
    } else {
      store.Update(kUserCollection, "name", kUserNameRecord, Value{{"value", "unknown"}});
    }
    store.Delete(kUserCollection, "name", kJoinRoomRecord);
    // The device copy of the profile was the earlier player's: kept, it would hold the new
    // player to that birth (and name) until the servers' profile came, after every restart.
    const Value account = ReadAccount();
    if (const Value* stored = platform::ReadObject(account, "data")) {
      Value data = *stored;
      for (const char* field : {"birth", "lessSixteen", "name", "gender", "attributes"}) {
        data.erase(field);
      }
      // Nothing is written when none of the listed fields was stored. Other fields of the record,
      // such as usertype, are kept.
      if (data != *stored) WriteAccountData(data);
    }
  }
  // Only the id field is asked for. Records whose id is missing, no integer, zero or negative are
  // skipped, so the host is never asked to delete saves for such an id.
  for (const Value& game : store.FindAll(kGamesCollection, {"id"})) {
    std::optional<int64_t> id = platform::ReadInt(game, "id");
    if (id && *id > 0) env_.platform.host.DeleteSaves(*id);
  }
}

// ---- Profile -----------------------------------------------------------------------------

void m_account::RequestProfile() {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return;
  // The answer of the one in flight comes; one made with an earlier player's token is asked
  // again when it arrives.
  if (net->IsRequestInFlight(kUserUri)) return;
  // The number is captured by value when the request is sent; comparing it with the member on
  // arrival shows whether a sign-in happened in between.
  const uint64_t generation = tokenGeneration_;
  net->AuthRequest(kUserUri, Value::object(), scope_.Guard([this, generation](const Value& result) {
    OnProfileAnswer(result, generation);
  }));
}

// Three cases: an answer from before the latest sign-in is discarded and asked again, an answer
// with no login waiting is just a profile refresh, and otherwise it completes the login. In the
// last case the login is announced even if the profile was refused, since the sign-in itself
// succeeded.
void m_account::OnProfileAnswer(const Value& result, uint64_t generation) {
  if (generation != tokenGeneration_) {
    Trace("[WARNING] profile asked before the sign-in, asking again");
    RequestProfile();
    return;
  }
  if (!pendingLogin_) {
    Handle_User_Data(result, kUserUri);
    return;
  }
  const Value login = std::move(*pendingLogin_);
  // Cleared before anything is broadcast, so a later profile answer is treated as a plain refresh
  // and the login is not announced twice.
  pendingLogin_.reset();
  Value answer = result;
  if (answer.is_object() && answer.contains("data") && StatusTrue(answer["data"]) &&
      platform::ReadObject(answer["data"], "user")) {
    // A profile that completes a login gets the role "user", whatever usertype the answer carried;
    // it is set before Handle_User_Data copies the field.
    answer["data"]["user"]["usertype"] = kUser;
  }
  Handle_User_Data(answer, kUserUri);
  env_.platform.bus.Send(Event_User_LoggedIn, login);
}

// Serves both the fetch and the save, told apart by request. The held profile is rebuilt from
// scratch on success, so fields absent from the answer disappear; without a usable profile the old
// one stays. Listeners get the event either way and must check status.
void m_account::Handle_User_Data(const Value& result, const char* request) {
  Value data = AnswerData(result.is_object() ? result.value("data", Value()) : Value());
  const Value* user = platform::ReadObject(data, "user");
  if (StatusTrue(data) && user) {
    Value profile = Value::object();
    if (auto usertype = platform::ReadString(*user, "usertype")) profile["usertype"] = *usertype;
    if (auto name = platform::ReadString(*user, "userName")) profile["name"] = *name;
    if (auto email = platform::ReadString(*user, "email")) profile["email"] = *email;
    profile["gender"] = platform::ReadString(*user, "gender").value_or(kDefaultGender);
    std::optional<std::string> birth = platform::ReadString(*user, "birth");
    // An absent birth and an unreadable one are treated alike: "2001-02-30" is replaced by
    // kBirthPlaceholder and tmp_date becomes true, which tells it from a real birth.
    const bool placeholder = !birth || GetDateTableFromString(*birth).is_null();
    if (birth && placeholder) Trace("[WARNING] profile birth is no date");
    profile["birth"] = placeholder ? std::string(kBirthPlaceholder) : *birth;
    profile["attributes"] = Value{{"tmp_date", placeholder}};
    userData_ = std::move(profile);
    // userData_ must be assigned before this test, which reads the birth from it. The placeholder
    // is kept out of the device copy.
    if (IsUserLessSixteenAge() && !placeholder) {
      SetUserSixteenLocal(GetDateTableFromString(*birth));
    }
  } else {
    Trace("[WARNING] profile answer without a profile for", std::string(request));
  }
  data["request"] = request;
  env_.platform.bus.Send(Event_User_DataUpdated, data);
}

m_account::Value* m_account::GetAccountData() {
  return userData_ ? &*userData_ : nullptr;
}

// True means only that the request was handed to the server client; the outcome arrives later as
// Event_User_DataUpdated.
bool m_account::UpdateUserData(const Value& params) {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net || !params.is_object()) return false;
  if (net->IsRequestInFlight(kUserSaveUri)) {
    Trace("[WARNING] a profile save is still waiting; this one is not sent");
    return false;
  }
  net->AuthRequest(kUserSaveUri, params, scope_.Guard([this](const Value& result) {
    Handle_User_Data(result, kUserSaveUri);
  }));
  return true;
}

void m_account::TryResetPasswrod(const Value& params) {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net || !params.is_object()) return;
  // A reset in flight answers this ask too.
  if (net->IsRequestInFlight(kResetPasswordUri)) return;
  net->AuthRequest(kResetPasswordUri, params, scope_.Guard([this](const Value& result) {
    const Value data = AnswerData(result.is_object() ? result.value("data", Value()) : Value());
    env_.platform.bus.Send(Event_User_PasswordReset, data);
  }));
}

// ---- Under-16 rule -----------------------------------------------------------------------

bool m_account::IsUserLessSixteenAge() {
  if (!userData_) {
    const Value account = ReadAccount();
    if (const Value* data = platform::ReadObject(account, "data")) {
      Value profile = Value::object();
      // Copying by a fixed list keeps anything else in the stored record, such as a token, out of
      // the profile that GetAccountData hands to callers.
      for (const char* field : kProfileFields) {
        if (data->contains(field)) profile[field] = (*data)[field];
      }
      userData_ = std::move(profile);
    }
  }
  if (!userData_) return false;
  std::optional<std::string> birth = platform::ReadString(*userData_, "birth");
  if (!birth) return false;
  const Value date = GetDateTableFromString(*birth);
  if (date.is_null()) return false;
  // Every verdict except VALID_FIELD counts as under 16, while a missing or unreadable birth has
  // already returned false above.
  return env_.toolkit.CheckBirthdayValid(date) != vazevev::VALID_FIELD;
}

// The birth is stored in its padded form, so 2012-3-5 is kept as "2012-03-05". Edits start from a
// copy of the stored data, so fields not touched here survive; with no stored data a guest record
// is begun.
void m_account::SetUserSixteenLocal(const Value& date) {
  const std::string birth = FormatBirth(date);
  if (birth.empty()) return;
  if (!userData_) userData_ = Value::object();
  (*userData_)["birth"] = birth;
  const Value account = ReadAccount();
  const Value* stored = platform::ReadObject(account, "data");
  Value data = stored ? *stored : Value{{"usertype", kGuest}};
  data["birth"] = birth;
  data["lessSixteen"] = true;
  for (const char* field : {"name", "gender"}) {
    if (userData_->contains(field)) {
      data[field] = (*userData_)[field];
    } else {
      // A name or gender the held profile lacks is removed, so a value left from an earlier
      // profile does not stay beside the new birth.
      data.erase(field);
    }
  }
  Value attributes = Value::object();
  if (const Value* held = platform::ReadObject(*userData_, "attributes")) {
    if (held->contains("tmp_date")) attributes["tmp_date"] = (*held)["tmp_date"];
  }
  data["attributes"] = attributes;
  // The e-mail of a player under 16 is not kept on the device.
  data.erase("email");
  WriteAccountData(data);
}

void m_account::RemoveFromSaveBirthDate() {
  const Value account = ReadAccount();
  const Value* stored = platform::ReadObject(account, "data");
  if (!stored || !stored->contains("birth")) return;
  Value data = *stored;
  data.erase("birth");
  WriteAccountData(data);
}

// ---- Rooms and scenes --------------------------------------------------------------------

void m_account::SavePreviousRoom(const std::optional<std::string>& room) {
  std::optional<std::string> candidate = room;
  if (!candidate && root_) candidate = root_->SceneGetPrevious();
  if (!candidate || candidate->empty() || *candidate == "v_signin" || *candidate == "v_signup") {
    return;
  }
  lastEntryRoom_ = *candidate;
}

void m_account::CloseAccountPage() {
  if (!root_) return;
  if (lastEntryRoom_.empty()) {
    Trace("[WARNING] no saved room; closing to the games list");
    root_->SceneSwitch(std::string("v_gameslist"), false, Value::object());
    return;
  }
  root_->SceneSwitch(lastEntryRoom_, false, Value::object());
}

void m_account::ChangeScene(const std::string& scene, const Value& params) {
  if (!root_) return;
  root_->SceneSwitch(scene, false, params.is_null() ? Value::object() : params);
}

// ---- Reads -------------------------------------------------------------------------------

std::string m_account::GetUserRole() const {
  const Value account = ReadAccount();
  const Value* data = platform::ReadObject(account, "data");
  if (!data) return kGuest;
  return platform::ReadString(*data, "usertype").value_or(kGuest);
}

int64_t m_account::GetCurrentPlayedGame() const {
  const m_gameslist* games = root_ ? root_->GamesList() : nullptr;
  return games ? games->GetCurrentPlayedGame() : 0;
}

m_account::Value m_account::ReadAccount() const {
  return env_.platform.store.Find(kLocalCollection, "name", kAccountRecord);
}

// Callers pass the complete data record, edited from a copy of the stored one, and not just the
// changed fields.
void m_account::WriteAccountData(const Value& data) {
  platform::DocumentStore& store = env_.platform.store;
  if (store.Find(kLocalCollection, "name", kAccountRecord).is_null()) {
    store.Insert(kLocalCollection, Value{{"name", kAccountRecord}, {"data", data}});
    return;
  }
  store.Update(kLocalCollection, "name", kAccountRecord, Value{{"data", data}});
}

// ---- Dates -------------------------------------------------------------------------------

m_account::Value m_account::GetDateTableFromString(std::string_view birth) {
  const std::vector<std::string> pieces = vazevev::StringDivide(birth, "-");
  if (pieces.size() != 3) return nullptr;
  int numbers[3] = {0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& piece = pieces[i];
    // Four digits at most keep each number at 9999 or less, so the int cannot overflow.
    if (piece.empty() || piece.size() > 4) return nullptr;
    for (char c : piece) {
      if (c < '0' || c > '9') return nullptr;
      numbers[i] = numbers[i] * 10 + (c - '0');
    }
  }
  const Value date{{"year", numbers[0]}, {"month", numbers[1]}, {"day", numbers[2]}};
  return FormatBirth(date).empty() ? Value() : date;
}

std::string m_account::FormatBirth(const Value& date) {
  std::optional<int64_t> year = platform::ReadInt(date, "year");
  std::optional<int64_t> month = platform::ReadInt(date, "month");
  std::optional<int64_t> day = platform::ReadInt(date, "day");
  // The ranges are checked first because the month indexes lengths and the year is narrowed to
  // int: month 13 would read past a table of twelve.
  if (!year || !month || !day || *year < 1 || *year > 9999 || *month < 1 || *month > 12 ||
      *day < 1) {
    return {};
  }
  const std::vector<int> lengths = vazevev::GetCalendarYear(static_cast<int>(*year));
  if (*day > lengths[static_cast<size_t>(*month - 1)]) return {};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(*year),
                static_cast<int>(*month), static_cast<int>(*day));
  return text;
}

}  // namespace hub

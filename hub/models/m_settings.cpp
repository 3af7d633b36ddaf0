/*
 * Runs the settings actions, above all the account deletion, whose progress is kept in the secret
 * store so that it outlives a restart. CleanData writes the marker, wipes and calls
 * RequestDeletion; the answer ends in Settings_ClearData_Callback or DeletionFailed. chainPending_
 * marks an open request, and chainByPlayer_ decides whether a failure is shown. Initialize picks
 * up a marker left by an earlier run, and OnNetOnline then repeats the request. The marker has to
 * be written before the request goes out, or a stop in between could not be resumed.
 */
#include "hub/models/m_settings.h"

#include <memory>
#include <optional>
#include <vector>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/names.h"
#include "platform/bus.h"
#include "platform/game_host.h"
#include "platform/phone_bridge.h"
#include "platform/secret_store.h"
#include "platform/store.h"
#include "platform/strings.h"
#include "platform/url.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_settings>("settings", 80)};

namespace {

// Only the boolean true passes: {"status": 1}, {"status": "true"} and a missing field all count as
// a refusal.
bool StatusIsTrue(const platform::Value& answer) {
  if (!answer.is_object()) return false;
  auto it = answer.find("status");
  return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// The user id as the mail subject shows it: a text as it is, a number as its digits.
std::string UserIdText(const platform::Value& id) {
  // dump() would put quotes around a text and turn null into the word "null", so both are handled
  // before it.
  if (id.is_string()) return id.get<std::string>();
  if (id.is_null()) return {};
  return id.dump();
}

// The model's own ClickButton events, as the screen logs them for the same taps.
void LogClick(platform::PhoneBridge& bridge, const std::string& source) {
  bridge.LogAnalytics("ClickButton",
                      platform::Value{{"button_source", source},
                                      {"tab_name", "empty"},
                                      {"game_id", "empty"},
                                      {"info_type", "empty"},
                                      {"popup_name", "settings"}},
                      true);
}

}  // namespace

void m_settings::Initialize(m_vazevev& root) {
  Attach(root);
  if (env_.platform.secrets.Get(kSecretWipeAtStart)) {
    // The run that saw the account deleted may have written more before the host restarted
    // it (answers delivered in its last tick): wiped before anything is sent.
    WipeLocalData("guest");
    // Clearing removes the flag itself, so this branch runs once, and also a leftover deletion
    // marker, so the branch below finds nothing to resume.
    if (!env_.platform.secrets.Clear()) Trace("[ERROR] the secret store could not be cleared");
    Trace("Wiped what the run before wrote after its account was deleted");
  }
  if (IsDeletionPending()) {
    const std::optional<std::string> text = env_.platform.secrets.Get(kSecretPendingDeletion);
    std::optional<Value> marker = platform::ParseJson(text.value_or(""));
    if (!marker || !marker->is_object()) {
      Trace("[ERROR] the pending account deletion cannot be read; dropped");
      // Left in place, an unreadable marker would be found and fail again at every start.
      env_.platform.secrets.Erase(kSecretPendingDeletion);
    } else {
      Trace("[WARNING] an account deletion was not answered; it is asked again once online");
      resumeUserId_ = platform::ReadField(*marker, "userId");
      resuming_ = true;
      // The role comes from the marker because the wipe erases the account record that held it.
      WipeLocalData(platform::GetString(*marker, "usertype", "guest"));
    }
  }
  // Subscribed last, so that resuming_ and resumeUserId_ are settled before an online event can
  // reach the handler.
  scope_.Subscribe(m_net::Event_Net_Online, [this](const std::string&, const platform::Payload& p) {
    OnNetOnline(p.value);
  });
  Trace("Initialized");
}

// ---- Links and scenes ----------------------------------------------------------------------

std::string m_settings::UrlOf(const std::string& page) const {
  const platform::Strings& strings = env_.platform.strings;
  if (page == "email") {
    std::string userId;
    if (m_net* net = root_ ? root_->Net() : nullptr) userId = UserIdText(net->GetUserID());
    // Address and subject are escaped separately, so a "?" or "&" inside either cannot be taken
    // for the link's own syntax.
    return "mailto:" + platform::EscapeQueryValue(strings.Get("str_links_support_mail")) +
           "?subject=" +
           platform::EscapeQueryValue(strings.Get("str_support_mail_subject", {userId}));
  }
  if (page == "likeus") return strings.Get("str_links_fb");
  if (page == "oursite") return strings.Get("str_links_company");
  return {};
}

void m_settings::OpenUrl(const std::string& page) {
  const std::string url = UrlOf(page);
  if (url.empty()) {
    Trace("[WARNING] OpenUrl: no page", page);
    return;
  }
  env_.platform.bridge.OpenUrl(url);
}

void m_settings::OpenMyAccount() {
  // Any probe result but 1 counts as offline. The click is logged after this check, so an offline
  // tap leaves no event.
  if (env_.platform.bridge.ConnectivityProbe() != 1) {
    if (m_interface* interface = root_->Interface()) interface->ShowDialogReconnect();
    return;
  }
  LogClick(env_.platform.bridge, "account");
  root_->SceneSwitch("v_myaccount", false, Value::object());
}

void m_settings::OpenGamesList() {
  root_->SceneSwitch("v_gameslist");
}

// ---- Clearing all data ---------------------------------------------------------------------

bool m_settings::IsDeletionPending() const {
  return env_.platform.secrets.Get(kSecretPendingDeletion).has_value();
}

// The order matters: journals, games and role are read from data that WipeLocalData later erases,
// and the marker is stored before the servers are asked.
void m_settings::CleanData() {
  platform::DocumentStore& store = env_.platform.store;
  LogClick(env_.platform.bridge, "clear");
  LogJournals();
  DeleteKnownGames();
  store.Update(names::kLocalCollection, "name", "installing_queue", Value{{"queue", 0}});
  // When no record matches, one is inserted, so the upload below carries "unknown" in either case.
  if (store.Update(kSaveCollection, "name", "user_name", Value{{"value", "unknown"}}) == 0) {
    store.Insert(kSaveCollection, Value{{"name", "user_name"}, {"value", "unknown"}});
  }
  // The role stays until the servers have answered the deletion: with "guest" the next start
  // would log in by device and leave the account and its tokens unusable.
  const Value account = store.Find(names::kLocalCollection, "name", "account");
  const Value* data = platform::ReadObject(account, "data");
  const std::string usertype = data ? platform::GetString(*data, "usertype", "guest") : "guest";
  store.Update(names::kLocalCollection, "name", "account",
               Value{{"data", Value{{"usertype", usertype}}}});
  m_net* net = root_->Net();
  // Uploaded before the wipe, while the collection still holds the reset name.
  if (net) net->ServerSaveCollection(kSaveCollection);

  const Value marker{{"usertype", usertype}, {"userId", net ? net->GetUserID() : Value()}};
  if (!env_.platform.secrets.Set(kSecretPendingDeletion, platform::DumpJson(marker))) {
    Trace("[ERROR] the pending account deletion cannot be kept; a restart will not resume it");
  }
  // This deletion is driven by the player: with resuming_ false, going online does not repeat it
  // in this run; the retry button does.
  resuming_ = false;
  WipeLocalData(usertype);
  RequestDeletion(true);
}

void m_settings::LogJournals() {
  platform::DocumentStore& store = env_.platform.store;
  const Value journals = store.FindAll(names::kJournalCollection);
  for (const Value& journal : journals) {
    if (!journal.is_object()) continue;
    const Value id = platform::ReadField(journal, "id");
    // A missing field counts as unfinished. Finished journals get no event but are deleted below
    // like the others.
    if (platform::ReadField(journal, "isDownloaded") != Value(true)) {
      Value fields{{"game_id", id}};
      // operator[] on a const value requires the key to exist, hence the contains check.
      if (journal.contains("percents")) fields["dwnld_progress"] = journal["percents"];
      fields["dwnld_success"] = false;
      fields["play_last_action"] = platform::ReadField(journal, "play_last_action");
      fields["dwnld_time_start"] = platform::ReadField(journal, "dwnld_time_start");
      fields["dwnld_time_end"] = 0;
      fields["dwnld_time"] = 0;
      fields["bundle_size"] = platform::ReadField(journal, "bundle_size");
      fields["dlt_status"] = false;
      fields["connect_lost"] = false;
      env_.platform.bridge.LogAnalytics("DownloadStatus", fields, true);
    }
    store.Delete(names::kJournalCollection, "id", id);
  }
}

void m_settings::DeleteKnownGames() {
  m_gameslist* games = root_->GamesList();
  if (!games) return;
  // A copy, so the loop does not depend on what DeleteGame does to the games list.
  const Value all = games->GetAllGames();
  if (!all.is_array()) return;
  for (const Value& game : all) {
    std::optional<int64_t> id = platform::ReadInt(game, "id");
    if (!id || *id <= 0) continue;
    // One installed packet is enough: a game with `installed` false and packets [false, true] is
    // still deleted.
    bool installed = platform::ReadField(game, "installed") == Value(true);
    const Value* packets = game.contains("packets") ? &game["packets"] : nullptr;
    if (packets && packets->is_array()) {
      for (const Value& packet : *packets) {
        installed = installed ||
                    (packet.is_object() && platform::ReadField(packet, "installed") == Value(true));
      }
    }
    if (installed) games->DeleteGame(*id);
  }
}

void m_settings::WipeLocalData(const std::string& usertype) {
  platform::GameHost& host = env_.platform.host;
  for (const auto& [id, files] : host.PacketFolders()) host.DeleteGame(id);
  platform::DocumentStore& store = env_.platform.store;
  if (!store.Wipe()) Trace("[ERROR] the local store could not be wiped");
  // Must follow Wipe, which would erase the role again. Nothing is inserted here, so it relies on
  // the store's initial contents holding an "account" record.
  store.Update(names::kLocalCollection, "name", "account",
               Value{{"data", Value{{"usertype", usertype}}}});
}

void m_settings::RequestDeletion(bool byPlayer) {
  m_net* net = root_->Net();
  if (!net) return;
  // Both flags are set before the request goes out, because DeletionFailed returns at once while
  // chainPending_ is false.
  chainPending_ = true;
  chainByPlayer_ = byPlayer;
  if (byPlayer) {
    if (m_interface* interface = root_->Interface()) interface->ShowWaiting("str_v_waiting_server");
  }
  Trace("Asking the servers to delete the account");
  net->RequestUserdeleteChain(
      scope_.Guard([this](const Value& answer) { Settings_ClearData_Callback(answer); }),
      scope_.Guard([this](const Value&) { DeletionFailed("refused"); }));
}

void m_settings::Settings_ClearData_Callback(const Value& answer) {
  if (!StatusIsTrue(answer)) {
    DeletionFailed("the deletion was refused");
    return;
  }
  // Cleared only after the status check, since DeletionFailed needs it still set to report a
  // refusal.
  chainPending_ = false;
  resuming_ = false;
  // Once more: what the hub fetched while it waited (the catalogue, the server save) goes too.
  WipeLocalData("guest");
  if (!env_.platform.secrets.Clear()) Trace("[ERROR] the secret store could not be cleared");
  // Set after Clear, which would remove it too, and before the restart command, so that the next
  // start finds it.
  env_.platform.secrets.Set(kSecretWipeAtStart, "1");
  Trace("Cleaning confirmed");
  env_.platform.bus.Send(platform::kCommandApplicationRestart);
}

void m_settings::DeletionFailed(const std::string& why) {
  // Ends the failure path for offline events with no deletion running and for a second report on
  // the same request: going offline and then a refusal open one dialog, not two.
  if (!chainPending_) return;
  chainPending_ = false;
  Trace("[ERROR] the account was not deleted on the servers:", why);
  // A resumed request fails with a trace only; resuming_ stays true, so the next online event asks
  // again.
  if (!chainByPlayer_) return;
  m_interface* interface = root_->Interface();
  if (!interface) return;
  interface->HideWaiting();
  auto params = std::make_shared<dialogParams>();
  params->title = "str_messagebox_title_error";
  params->text = "str_settings_delete_error";
  params->buttonAcceptText = "str_common_retry";
  params->buttonCancelText = "str_common_close";
  params->autohide = true;
  // Retry repeats only the server request, as the marker and the wiped data are already in place.
  // Closing the dialog keeps the marker, so the next start takes the deletion up.
  params->acceptCallback =
      scope_.Guard([this](const std::vector<Value>&) { RequestDeletion(true); });
  interface->ShowDialog("choice", params);
}

void m_settings::OnNetOnline(const Value& payload) {
  // Going offline counts as a failed answer to an open request; a missing `online` field is
  // treated the same way.
  if (platform::ReadField(payload, "online") != Value(true)) {
    DeletionFailed("no answer");
    return;
  }
  // chainPending_ keeps a repeated online event from starting a second request beside the open
  // one.
  if (!resuming_ || chainPending_ || !IsDeletionPending()) return;
  m_net* net = root_->Net();
  const Value userId = net ? net->GetUserID() : Value();
  // A marker for user 12 is dropped when user 15 is logged in, so the wrong account is not
  // deleted. A marker without an id accepts the current login.
  if (!resumeUserId_.is_null() && userId != resumeUserId_) {
    Trace("[ERROR] the pending account deletion is for another login; it cannot be asked");
    env_.platform.secrets.Erase(kSecretPendingDeletion);
    resuming_ = false;
    return;
  }
  // false means no waiting indicator and no error dialog, since no player is waiting for this
  // answer.
  RequestDeletion(false);
}

}  // namespace hub

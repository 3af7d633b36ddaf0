// m_settings: the settings model. The actions behind the settings screen: the hub's link
// pages in the browser (OpenUrl; the game page's support link comes here too), the account
// page, the games list, and clearing all data, which wipes the hub and has the host restart it.
//
// Clearing all data (CleanData, after the two confirmations of ShowDialogClearData):
//  1. logs ClickButton "clear", a DownloadStatus event per unfinished download journal, asks
//     the games list to delete every installed game it knows, resets the download queue, the
//     stored user name and the account record, and uploads the server save of "zurireza/user";
//  2. keeps a pending-deletion marker in the secret store (the role and user id to delete);
//  3. wipes the local data: every packet folder under the data folder (also of games whose
//     record is not ready) and the document store, which starts again from its initial
//     contents; the account record keeps only the role, so that a hub started again logs in
//     with the stored tokens of that account and not as a guest;
//  4. asks the servers to delete the account ("get/delete", then "delete") with the waiting
//     indicator up.
// Only a "delete" answer with `status` true ends it: the local data is wiped once more (what
// the hub fetched while it waited), the secret store cleared (tokens and marker) and
// Command_Application_Restart sent, so the hub starts again as a new guest. What answers still
// delivered before the host restarts the hub write is wiped at the next start, before it
// sends anything (a flag in the secret store). A refused "get/delete"
// or "delete", or no answer (the hub goes offline), shows an error dialog whose retry asks again;
// nothing is reported as deleted that the servers did not delete.
//
// A hub killed or taken offline in the middle finds the marker at its next start: it wipes
// the local data again (nothing changes when that was done) and, once online as the same
// user, asks for the deletion again, without a dialog; a refusal then waits for the next
// going online. When the stored login no longer reaches that user (another user id after
// going online), the marker is dropped with an error trace: the servers cannot be asked.
#pragma once

#include <string>

#include "hub/models/model_base.h"
#include "platform/value.h"

namespace hub {

class m_settings : public model_base {
 public:
  using Value = platform::Value;

  static constexpr const char* kTag = "[SETTINGS]";
  // The pending-deletion marker in the secret store: JSON {usertype, userId}.
  static constexpr const char* kSecretPendingDeletion = "settings.pending_deletion";
  // Set when the account was deleted: the next start wipes again before it sends anything.
  static constexpr const char* kSecretWipeAtStart = "settings.wipe_at_start";
  static constexpr const char* kSaveCollection = "zurireza/user";

  explicit m_settings(HubEnv& env) : model_base(env, kTag) {}
  void Initialize(m_vazevev& root) override;

  // Opens the browser at the page of the key: "email" (the support address as a mailto:
  // link, address and subject percent-encoded), "likeus" or "oursite"; any other key opens
  // nothing.
  void OpenUrl(const std::string& page);
  // The address OpenUrl opens for the key; empty for a key it does not know.
  std::string UrlOf(const std::string& page) const;
  // With a connection: ClickButton "account" and a forward switch to "v_myaccount"; without
  // one the reconnect dialog.
  void OpenMyAccount();
  void OpenGamesList();
  void CleanData();

  // Whether an account deletion waits for the servers' answer (marker kept).
  bool IsDeletionPending() const;

 private:
  void Settings_ClearData_Callback(const Value& answer);
  void LogJournals();
  void DeleteKnownGames();
  void WipeLocalData(const std::string& usertype);
  void RequestDeletion(bool byPlayer);
  void DeletionFailed(const std::string& why);
  void OnNetOnline(const Value& payload);

  bool chainPending_ = false;   // a deletion asked and not yet answered
  bool chainByPlayer_ = false;  // asked from the settings screen: failures show a dialog
  bool resuming_ = false;       // a marker found at start: asked again at each going online
  Value resumeUserId_;          // the user the found marker is for (nothing: the one logged in)
};

}  // namespace hub

// Names several modules share: the store's collections, the configuration keys and the bus
// messages that more than one module sends or hears. A module's own messages stay on its
// class; the constants there that name these things refer to this file.
#pragma once

namespace hub::names {

// Store collections.
inline constexpr const char* kLocalCollection = "zurireza/local";
inline constexpr const char* kUserCollection = "zurireza/user";
inline constexpr const char* kGamesCollection = "zurireza/games";
inline constexpr const char* kInstalledCollection = "zurireza/installed";
inline constexpr const char* kJournalCollection = "zurireza/analitics";
inline constexpr const char* kSeriesCollection = "zurireza/series";

// Configuration keys: the four host prefixes (texts ending in "/") and the client version.
inline constexpr const char* kAuthHostKey = "mobile_hub.auth_host";
inline constexpr const char* kApiHostKey = "mobile_hub.api_host";
inline constexpr const char* kCdnHostKey = "mobile_hub.cdn_host";
inline constexpr const char* kHistoryHostKey = "mobile_hub.history_host";
inline constexpr const char* kVersionKey = "version.currentVersion";

// Bus messages sent by one module and handled by another.
inline constexpr const char* Event_Interface_Waiting_Hide = "Event_Interface_Waiting_Hide";
inline constexpr const char* Event_User_PasswordReset = "Event_User_PasswordReset";

}  // namespace hub::names

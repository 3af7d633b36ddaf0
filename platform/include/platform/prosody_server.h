// The local chat server of the desktop runner and of the tests: `prosody` (see
// platform/local_chat_server.h), which keeps each room's archive in files under its data
// folder.
#pragma once

#include <string>
#include <vector>

#include "platform/local_chat_server.h"

namespace platform {

class ProsodyServer final : public LocalChatServer {
 public:
  ProsodyServer() = default;
  ~ProsodyServer() override;

  // The stored messages of a room on the server's multi-user chat service (`room` is the
  // room's name, "en_general"), read from the archive under the server's data folder: empty
  // for a room that never had a message, and for a name that is not a room id
  // ([A-Za-z0-9_-]{1,64}). Safe to call from any thread.
  static std::string ReadRoomArchive(const std::string& dataDir, const std::string& conference,
                                     const std::string& room);

 protected:
  std::string ConfigName() const override { return "prosody.cfg.lua"; }
  std::string ConfigText() const override;
  std::vector<std::string> Command() const override;
};

}  // namespace platform

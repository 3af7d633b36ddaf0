// A second local chat server for the tests: `ejabberd` on the Erlang runtime, started without
// Erlang distribution so that it opens nothing but its chat port (see
// platform/local_chat_server.h).
#pragma once

#include <string>
#include <vector>

#include "platform/local_chat_server.h"

namespace platform {

class EjabberdServer final : public LocalChatServer {
 public:
  EjabberdServer() = default;
  ~EjabberdServer() override;

  // Whether the server and its runtime are installed.
  static bool Installed();

 protected:
  std::string ConfigName() const override { return "ejabberd.yml"; }
  std::string ConfigText() const override;
  std::vector<std::string> Command() const override;
  std::vector<std::string> Environment() const override;
  int StartSeconds() const override { return 60; }
};

}  // namespace platform

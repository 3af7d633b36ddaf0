// A local XMPP server for development and tests: writes a configuration into a temporary
// folder (loopback only, a free port, multi-user chat with non-anonymous rooms, in-band
// registration), runs `prosody` as a child process and stops it when destroyed.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>

namespace platform {

class ProsodyServer {
 public:
  ProsodyServer() = default;
  ~ProsodyServer();
  ProsodyServer(const ProsodyServer&) = delete;
  ProsodyServer& operator=(const ProsodyServer&) = delete;

  // Starts the server and waits (bounded) until it accepts connections. False with `error`
  // set when it cannot.
  bool Start(std::string* error);
  // Stops the server (SIGTERM, then SIGKILL after a bounded wait) and removes its folder.
  void Stop();
  // Kills the server at once, as a crash would; the folder stays until Stop().
  void Kill();

  bool Running() const { return pid_ > 0; }
  uint16_t Port() const { return port_; }
  const std::string& Domain() const { return domain_; }
  const std::string& Conference() const { return conference_; }

 private:
  void Reap(int waitMs);

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string dir_;
  std::string domain_ = "localhost";
  std::string conference_ = "conference.localhost";
};

}  // namespace platform

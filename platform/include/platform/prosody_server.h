// A local XMPP server for development and tests: writes a configuration into a temporary
// folder (loopback only, a free port, multi-user chat with non-anonymous rooms, in-band
// registration; persistent rooms whose messages are archived in the data folder, which also
// feeds the history replayed at a join), runs `prosody` as a child process and stops it when
// destroyed.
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
  // Runs the server again on the same port and folder (accounts and archives kept), after a
  // Kill() or while running. False with `error` set when it cannot.
  bool Restart(std::string* error);

  // The stored messages of a room on the server's multi-user chat service (`room` is the
  // room's name, "en_general"), read from the archive under the server's data folder: empty
  // for a room that never had a message, and for a name that is not a room id
  // ([A-Za-z0-9_-]{1,64}). Safe to call from any thread.
  static std::string ReadRoomArchive(const std::string& dataDir, const std::string& conference,
                                     const std::string& room);
  // The server's data folder (empty before Start).
  std::string DataDir() const { return dir_.empty() ? std::string() : dir_ + "/data"; }

  bool Running() const { return pid_ > 0; }
  uint16_t Port() const { return port_; }
  const std::string& Domain() const { return domain_; }
  const std::string& Conference() const { return conference_; }

 private:
  bool Spawn(std::string* error);
  void Reap(int waitMs);

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string dir_;
  std::string domain_ = "localhost";
  std::string conference_ = "conference.localhost";
};

}  // namespace platform

// Local XMPP servers for development and tests. Each writes a configuration into a temporary
// folder (loopback only, a free port, in-band registration, multi-user chat with
// non-anonymous, persistent rooms that keep their messages in an archive, which also feeds
// the history replayed at a join), runs the server as a child process without a shell and
// stops it when destroyed. The server also dies with the thread that started it when that
// ends without stopping it (killed outright, a crash): it is armed with a parent-death signal.
//
//   ProsodyServer   `prosody`, the server of the desktop runner and of the tests
//                   (platform/prosody_server.h)
//   EjabberdServer  `ejabberd` on the Erlang runtime (`erl`), without Erlang distribution
//                   (platform/ejabberd_server.h)
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class LocalChatServer {
 public:
  virtual ~LocalChatServer();
  LocalChatServer(const LocalChatServer&) = delete;
  LocalChatServer& operator=(const LocalChatServer&) = delete;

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

  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  uint16_t Port() const { return port_; }
  const std::string& Domain() const { return domain_; }
  const std::string& Conference() const { return conference_; }
  // The server's data folder (empty before Start).
  std::string DataDir() const { return dir_.empty() ? std::string() : dir_ + "/data"; }

 protected:
  LocalChatServer() = default;

  // The configuration file's name in the folder, and its text.
  virtual std::string ConfigName() const = 0;
  virtual std::string ConfigText() const = 0;
  // The program (looked up on PATH) and its arguments, the program's name first.
  virtual std::vector<std::string> Command() const = 0;
  // Variables set for the server on top of the environment ("NAME=value").
  virtual std::vector<std::string> Environment() const { return {}; }
  // How long the server may take to listen.
  virtual int StartSeconds() const { return 20; }

  const std::string& Folder() const { return dir_; }

 private:
  bool Spawn(std::string* error);
  void Reap(int waitMs);
  void Terminate();

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string dir_;
  std::string domain_ = "localhost";
  std::string conference_ = "conference.localhost";
};

}  // namespace platform

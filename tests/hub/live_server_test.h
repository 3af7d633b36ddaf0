// A fixture for tests against the development servers: the servers on a free port (with cheap
// password hashing) and a fresh data folder, both gone after the test. A test's own TearDown
// ends its hub first and then calls this one; its SetUp calls this one first.
//
// For the tests that kill a hub in the middle of a request it also starts a child hub program
// on the same servers and data folder with one route hanging, and reads the lines the child
// writes until the one that says it got where it should be killed.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "devserver/devserver.h"
#include "platform/value.h"

extern char** environ;

namespace hubtest {

// A child program whose standard output is read through a pipe. It is killed outright
// (SIGKILL, as a crash would end it) by Kill() or at the latest by the destructor.
class ChildHub {
 public:
  // `args` starts with the program's path.
  explicit ChildHub(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = child;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (pid_ > 0) {
      fd_ = out[0];
    } else {
      close(out[0]);
    }
  }
  ~ChildHub() {
    Kill();
    if (fd_ >= 0) close(fd_);
  }
  ChildHub(const ChildHub&) = delete;
  ChildHub& operator=(const ChildHub&) = delete;

  bool Running() const { return pid_ > 0; }

  // Reads the child's output until it holds `marker`, for at most `seconds` (bounded: a broken
  // child that ends or closes its output ends the wait). True when the marker came.
  bool ReadUntil(const std::string& marker, double seconds) {
    const int polls = static_cast<int>(seconds * 10);
    for (int i = 0; i < polls && fd_ >= 0 && output_.find(marker) == std::string::npos; ++i) {
      pollfd fd{fd_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return output_.find(marker) != std::string::npos;
  }
  // Everything read so far.
  const std::string& Output() const { return output_; }

  // Kills the child and returns how it ended (a wait status; -1 when there was no child).
  int Kill() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

class LiveServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::Options options;
    options.port = 0;
    options.passwordIterations = 1000;
    ASSERT_TRUE(server_.Start(options));
    std::string folder = (std::filesystem::temp_directory_path() / "hub-live-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    server_.Stop();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Every request to `hangingRoute` hangs for a minute (until the faults are cleared); then
  // `program` runs with the servers' configuration, the data folder and `args`.
  std::unique_ptr<ChildHub> SpawnChildHub(const std::string& program,
                                          const std::string& hangingRoute,
                                          const std::vector<std::string>& args) {
    devserver::Fault hang;
    hang.route = hangingRoute;
    hang.count = 0;
    hang.delaySeconds = 60;
    server_.AddFault(hang);
    std::vector<std::string> command = {program, platform::DumpJson(server_.Config()), dir_};
    command.insert(command.end(), args.begin(), args.end());
    return std::make_unique<ChildHub>(std::move(command));
  }

  devserver::DevServer server_;
  std::string dir_;
};

}  // namespace hubtest

// The desktop runner: what `hub` does from its command line to its exit code.
//
// Start-up: the assets and data folders, the language, the configuration (a file, or the
// development servers started in-process on a free loopback port with the configuration
// pointed at them, together with a chat server run as a child process on another free
// loopback port and stopped at exit; the history host answers from that server's archive),
// the window (or, headless, the offscreen surface), the fonts; then a session
// (session.h) with the hub started on it. Each phase's time goes to the trace as
// "[RUNNER] startup <phase>: <ms> ms", the first frame's as time since the start.
//
// With a window the loop runs at 60 Hz on the monotonic clock: SDL events into the scene's
// input, one engine tick (which renders and presents), then a wait for the next frame. Headless,
// time moves in ticks of 1/60 s, in step with real time (so that servers answer as they would)
// unless --unpaced; every tick renders into the offscreen surface, and shots are written from
// it. A script's steps run in order (script.h); a step that cannot be done (no such object, an
// object covered by another, no focused edit, a shot that cannot be written) stops the run
// with a message naming the line. Without a script a headless run lasts --quit-after seconds
// (3 by default) and writes the shot "hub".
//
// The data folder is private (made 0700 at every start) and used by one hub at a time: the run
// holds the folder's lock (data_lock.h), and a hub started on a folder in use says so and exits
// with 1 before it changes anything there. When the store cannot use its file this session
// (another program holds it, the disk is full) the hub still runs, on a memory store, and a
// message box tells the player that changes will not be kept.
//
// Exit codes: 0 done; 1 the run failed (no display, a server or window that did not start, a
// data folder in use, a script step that failed); 2 the command line or the script is
// unusable.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data_lock.h"
#include "options.h"
#include "platform/trace.h"
#include "platform/value.h"
#include "platform/xmpp_chat.h"
#include "script.h"

namespace devserver {
class DevServer;
struct Options;
}  // namespace devserver

namespace platform {
class FontLibrary;
class ImageCache;
class OffscreenTarget;
class ProsodyServer;
class SdlRenderer;
class SdlWindow;
}  // namespace platform

namespace runner {

class Session;

class Runner {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;
  static constexpr double kDefaultHeadlessSeconds = 3.0;
  static constexpr const char* kDefaultShotName = "hub";
  // Configuration keys of the chat server (a configuration file may name one).
  static constexpr const char* kChatAddressKey = "chat.address";
  static constexpr const char* kChatPortKey = "chat.port";
  static constexpr const char* kChatDomainKey = "chat.domain";
  static constexpr const char* kChatConferenceKey = "chat.conference";
  static constexpr const char* kStoreUnavailableTitle = "Changes will not be kept";
  static constexpr const char* kStoreUnavailableText =
      "The saved data cannot be used right now (see the log). The hub runs, but nothing "
      "changed in this session is kept; the next start tries again.";

  explicit Runner(RunnerOptions options, EnvLookup env = ProcessEnvironment());
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  int Run();

  platform::Trace& GetTrace() { return trace_; }
  // The messages printed for the person running the program (errors and shots written).
  const std::vector<std::string>& Messages() const { return messages_; }

  // Asks the loop to end after the current frame; safe to call from a signal handler.
  static void RequestStop();

 private:
  int Prepare();
  int RunSession();
  int RunWindowLoop();
  int RunHeadlessLoop();
  // Runs the script's next step; false (with the exit code set) when it failed.
  bool RunStep(const ScriptStep& step);
  void Advance(double seconds);
  bool Shot(const std::string& name, std::string& error);
  // Stops or starts again the embedded development servers, on the port they had; false with
  // `error` when there are none or they do not start.
  bool SetServers(bool running, std::string& error);
  // The chat server named by the configuration, if any.
  void ReadChatSettings();
  // The offer page of the N-th offer or the series page of a stored series, through the
  // models' own openers.
  bool OpenPage(const std::string& page, int64_t number, std::string& error);
  bool SessionOver() const;
  void Phase(const char* name, std::chrono::steady_clock::time_point since);
  void FirstFrame();
  void Say(const std::string& message, bool error);
  int Fail(int code, const std::string& message);

  RunnerOptions options_;
  EnvLookup env_;
  platform::Trace trace_;
  std::chrono::steady_clock::time_point start_;
  std::vector<std::string> messages_;

  std::string assetDir_, dataDir_, language_;
  platform::Value config_;
  std::vector<ScriptStep> steps_;
  size_t nextStep_ = 0;
  bool firstFrameSeen_ = false;
  int exitCode_ = 0;

  DataFolderLock dataLock_;                              // held for the whole run, across restarts
  std::unique_ptr<platform::ProsodyServer> chatServer_;  // with the development servers
  std::optional<platform::XmppChatSettings> chat_;
  std::unique_ptr<devserver::DevServer> server_;
  std::shared_ptr<devserver::Options> serverOptions_;  // with the port, once they started
  std::unique_ptr<platform::SdlWindow> window_;
  std::unique_ptr<platform::OffscreenTarget> target_;  // headless frames, or window shots
  std::shared_ptr<platform::FontLibrary> fonts_;
  std::shared_ptr<platform::ImageCache> images_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<platform::SdlRenderer> renderer_;      // the session's frames
  std::unique_ptr<platform::SdlRenderer> shotRenderer_;  // window shots, on target_
};

}  // namespace runner

/*
 * Runs a chat server, Prosody or ejabberd, as a child process on a loopback port with its files in
 * a temporary folder. Start makes the folder, picks the port, writes the configuration and calls
 * Spawn, which launches the program and waits until the port accepts connections. The base class
 * owns the process and the folder, while the two server classes supply the configuration text, the
 * command and any extra environment. Restart keeps the folder and port, so stored data survives
 * it; Stop ends the process first and then deletes the folder.
 */
#include "platform/local_chat_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ejabberd_server.h"
#include "platform/prosody_server.h"

extern char** environ;

namespace platform {

namespace {

// A port the system has just handed out on loopback.
uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  // The zeroed address leaves the port at 0, which asks the kernel to choose one; getsockname then
  // reads the choice back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Zero doubles as the failure value, and Start tests for it.
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// The program's file as the shell would find it on PATH (a name with a slash as it stands);
// empty when there is none that may be run.
std::string FindOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return access(program.c_str(), X_OK) == 0 ? program : std::string();
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry is skipped, not taken as the current folder.
    if (dir.empty()) continue;
    dir += "/";
    dir += program;
    if (access(dir.c_str(), X_OK) == 0) return dir;
  }
  return {};
}

// A completed connect is the whole test: nothing is sent, and the connection is closed at once.
// Spawn polls this to learn that the server is listening.
bool Accepts(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// A name as the server's file storage writes it: letters and digits stay, every other byte
// becomes "%" and its two lower-case hex digits.
std::string StorageName(const std::string& name) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned because isalnum needs a non-negative value and the shift below
  // must give an index from 0 to 15. A "." is 0x2e, so "a.b" becomes "a%2eb".
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Accepts 1 to 64 bytes of letters, digits, "_" and "-", so neither a slash nor a dot can get into
// the archive path.
bool IsRoomName(const std::string& room) {
  if (room.empty() || room.size() > 64) return false;
  for (unsigned char c : room) {
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

std::string ProsodyServer::ReadRoomArchive(const std::string& dataDir,
                                           const std::string& conference, const std::string& room) {
  // A refused name, a missing file and an empty archive all give the same empty text, so a caller
  // cannot tell them apart.
  if (dataDir.empty() || !IsRoomName(room)) return {};
  // Room addresses are case-insensitive: the server keeps them in lower case.
  std::string node = room;
  for (char& c : node) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // With conference "conference.localhost" and room "Lobby_1" the path ends in
  // "conference%2elocalhost/muc_log/lobby%5f1.list". Lower-casing has to come before the encoding,
  // which keeps the case of letters.
  const std::string path =
      dataDir + "/" + StorageName(conference) + "/muc_log/" + StorageName(node) + ".list";
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The derived part is already destroyed here, so Stop and whatever it calls must not use Command,
// ConfigText or other members that the server classes supply.
LocalChatServer::~LocalChatServer() {
  Stop();
}

bool LocalChatServer::Start(std::string* error) {
  // Each failure below leaves through this helper, whose Stop ends the child, if there is one, and
  // removes the folder.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    Stop();
    return false;
  };
  std::string tmpl = (std::filesystem::temp_directory_path() / "hub-chat-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a null
  // byte.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return fail("no temporary folder");
  dir_ = buf.data();
  std::filesystem::create_directories(dir_ + "/data");
  std::filesystem::create_directories(dir_ + "/certs");
  port_ = FreeLoopbackPort();
  if (port_ == 0) return fail("no free loopback port");
  {
    // The inner scope closes the stream, so the file is flushed before Spawn starts the program
    // that reads it.
    std::ofstream out(dir_ + "/" + ConfigName());
    out << ConfigText();
    if (!out) return fail("cannot write the configuration");
  }
  std::string why;
  if (!Spawn(&why)) return fail(why);
  return true;
}

bool LocalChatServer::Restart(std::string* error) {
  // An empty dir_ means Start has not made a folder or Stop has removed it, so there is no
  // configuration to run with. Unlike Start, a failure in Spawn leaves the folder in place, and
  // Restart can be tried again.
  if (dir_.empty()) {
    if (error) *error = "the server was never started";
    return false;
  }
  Terminate();
  return Spawn(error);
}

bool LocalChatServer::Spawn(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::vector<std::string> command = Command();
  // These pointers refer to the strings in command, which must stay unchanged until the exec. Both
  // arrays are built before the fork because the child may not allocate memory.
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (auto& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The environment, with the server's own variables in place of any of the same name.
  const std::vector<std::string> own = Environment();
  auto overridden = [&own](const std::string& variable) {
    // The "=" is kept in the name so that only whole names match: an own "HOME=" replaces the
    // inherited HOME but leaves HOMEPAGE alone.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    for (const auto& o : own)
      if (o.compare(0, name.size(), name) == 0) return true;
    return false;
  };
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) variables.emplace_back(*e);
  variables.insert(variables.end(), own.begin(), own.end());
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  // execve does no PATH search, so the file is looked up here, in the parent, where a failure can
  // still be reported in words.
  const std::string program = FindOnPath(command[0]);
  if (program.empty()) return fail("cannot run " + command[0] + ": not on PATH");
  const std::string output = dir_ + "/server.out";
  // Truncating makes the file hold the output of the latest run only. The close-on-exec flag keeps
  // this descriptor out of the server, while the dup2 copies in the child do not carry the flag
  // and stay open.
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int report[2] = {-1, -1};  // the child's exec error; closed by a successful exec
  if (out < 0 || in < 0 || pipe2(report, O_CLOEXEC) != 0) {
    // The report ends start at -1, so the cleanup closes just the descriptors that were really
    // opened.
    for (int fd : {out, in, report[0], report[1]})
      if (fd >= 0) close(fd);
    return fail("cannot prepare the server's output");
  }
  // Taken before the fork so that the child can compare it with getppid.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child: only async-signal-safe calls until the exec. The server dies with the
    // thread that started it, also when that is killed outright; a parent gone before the
    // signal was armed is caught by the parent check.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    // errno is saved at once, before write can change it.
    const int code = errno;
    (void)!write(report[1], &code, sizeof code);
    _exit(127);
  }
  close(out);
  close(in);
  // The parent must drop its own write end; otherwise the read below would never see the end of
  // the pipe after a successful exec.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return fail("cannot start " + command[0]);
  }
  int code = 0;
  ssize_t got = 0;
  do {
    // A successful exec closes the pipe and read gives 0, while a failed one delivers the errno
    // value. A child that leaves before its exec also gives 0; the waitpid in the polling loop
    // below catches that case.
    got = read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got > 0) {
    // The child is already on its way out, so this blocking wait is short and leaves no zombie.
    // pid_ has not been set yet.
    waitpid(pid, nullptr, 0);
    return fail("cannot run " + program + ": " + std::strerror(code));
  }
  // From here on Terminate and Kill can reach the child.
  pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(StartSeconds());
  while (!Accepts(port_)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has already collected the child, so the id is forgotten; the system may give it to
      // another process, which a later kill would hit.
      pid_ = -1;
      return fail(command[0] + " exited at start; see " + output);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The child runs but never listened, so it is ended here; Restart, unlike Start, does no
      // cleanup of its own after a failure.
      Kill();
      return fail(command[0] + " did not start listening");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Polls for up to waitMs and clears pid_ once the child is collected or is no longer ours to wait
// for. On a timeout pid_ stays set, and that is how Terminate's call to Kill knows there is work
// left.
void LocalChatServer::Reap(int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (pid_ > 0) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || r < 0) {
      pid_ = -1;
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void LocalChatServer::Kill() {
  // The guard matters: kill with 0 or -1 would signal a whole process group or every process it
  // may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Reap(5000);
}

// Gives the server up to five seconds to shut down by itself. If Reap collected it, pid_ is -1 and
// the closing Kill does nothing.
void LocalChatServer::Terminate() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  Reap(5000);
  Kill();
}

// The process has to end before its folder goes, because it may still be writing there. Clearing
// dir_ makes a second Stop harmless, and the error_code overload keeps a failed removal from
// throwing out of the destructor.
void LocalChatServer::Stop() {
  Terminate();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
}

// ---- Prosody ---------------------------------------------------------------------------------

ProsodyServer::~ProsodyServer() = default;

// The data and certs paths must match the folders Start creates. Running undaemonized keeps the
// server as the direct child whose id Spawn holds, and the empty port lists leave the client port
// as the one listener. ReadRoomArchive depends on the "internal" storage set for the rooms, as it
// reads those files directly.
std::string ProsodyServer::ConfigText() const {
  const std::string& dir = Folder();
  const std::string domain = Domain(), conference = Conference();
  const uint16_t port = Port();
  return "pidfile = \"" + dir +
         "/prosody.pid\"\n"
         "data_path = \"" +
         dir +
         "/data\"\n"
         "certificates = \"" +
         dir +
         "/certs\"\n"
         "daemonize = false\n"
         "interfaces = { \"127.0.0.1\" }\n"
         "c2s_interfaces = { \"127.0.0.1\" }\n"
         "c2s_ports = { " +
         std::to_string(port) +
         " }\n"
         "c2s_direct_tls_ports = {}\n"
         "legacy_ssl_ports = {}\n"
         "s2s_ports = {}\n"
         "http_ports = {}\n"
         "https_ports = {}\n"
         "log = { info = \"" +
         dir +
         "/prosody.log\" }\n"
         // Loopback only: registration is open and plain login needs no TLS.
         "allow_registration = true\n"
         "min_seconds_between_registrations = 0\n"
         "c2s_require_encryption = false\n"
         "allow_unencrypted_plain_auth = true\n"
         "authentication = \"internal_hashed\"\n"
         "modules_enabled = { \"roster\"; \"saslauth\"; \"disco\"; \"register\"; \"ping\" }\n"
         "modules_disabled = { \"s2s\"; \"posix\" }\n"
         "VirtualHost \"" +
         domain +
         "\"\n"
         "Component \"" +
         conference +
         "\" \"muc\"\n"
         "  restrict_room_creation = false\n"
         "  muc_room_locking = false\n"
         "  muc_room_default_public_jids = true\n"
         // Rooms outlive their last occupant and keep their messages in the archive, which
         // also serves the history replayed at a join.
         "  muc_room_default_persistent = true\n"
         "  modules_enabled = { \"muc_mam\" }\n"
         "  muc_log_by_default = true\n"
         "  muc_log_all_rooms = true\n"
         "  muc_log_expires_after = \"never\"\n"
         "  storage = \"internal\"\n"
         "  max_history_messages = 50\n";
}

// The first entry is the name that Spawn looks up on PATH and quotes in its messages.
std::vector<std::string> ProsodyServer::Command() const {
  return {"prosody", "--config", Folder() + "/" + ConfigName()};
}

// ---- ejabberd --------------------------------------------------------------------------------

namespace {

// Where the distribution keeps ejabberd's Erlang applications; empty when it has none.
std::string EjabberdLibraries() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
    std::error_code ec;
    // With an error_code, a folder that cannot be opened gives an empty iteration, so the search
    // moves on to the next one.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      // A prefix test, since the folder name carries a version. The result is the folder that
      // contains the match, because ERL_LIBS expects the parent of the applications.
      if (entry.path().filename().string().rfind("ejabberd-", 0) == 0) return dir;
    }
  }
  return {};
}

}  // namespace

EjabberdServer::~EjabberdServer() = default;

// Both parts are needed: the Erlang runtime to launch and the ejabberd applications for it to
// load.
bool EjabberdServer::Installed() {
  return !FindOnPath("erl").empty() && !EjabberdLibraries().empty();
}

// The leading spaces inside the strings are YAML nesting, so a line that is moved or indented
// differently lands under another key.
std::string EjabberdServer::ConfigText() const {
  // Loopback only: registration is open and plain login needs no TLS.
  return "hosts:\n"
         "  - " +
         Domain() +
         "\n"
         "loglevel: warning\n"
         "log_rotate_count: 0\n"
         "certfiles: []\n"
         "listen:\n"
         "  -\n"
         "    port: " +
         std::to_string(Port()) +
         "\n"
         "    ip: \"127.0.0.1\"\n"
         "    module: ejabberd_c2s\n"
         "    access: c2s\n"
         "    starttls: false\n"
         "access_rules:\n"
         "  c2s:\n"
         "    allow: all\n"
         "  register:\n"
         "    allow: all\n"
         "auth_method: internal\n"
         "registration_timeout: infinity\n"
         "modules:\n"
         "  mod_disco: {}\n"
         "  mod_ping: {}\n"
         "  mod_roster: {}\n"
         "  mod_register:\n"
         "    access: register\n"
         "    ip_access: all\n"
         "  mod_mam:\n"
         "    default: always\n"
         "  mod_muc:\n"
         "    host: " +
         Conference() +
         "\n"
         "    access: all\n"
         "    access_create: all\n"
         "    access_persistent: all\n"
         "    access_admin: none\n"
         "    history_size: 50\n"
         "    default_room_options:\n"
         "      persistent: true\n"
         "      anonymous: false\n"
         "      mam: true\n";
}

// Erlang reads the value after "dir" as a term, so the folder needs its own double quotes to
// arrive as a string. It lies inside the temporary folder, which lets the database survive Restart
// but not Stop.
std::vector<std::string> EjabberdServer::Command() const {
  // The runtime alone, without the node name that Erlang distribution (and its port mapper
  // daemon) would need: nothing but the chat port is opened.
  return {"erl", "-noinput", "-noshell", "-mnesia", "dir", "\"" + Folder() + "/data\"",
          "-s",  "ejabberd"};
}

// Spawn puts these in place of inherited variables of the same names. The configuration path must
// name the file Start wrote, and HOME, the log and any crash dump point into the temporary folder
// so that Stop removes them too.
std::vector<std::string> EjabberdServer::Environment() const {
  const std::string& dir = Folder();
  return {"HOME=" + dir, "EJABBERD_CONFIG_PATH=" + dir + "/" + ConfigName(),
          "EJABBERD_LOG_PATH=" + dir + "/ejabberd.log", "ERL_CRASH_DUMP=" + dir + "/erl_crash.dump",
          "ERL_LIBS=" + EjabberdLibraries()};
}

}  // namespace platform

/*
 * Stands in for the phone's services on a desktop: consent, message boxes, sign-in, links, mail
 * and analytics are served with files, spawned programs and optional handlers. Answers to callers
 * are not given on the spot but queued in pending_, and Pump runs them, so the host must call Pump
 * regularly. Pump also collects finished child processes. Problems go to the trace and do not
 * throw.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/bus.h"
#include "platform/phone_bridge.h"
#include "platform/trace.h"

extern char** environ;

namespace platform {

namespace {

constexpr std::string_view kTag = "[BRIDGE] ";
constexpr size_t kMaxButtons = 3;
// In bytes: 1 << 20 is 1,048,576, and LegalText cuts a longer file at that point.
constexpr std::streamsize kMaxLegalText = 1 << 20;

// A language code that may name a file: letters, then optionally "-" or "_" and a region.
bool IsLanguageCode(const std::string& lang) {
  if (lang.size() < 2 || lang.size() > 8) return false;
  size_t i = 0;
  while (i < lang.size() && std::isalpha(static_cast<unsigned char>(lang[i]))) ++i;
  // Two or three letters must come first: "en", "pt-BR" and "zh_Hans" pass, while "e", "en-" and
  // anything with a slash or dot fail.
  if (i < 2 || i > 3) return false;
  if (i == lang.size()) return true;
  if (lang[i] != '-' && lang[i] != '_') return false;
  ++i;
  if (i == lang.size()) return false;
  for (; i < lang.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(lang[i]))) return false;
  }
  return true;
}

// A space becomes "%20" and "&" becomes "%26". keepAt leaves "@" readable for the address part of
// a mailto URL; elsewhere it turns into "%40".
std::string PercentEncode(const std::string& text, bool keepAt) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (keepAt && c == '@')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0xf]);
    }
  }
  return out;
}

// The text goes to a temporary file that is then renamed over the target, so a reader finds either
// the old content or the new, not a half-written file.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // fsync stands first so that it runs even after a failed write, and it comes before the rename
  // so that the new name does not get ahead of its data.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

DesktopPhoneBridge::DesktopPhoneBridge(Options options, Bus& bus, Trace& trace)
    : PhoneBridge(bus), options_(std::move(options)), trace_(trace) {
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  // The constructor carries on without the folder; later writes then fail and trace their own
  // errors.
  if (ec) trace_.Line(std::string(kTag) + "[ERROR] Cannot create the data folder");
}

DesktopPhoneBridge::~DesktopPhoneBridge() {
  // Does not wait, so a browser that is still open cannot hold up the exit.
  ReapChildren(false);
}

// Only a first line of exactly "1" counts as consent. A missing file and "0" quietly mean no, and
// other content means no with a warning.
bool DesktopPhoneBridge::GetConsent() {
  std::ifstream in(options_.dataDir + "/consent");
  if (!in) return false;
  std::string text;
  std::getline(in, text);
  if (text == "1") return true;
  if (text != "0") trace_.Line(std::string(kTag) + "[WARNING] Unreadable consent file: no consent");
  return false;
}

void DesktopPhoneBridge::SetConsent(bool given) {
  if (!WriteFileAtomically(options_.dataDir + "/consent", given ? "1" : "0")) {
    trace_.Line(std::string(kTag) + "[ERROR] Cannot store the consent flag");
  }
}

void DesktopPhoneBridge::ShowConsentWindow(std::function<void()> onAccepted) {
  // The desktop has no consent window of its own: the player is taken to accept.
  trace_.Line(std::string(kTag) + "Consent window (desktop: accepted)");
  // Runs in a later Pump, not inside this call. The flag is stored before the callback, so the
  // callback can already read it with GetConsent.
  pending_.push_back([this, onAccepted = std::move(onAccepted)] {
    SetConsent(true);
    if (onAccepted) onAccepted();
  });
}

std::optional<std::string> DesktopPhoneBridge::LegalText(const std::string& page,
                                                         const std::string& language) {
  // Both values become part of a file name, so they are checked before the path is put together.
  if (!IsLegalPage(page) || !IsLanguageCode(language)) {
    trace_.Line(std::string(kTag) + "[ERROR] LegalText: unknown page or language");
    return std::nullopt;
  }
  // For "de" and page "terms" this tries terms_de.txt and then terms_en.txt.
  for (const std::string& lang : {language, std::string("en")}) {
    std::ifstream in(options_.assetDir + "/legal/" + page + "_" + lang + ".txt", std::ios::binary);
    if (!in) continue;
    std::string text(static_cast<size_t>(kMaxLegalText), '\0');
    in.read(text.data(), kMaxLegalText);
    // The buffer was sized for the largest text, so it is cut to the bytes actually read.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
  }
  trace_.Line(std::string(kTag) + "[WARNING] No legal text for " + page);
  return std::nullopt;
}

void DesktopPhoneBridge::ShowMessageBox(const std::string& title, const std::string& body,
                                        const std::vector<std::string>& buttons,
                                        MessageBoxAnswer onAnswer) {
  std::vector<std::string> kept = buttons;
  if (kept.size() > kMaxButtons) {
    trace_.Line(std::string(kTag) + "[ERROR] Message box with " + std::to_string(kept.size()) +
                " buttons: only the first three are kept");
    kept.resize(kMaxButtons);
  }
  trace_.Line(std::string(kTag) + "Message box: " + title);
  const int count = static_cast<int>(kept.size());
  // Shared because reply may be copied by the presenter: whichever copy answers first wins, and
  // later answers are dropped.
  auto answered = std::make_shared<bool>(false);
  // Expires with the bridge, so a presenter that answers after its destruction does not reach the
  // dead object through this.
  std::weak_ptr<bool> alive = alive_;
  auto reply = [this, alive, answered, count, onAnswer = std::move(onAnswer)](int index) {
    if (*answered || alive.expired()) return;
    *answered = true;
    // With two buttons 0 and 1 are valid and -1 means closed; an answer of 2 is traced and becomes
    // -1.
    if (index < -1 || index >= count) {
      trace_.Line(std::string(kTag) + "[ERROR] Message box answer " + std::to_string(index) +
                  " is no button: closed");
      index = -1;
    }
    pending_.push_back([onAnswer, index] {
      if (onAnswer) onAnswer(index);
    });
  };
  if (presenter_) {
    presenter_(title, body, kept, reply);
  } else {
    // With no presenter the first button is taken as pressed, or the box counts as closed when it
    // has none.
    reply(count > 0 ? 0 : -1);
  }
}

void DesktopPhoneBridge::ShowUpdateWindow() {
  trace_.Line(std::string(kTag) + "Update-required window (desktop: nothing to update)");
}

void DesktopPhoneBridge::ShowPushPrompt() {
  trace_.Line(std::string(kTag) + "Push-permission prompt (desktop: not available)");
}

std::string DesktopPhoneBridge::AnalyticsPath() const {
  return options_.dataDir + "/analytics.jsonl";
}

// Appends one JSON record per line. Null fields are stored as an empty record, so "fields" is a
// record in every line; other types are refused.
void DesktopPhoneBridge::LogAnalytics(const std::string& key, const Value& fields, bool flag) {
  if (key.empty() || !(fields.is_object() || fields.is_null())) {
    trace_.Line(std::string(kTag) + "[ERROR] Analytics event without a key or a field record");
    return;
  }
  Value line = Value::object();
  line["event"] = key;
  line["fields"] = fields.is_null() ? Value::object() : fields;
  line["flag"] = flag;
  const std::string text = DumpJson(line) + "\n";
  // With O_APPEND the write lands at the current end of the file, and the line goes out in a
  // single call together with its newline.
  const int fd = ::open(AnalyticsPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const bool ok =
      fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  if (!ok) trace_.Line(std::string(kTag) + "[ERROR] Cannot append to the analytics log");
}

void DesktopPhoneBridge::SocialSignIn(const std::string& provider) {
  const bool known = IsSocialProvider(provider);
  if (!known) trace_.Line(std::string(kTag) + "[ERROR] Social sign-in: unknown provider");
  // An unknown provider is queued too, so the caller still gets its answer, an "error" result. No
  // handler, or a handler that returns nothing, ends the same way.
  pending_.push_back([this, provider, known] {
    std::optional<SocialIdentity> identity;
    if (known && social_) identity = social_(provider);
    // An unknown name is traced as "?" and not repeated.
    trace_.Line(std::string(kTag) + "Social sign-in " + (known ? provider : std::string("?")) +
                ": " + (identity ? "complete" : "failed"));
    bus_.Send(kEventSignCallBackInfo, SignCallBackPayload(identity));
  });
}

bool DesktopPhoneBridge::Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawnp takes non-const pointers, hence the cast. They point into argv, which outlives
  // the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and does not report through errno, so rc is what
  // strerror gets.
  if (rc != 0) {
    trace_.Line(std::string(kTag) + "[ERROR] Cannot start " + argv[0] + ": " + std::strerror(rc));
    return false;
  }
  // Remembered so that ReapChildren can collect it later; otherwise it would stay a zombie after
  // exiting.
  children_.push_back(pid);
  return true;
}

void DesktopPhoneBridge::ReapChildren(bool wait) {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [wait](int pid) {
                                   int status = 0;
                                   pid_t r;
                                   do {
                                     // Without wait, 0 means the child is still running and stays
                                     // in the list. A process id or an error removes it. With
                                     // wait, each call blocks until that child has ended.
                                     r = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
                                   } while (r < 0 && errno == EINTR);
                                   return r != 0;  // finished, or not ours any more
                                 }),
                  children_.end());
}

// True means that the browser program was started, not that the page opened.
bool DesktopPhoneBridge::OpenUrl(const std::string& url) {
  if (!IsOpenableUrl(url)) {
    trace_.Line(std::string(kTag) + "[ERROR] OpenUrl refused: not an http, https or mailto URL");
    return false;
  }
  // Queries may carry personal data: only the address before them is traced.
  trace_.Line(std::string(kTag) + "OpenUrl " + url.substr(0, url.find('?')));
  // The URL is one argument of the program: no shell ever sees it.
  return Spawn({options_.browserProgram, url});
}

bool DesktopPhoneBridge::OpenMailWindow(const Value& mail) {
  // The key is looked up with exactly this spelling; a record that spells it otherwise is refused
  // as having no receiver.
  auto to = ReadString(mail, "reciever");
  if (!to || to->empty()) {
    trace_.Line(std::string(kTag) + "[ERROR] Mail window without a receiver");
    return false;
  }
  // Encoding keeps the user's text from adding fields of its own: the subject "A & B" becomes
  // "A%20%26%20B".
  const std::string url = "mailto:" + PercentEncode(*to, true) +
                          "?subject=" + PercentEncode(GetString(mail, "subject"), false) +
                          "&body=" + PercentEncode(GetString(mail, "message"), false);
  if (!OpenUrl(url)) return false;
  // "DONE" is sent from the next Pump once the program has started; it does not tell whether a
  // mail was sent.
  pending_.push_back([this] {
    Value v = Value::object();
    v["result"] = "DONE";
    bus_.Send(kEventMailWindowClosed, v);
  });
  return true;
}

void DesktopPhoneBridge::Share() {
  trace_.Line(std::string(kTag) + "Share sheet (desktop: not available)");
}

void DesktopPhoneBridge::SetClipboard(const std::string& text) {
  // Kept even when no clipboard handler is set. The trace line below leaves the text out.
  lastClipboard_ = text;
  if (clipboard_) clipboard_(text);
  trace_.Line(std::string(kTag) + "Clipboard set");
}

void DesktopPhoneBridge::OpenMoreGames() {
  if (options_.moreGamesUrl.empty()) {
    trace_.Line(std::string(kTag) + "More-games page (desktop: none configured)");
    return;
  }
  OpenUrl(options_.moreGamesUrl);
}

void DesktopPhoneBridge::OpenRatePage() {
  if (options_.rateUrl.empty()) {
    trace_.Line(std::string(kTag) + "Rate page (desktop: none configured)");
    return;
  }
  OpenUrl(options_.rateUrl);
}

void DesktopPhoneBridge::Quit() {
  trace_.Line(std::string(kTag) + "Quit");
  // Set before the handler runs, so the request is recorded even when there is no handler.
  quitRequested_ = true;
  if (quit_) quit_();
}

// Reached through the bus subscriptions made in the base class. The command is logged before the
// handler sees it, so the log is complete without one.
void DesktopPhoneBridge::HostCommand(const std::string& name, const Value& payload) {
  trace_.Line(std::string(kTag) + "Host command " + name);
  commandLog_.emplace_back(name, payload);
  if (commands_) commands_(name, payload);
}

void DesktopPhoneBridge::Pump() {
  std::deque<std::function<void()>> due;
  // Swapping first means that a callback may queue more work without disturbing this loop; the new
  // entries wait for the next Pump.
  due.swap(pending_);
  for (auto& f : due) f();
  ReapChildren(false);
}

}  // namespace platform

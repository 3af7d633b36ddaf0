// The XMPP chat service against a local chat server started for each test, once with each of
// the two servers (ejabberd only where it is installed).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/spies.h"
#include "platform/bus.h"
#include "platform/ejabberd_server.h"
#include "platform/prosody_server.h"
#include "platform/trace.h"
#include "platform/xmpp_chat.h"

namespace {

using platform::Value;

// One chat user with a bus and a trace of its own, so that the events and trace lines of two
// clients in one test never mix.
struct Client {
  Client(const platform::LocalChatServer& server, const std::string& deviceId)
      : trace([](std::string_view) {}),
        bus(trace),
        events(bus),
        traces(trace),
        // A loaded machine (a whole test suite in parallel) can take long over a first
        // registration and login; the bound here only stops a test that would hang.
        chat(bus, trace,
             {server.Domain(), server.Conference(), "127.0.0.1", server.Port(), 50, 90}) {
    // Opens the chat for this device only; connecting is left to ConnectAndJoin or to the test.
    chat.Open(deviceId);
  }

  // Payloads of the room messages this client has received so far, oldest first; the tests index
  // into them.
  std::vector<Value> Messages() const {
    return events.Payloads(platform::kEventChatRoomRecieveMessage);
  }

  // The order of these members matters: the bus needs the trace, the spies need the bus and the
  // trace, and the chat comes last so that both spies already listen when it first speaks, and so
  // that it is destroyed before everything it uses.
  platform::Trace trace;
  platform::Bus bus;
  headless::BusSpy events;
  headless::TraceSpy traces;
  platform::XmppChat chat;
};

class XmppChatTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "ejabberd") {
      // GTEST_SKIP returns from SetUp and the test body does not run, so nothing touches the
      // server_ that is still null here.
      if (!platform::EjabberdServer::Installed()) GTEST_SKIP() << "ejabberd is not installed";
      server_ = std::make_unique<platform::EjabberdServer>();
    } else {
      server_ = std::make_unique<platform::ProsodyServer>();
    }
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }

  // Pumps every client from this thread until `done` holds; the deadline is a safety stop.
  static bool PumpUntil(const std::vector<Client*>& clients, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Every client is pumped in each round, because a message sent by one shows up at another
      // only when that one is pumped too.
      for (Client* c : clients) c->chat.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  static bool LastResult(const Client& c, const char* event, bool expected) {
    // True only if the event was sent and its latest payload carries `result` equal to `expected`.
    // The default is the opposite value, so a missing field counts as a mismatch: with expected
    // true it reads as false, and false == true fails.
    auto all = c.events.Payloads(event);
    return !all.empty() && all.back().value("result", !expected) == expected;
  }

  // Connects (registering on first use) and joins `room`.
  void ConnectAndJoin(const std::vector<Client*>& clients, const std::string& room) {
    // The ASSERTs in here only leave this helper, not the calling test, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    for (Client* c : clients) c->chat.Connect();
    // Waits for an answer of either kind and judges it afterwards; a refused connect then fails at
    // once instead of running into the deadline.
    ASSERT_TRUE(PumpUntil(clients, [&] {
      for (Client* c : clients)
        if (!c->events.Sent(platform::kEventChatConnected)) return false;
      return true;
    }));
    for (Client* c : clients) {
      ASSERT_TRUE(LastResult(*c, platform::kEventChatConnected, true));
      // Join is asked only after every client has its connect answer, so the room step starts with
      // all of them logged in.
      c->chat.Join(room);
    }
    ASSERT_TRUE(PumpUntil(clients, [&] {
      for (Client* c : clients)
        if (!c->events.Sent(platform::kEventChatRoomConnected)) return false;
      return true;
    }));
    for (Client* c : clients) ASSERT_TRUE(LastResult(*c, platform::kEventChatRoomConnected, true));
  }

  platform::LocalChatServer& Server() { return *server_; }

  std::unique_ptr<platform::LocalChatServer> server_;
};

TEST_P(XmppChatTest, TwoClientsExchangeMessagesStampedWithTheirAddresses) {
  Client a(Server(), "device-a");
  Client b(Server(), "device-b");
  ASSERT_NO_FATAL_FAILURE(ConnectAndJoin({&a, &b}, "en_general"));
  ASSERT_NE(a.chat.OwnAddress(), b.chat.OwnAddress());

  // The body names "b" as sender on purpose, to be contrasted with the server's stamp below.
  a.chat.Send("en_general", R"({"msg":"hello from a","sName":"b"})");
  // Waits until both sides have the first message before b answers; that fixes the order, so
  // got[0] is from a and got[1] from b for both viewers. A sender gets its own message back from
  // the room, hence two messages each.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.Messages().empty() && !a.Messages().empty(); }));
  b.chat.Send("en_general", R"({"msg":"hello from b"})");
  ASSERT_TRUE(
      PumpUntil({&a, &b}, [&] { return a.Messages().size() == 2 && b.Messages().size() == 2; }));

  for (const Client* seen : {&a, &b}) {
    const auto got = seen->Messages();
    EXPECT_EQ(got[0]["channelName"], "en_general");
    // The sender is the server's stamp, never the name the body claims.
    EXPECT_EQ(got[0]["userId"], a.chat.OwnAddress());
    EXPECT_EQ(got[0]["data"]["msg"], "hello from a");
    EXPECT_EQ(got[1]["userId"], b.chat.OwnAddress());
    EXPECT_EQ(got[1]["data"]["msg"], "hello from b");
  }

  // A later joiner gets the room's history, stamped the same way.
  Client c(Server(), "device-c");
  ASSERT_NO_FATAL_FAILURE(ConnectAndJoin({&c}, "en_general"));
  // c has sent nothing and joined after both messages, so the two it receives can only come from
  // the room's history.
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.Messages().size() == 2; }));
  EXPECT_EQ(c.Messages()[0]["userId"], a.chat.OwnAddress());
  EXPECT_EQ(c.Messages()[1]["userId"], b.chat.OwnAddress());
}

TEST_P(XmppChatTest, BodiesThatAreNotSmallJsonRecordsAreDropped) {
  Client a(Server(), "device-a");
  Client b(Server(), "device-b");
  ASSERT_NO_FATAL_FAILURE(ConnectAndJoin({&a, &b}, "en_general"));

  // The first is no JSON at all; the array and the quoted text are valid JSON but not objects. The
  // last is a proper object of 8 + 5000 + 2 = 5010 bytes, over the limit of 4096.
  const std::string bodies[] = {
      "not json",
      "[1,2,3]",
      R"("a text")",
      "{\"msg\":\"" + std::string(5000, 'x') + "\"}",
  };
  for (const auto& body : bodies) a.chat.Send("en_general", body);
  // A good message sent after the bad ones serves as the marker: if a bad body got through, b
  // would hold more than this one message.
  a.chat.Send("en_general", R"({"msg":"last"})");
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.Messages().empty(); }));
  // The result is left unchecked because the exact counts below decide: 3 bodies that are no
  // record plus 1 too long make the 4 awaited here.
  PumpUntil({&a, &b}, [&] { return b.traces.CountContaining("dropped") >= 4; });

  ASSERT_EQ(b.Messages().size(), 1u);
  EXPECT_EQ(b.Messages()[0]["data"]["msg"], "last");
  EXPECT_EQ(b.traces.CountContaining("not a JSON record dropped"), 3u);
  EXPECT_EQ(b.traces.CountContaining("over 4 KiB dropped"), 1u);
}

TEST_P(XmppChatTest, AServerThatDiesIsReportedAsALostConnection) {
  Client a(Server(), "device-a");
  ASSERT_NO_FATAL_FAILURE(ConnectAndJoin({&a}, "en_general"));
  // Forgets the connect event of the login, which would otherwise satisfy the wait below before
  // the loss is noticed.
  a.events.Clear();

  Server().Kill();
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.events.Sent(platform::kEventChatConnected); }));
  EXPECT_TRUE(LastResult(a, platform::kEventChatConnected, false));

  // Nothing is sent to a room of the lost session; a new connect and a join asked with it
  // are answered, in order.
  a.chat.Send("en_general", R"({"msg":"into the void"})");
  EXPECT_TRUE(a.traces.Contains("not joined dropped"));
  // Cleared again so that the Names comparison sees just the answers to the two requests that
  // follow.
  a.events.Clear();
  a.chat.Connect();
  // Asked without waiting for the connect. The server is dead, so both requests must be answered
  // with a failure, the connect first.
  a.chat.Join("en_general");
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.events.Sent(platform::kEventChatRoomConnected); }));
  EXPECT_EQ(a.events.Names(), (std::vector<std::string>{platform::kEventChatConnected,
                                                        platform::kEventChatRoomConnected}));
  EXPECT_TRUE(LastResult(a, platform::kEventChatConnected, false));
  EXPECT_TRUE(LastResult(a, platform::kEventChatRoomConnected, false));
}

// The parameter doubles as the test's name suffix, so a new entry may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, XmppChatTest, ::testing::Values("prosody", "ejabberd"),
                         [](const auto& info) { return info.param; });

// The process that started a server is killed outright (no Stop, no destructor): the server
// goes with it instead of running on, orphaned, holding its port.
class LocalChatServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Gone, or only a zombie waiting for whoever adopted it.
  static bool Gone(pid_t pid) {
    // The state letter follows the process name, which stands in parentheses and may itself hold
    // spaces or parentheses, so the last ')' is searched. In "812 (a b) Z 1" it is at index 8 and
    // the state at 10. A file that cannot be read means that the process is gone, and a line cut
    // short counts as gone too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
           line[close + 2] == 'X';
  }
};

TEST_P(LocalChatServerTest, DiesWithTheProcessThatStartedIt) {
  if (GetParam() == "ejabberd" && !platform::EjabberdServer::Installed()) {
    GTEST_SKIP() << "ejabberd is not installed";
  }
  // The child's only way to tell this process which server it started and where the server keeps
  // its files.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // A separate process is needed because the test has to kill whoever started the server, and that
  // cannot be the test runner.
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    // The starter: reports "<server pid> <server folder>" and waits to be killed.
    close(report[0]);
    std::unique_ptr<platform::LocalChatServer> server;
    if (GetParam() == "ejabberd") {
      server = std::make_unique<platform::EjabberdServer>();
    } else {
      server = std::make_unique<platform::ProsodyServer>();
    }
    std::string error;
    // A failed start is reported with pid 0, so the parent's ASSERT_GT fails and prints the error
    // text from the same line.
    const std::string line = server->Start(&error)
                                 ? std::to_string(server->Pid()) + " " + server->DataDir() + "\n"
                                 : "0 " + error + "\n";
    (void)!write(report[1], line.data(), line.size());
    // Never returns: leaving this block would run the rest of the test in the child, and ending
    // normally would run the server's destructor, which the test must avoid.
    for (;;) pause();
  }
  // As long as the parent holds its own copy of the write end, read could not report the end of
  // the pipe.
  close(report[1]);
  std::string line;
  // Up to 1200 polls of 100 ms, about two minutes for a slow start. The line may arrive in pieces,
  // so reading goes on until the newline.
  for (int i = 0; i < 1200 && line.find('\n') == std::string::npos; ++i) {
    pollfd fd{report[0], POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  close(report[0]);
  // SIGKILL cannot be caught, so the starter gets no chance to stop its server. waitpid then makes
  // sure it has ended before the server is watched.
  kill(starter, SIGKILL);
  waitpid(starter, nullptr, 0);

  std::istringstream fields(line);
  pid_t server = 0;
  std::string dataDir;
  fields >> server >> dataDir;
  ASSERT_GT(server, 0) << line;
  bool gone = false;
  // Gives the server up to 400 * 25 ms = 10 s to go, since it needs a moment to follow its
  // starter.
  for (int i = 0; i < 400 && !gone; ++i) {
    gone = Gone(server);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(gone) << "the server " << server << " outlived the process that started it";
  // A server that did outlive its starter is ended here, so that a failed test leaves no process
  // behind.
  if (!gone) kill(server, SIGKILL);
  std::error_code ignored;
  // The starter was killed before any destructor could run, so its folder is removed from here; an
  // error in this cleanup does not change the verdict.
  std::filesystem::remove_all(std::filesystem::path(dataDir).parent_path(), ignored);
}

INSTANTIATE_TEST_SUITE_P(Servers, LocalChatServerTest, ::testing::Values("prosody", "ejabberd"),
                         [](const auto& info) { return info.param; });

// A loopback port that takes connections (the system completes them) and never says a word.
class SilentServer {
 public:
  SilentServer() {
    // The port in addr stays 0, which lets the system pick a free one, and getsockname reads back
    // which. If any step fails port_ remains 0, and the test asserts on that.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        listen(fd_, 8) == 0 && getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(XmppChatLoginTest, AServerThatNeverAnswersTheLoginFailsTheConnectInTime) {
  SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  platform::Trace trace([](std::string_view) {});
  platform::Bus bus(trace);
  headless::BusSpy events(bus);
  platform::XmppChatSettings settings;
  settings.port = silent.Port();
  // Short, so that the test gets its answer quickly; the 20 s deadline below is only a stop for a
  // hang.
  settings.loginTimeoutSeconds = 0.3;
  platform::XmppChat chat(bus, trace, settings);
  chat.Open("device-a");
  chat.Connect();
  // Asked before the first Pump, so the join is pending while the login still waits for the silent
  // server.
  chat.Join("en_general");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The loop ends once the connect event is seen, so the join's answer must have been sent by the
  // end of that same Pump call.
  while (!events.Sent(platform::kEventChatConnected) &&
         std::chrono::steady_clock::now() < deadline) {
    chat.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The connect fails, and the join asked with it is answered after it.
  EXPECT_EQ(events.Names(), (std::vector<std::string>{platform::kEventChatConnected,
                                                      platform::kEventChatRoomConnected}));
  for (const auto& payload : events.Payloads(platform::kEventChatConnected))
    EXPECT_EQ(payload["result"], false);
  for (const auto& payload : events.Payloads(platform::kEventChatRoomConnected))
    EXPECT_EQ(payload["result"], false);
}

TEST(ChatCredentialsTest, DerivedFromTheDeviceIdWithoutRevealingIt) {
  const auto a = platform::DeriveChatCredentials("device-a");
  // The same device id must give the same name and password each time, or a returning device could
  // not log in to the account it registered.
  EXPECT_EQ(a.name, platform::DeriveChatCredentials("device-a").name);
  EXPECT_EQ(a.password, platform::DeriveChatCredentials("device-a").password);
  const auto b = platform::DeriveChatCredentials("device-b");
  EXPECT_NE(a.name, b.name);
  EXPECT_NE(a.password, b.password);
  EXPECT_EQ(a.name.find("device"), std::string::npos);
  // The name is visible to others, so the password must not contain it.
  EXPECT_EQ(a.password.find(a.name), std::string::npos);
}

TEST(ChatCredentialsTest, OnlyLoopbackHostsTakeCredentialsWithoutTls) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.1.2.3", true},
      {"localhost", true},
      {"::1", true},
      {"chat.example.org", false},
      {"10.0.0.1", false},
      {"localhost.example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsLoopbackHost(c.host), c.loopback) << c.host;
}

}  // namespace

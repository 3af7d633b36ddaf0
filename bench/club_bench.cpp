// The club's costs against baselines in the same run.
//
// BM_SendUntilOwnBubble: a message the player sends from the club screen (the hub on the
// headless engine, ticking back to back, its chat service over XMPP to a local Prosody) until
// the bubble of its echo is laid out in the message list, against the round trip of a bare
// libstrophe client that sends a message to the same room and polls until the room echoes it.
// Counters: "ratio" = hub time / bare time (goal: at most 1.5), "hub_ms" and "bare_ms" per
// message.
//
// BM_Burst: 1,000 messages of three players arriving at once in the open room (the scripted
// chat service delivers them in one tick): the hub's work for them (the model keeping them,
// the screen drawing their bubbles) in that one frame, against an idle frame of the open club.
// Counters: "per_message_us", "burst_frame_ms", "idle_frame_us", "ratio" = burst frame / idle
// frame, and "first_burst_frame_ms" for the first burst, which makes the pooled bubbles.
// Frames are engine ticks without painting (bench/render_bench.cpp measures painting).
#include <benchmark/benchmark.h>
#include <strophe.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "bench_loop.h"
#include "headless/scripted_host.h"
#include "headless/scripted_http.h"
#include "headless/spies.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_club.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_vazevev.h"
#include "hub/modules.h"
#include "hub/views/screens/v_club.h"
#include "platform/bus.h"
#include "platform/platform.h"
#include "platform/prosody_server.h"
#include "platform/scene.h"
#include "platform/trace.h"
#include "platform/xmpp_chat.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Value;

const std::string kApi = "http://127.0.0.1:9/api-host/";
const std::string kAuth = "http://127.0.0.1:9/auth-host/";
constexpr const char* kRoom = "en_general";

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The hub on the headless engine, platform "pc", logged in through standing scripted answers,
// with the club open. With `chat` set the hub talks through that chat service, else through
// the scripted one.
struct ClubHub {
  using Live = hubtest::PlatformOf<headless::ScriptedHttp, headless::ScriptedHost>;

  explicit ClubHub(
      const std::function<std::unique_ptr<platform::ChatService>(Live&)>& makeChat = {})
      : p(hubtest::PlatformOptions{.facts = PcFacts(),
                                   .deviceId = "0123456789abcdef0123456789abcdef",
                                   .hostLoadsDialogs = false,
                                   .pumpChat = !makeChat}) {
    if (makeChat) {
      chat = makeChat(p);
      p.te.engine.SetPump(platform::PumpSlot::kChat, [this] { chat->Pump(); });
    }
    platform::ChatService& service = chat ? *chat : static_cast<platform::ChatService&>(p.chat);
    platform.reset(new platform::Platform{p.te.engine, p.te.scene, p.te.bus, p.te.trace, p.config,
                                          p.strings, p.facts, p.registry, p.http, p.store,
                                          p.secrets, p.host, p.bridge, service, p.sound, p.device,
                                          p.serverClock, p.deviceClock});
    hubtest::PointAtServers(p.config, hubtest::ServerHosts(kApi, kAuth, "http://127.0.0.1:9/cdn/",
                                                           "http://127.0.0.1:9/history/"));
    p.http.SetUnmatched(headless::ScriptedHttp::Unmatched::kStayPending);
    p.http.Always(kAuth + "api/login", hubtest::Json(200, Value{{"status", true},
                                                                {"access_token", "acc"},
                                                                {"refresh_token", "ref"},
                                                                {"userId", 7}}));
    p.http.Always(kApi + "api/saves/get?key=zurireza/user",
                  hubtest::Json(200, Value{{"status", true}, {"save", nullptr}}));
    p.http.Always(kApi + "api/chat_rooms",
                  hubtest::Json(200, Value{{"status", true},
                                           {"settings",
                                            Value{{"type", Value::array({"general", "news"})}}}}));
    p.http.Always("http://127.0.0.1:9/history/channelCreate", hubtest::Json(200, Value::object()));
    hubObject = std::make_unique<hub::Hub>(*platform, hub::DefaultAssetDir());
    hub::RegisterHubModules(p.registry, hubObject->Env());
    p.bridge.SetStoredConsent(true);
    hubObject->Toolkit().Start();
    // Past the loader, then to the club.
    for (int i = 0; i < 40 && Root().SceneGetCurrent() != "v_gameslist"; ++i) p.te.Advance(0.25);
    Root().Interface()->SceneSwitch("v_club");
    p.te.Advance(0.5);
  }
  ~ClubHub() { hubObject.reset(); }

  static platform::PlatformFacts PcFacts() {
    platform::PlatformFacts facts;
    facts.platform = "pc";
    return facts;
  }
  hub::m_vazevev& Root() { return *hubObject->Toolkit().GetModelRoot(); }
  hub::m_club& Club() { return *Root().Club(); }
  hub::v_club& View() { return *p.registry.GlobalAs<hub::v_club>("v_club"); }

  Live p;
  std::unique_ptr<platform::ChatService> chat;
  std::unique_ptr<platform::Platform> platform;
  std::unique_ptr<hub::Hub> hubObject;
};

// ---- A bare libstrophe client in one room ------------------------------------------------

class BareClient {
 public:
  BareClient(const platform::ProsodyServer& server, const platform::ChatCredentials& creds)
      : room_(std::string(kRoom) + "@" + server.Conference()), nick_(creds.name) {
    xmpp_initialize();
    ctx_ = xmpp_ctx_new(nullptr, nullptr);
    conn_ = xmpp_conn_new(ctx_);
    xmpp_conn_set_flags(conn_, 0);
    xmpp_conn_set_jid(conn_, (creds.name + "@" + server.Domain()).c_str());
    xmpp_conn_set_pass(conn_, creds.password.c_str());
    // One function per stanza kind: the library keeps one handler per function and data.
    xmpp_handler_add(conn_, &OnPresence, nullptr, "presence", nullptr, this);
    xmpp_handler_add(conn_, &OnMessage, nullptr, "message", nullptr, this);
    xmpp_connect_client(conn_, "127.0.0.1", server.Port(), &OnConn, this);
  }
  ~BareClient() {
    xmpp_conn_release(conn_);
    xmpp_ctx_free(ctx_);
  }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  bool Joined() const { return joined_; }
  bool Failed() const { return failed_; }
  void Poll() { xmpp_run_once(ctx_, 0); }
  // Sends `body` to the room; Echoed() turns true when the room sends it back.
  void Send(const std::string& body) {
    expected_ = body;
    echoed_ = false;
    xmpp_stanza_t* msg = xmpp_message_new(ctx_, "groupchat", room_.c_str(), nullptr);
    xmpp_message_set_body(msg, body.c_str());
    xmpp_send(conn_, msg);
    xmpp_stanza_release(msg);
  }
  bool Echoed() const { return echoed_; }

 private:
  static void OnConn(xmpp_conn_t* conn, xmpp_conn_event_t status, int, xmpp_stream_error_t*,
                     void* ud) {
    auto* self = static_cast<BareClient*>(ud);
    if (status != XMPP_CONN_CONNECT) {
      self->failed_ = true;
      return;
    }
    xmpp_stanza_t* presence = xmpp_presence_new(self->ctx_);
    xmpp_send(conn, presence);
    xmpp_stanza_release(presence);
    xmpp_stanza_t* join = xmpp_presence_new(self->ctx_);
    xmpp_stanza_set_to(join, (self->room_ + "/" + self->nick_).c_str());
    xmpp_stanza_t* x = xmpp_stanza_new(self->ctx_);
    xmpp_stanza_set_name(x, "x");
    xmpp_stanza_set_ns(x, "http://jabber.org/protocol/muc");
    xmpp_stanza_t* history = xmpp_stanza_new(self->ctx_);
    xmpp_stanza_set_name(history, "history");
    xmpp_stanza_set_attribute(history, "maxstanzas", "0");
    xmpp_stanza_add_child(x, history);
    xmpp_stanza_release(history);
    xmpp_stanza_add_child(join, x);
    xmpp_stanza_release(x);
    xmpp_send(conn, join);
    xmpp_stanza_release(join);
  }

  bool FromSelf(xmpp_stanza_t* stanza) const {
    const char* from = xmpp_stanza_get_from(stanza);
    return from && std::string(from) == room_ + "/" + nick_;
  }
  static int OnPresence(xmpp_conn_t*, xmpp_stanza_t* stanza, void* ud) {
    auto* self = static_cast<BareClient*>(ud);
    const char* type = xmpp_stanza_get_type(stanza);
    if (self->FromSelf(stanza)) {
      if (type && std::string(type) == "error") {
        self->failed_ = true;
      } else {
        self->joined_ = true;
      }
    }
    return 1;
  }
  static int OnMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* ud) {
    auto* self = static_cast<BareClient*>(ud);
    if (!self->FromSelf(stanza)) return 1;
    if (char* body = xmpp_message_get_body(stanza)) {
      if (self->expected_ == body) self->echoed_ = true;
      xmpp_free(self->ctx_, body);
    }
    return 1;
  }

  std::string room_;
  std::string nick_;
  xmpp_ctx_t* ctx_ = nullptr;
  xmpp_conn_t* conn_ = nullptr;
  bool joined_ = false;
  bool failed_ = false;
  std::string expected_;
  bool echoed_ = false;
};

// Registers the account of `deviceId` on the server the way the hub's chat service does.
bool RegisterAccount(const platform::XmppChatSettings& settings, const std::string& deviceId) {
  platform::Trace trace([](std::string_view) {});
  platform::Bus bus(trace);
  headless::BusSpy events(bus);
  platform::XmppChat chat(bus, trace, settings);
  chat.Open(deviceId);
  chat.Connect();
  bench::TickLoop loop(0, std::chrono::seconds(20));
  const bool answered =
      loop.Run([&] { chat.Pump(); }, [&] { return events.Sent(platform::kEventChatConnected); });
  const bool ok =
      answered && events.Payloads(platform::kEventChatConnected).back().value("result", false);
  chat.Disconnect();
  chat.Pump();
  return ok;
}

void BM_SendUntilOwnBubble(benchmark::State& state) {
  platform::ProsodyServer server;
  std::string error;
  if (!server.Start(&error)) {
    state.SkipWithError(("no local chat server: " + error).c_str());
    return;
  }
  const platform::XmppChatSettings settings{server.Domain(), server.Conference(), "127.0.0.1",
                                            server.Port(), 50};
  const std::string bareDevice = "bench-bare-client-device";
  if (!RegisterAccount(settings, bareDevice)) {
    state.SkipWithError("the bare client's account could not be made");
    return;
  }

  ClubHub live([&](ClubHub::Live& p) {
    return std::make_unique<platform::XmppChat>(p.te.bus, p.te.trace, settings);
  });
  bench::TickLoop hubLoop(0, std::chrono::seconds(30));
  auto tick = [&] { live.p.te.Tick(1.0 / 60); };
  // The hub joins first (it makes the room and opens it to others); it has joined once a
  // message of its own comes back.
  int64_t lastOwn = 0;
  std::string expected;
  bool drawn = false;
  int owner = 0;
  live.p.te.bus.Subscribe(
      hub::m_club::Event_MessageList_Updated, &owner,
      [&](const std::string&, const platform::Payload& payload) {
        const Value& message = payload.value["message"];
        if (!live.Club().IsOwnMessage(message) || message.value("t", "") != expected) return;
        lastOwn = message.value("id", int64_t{0});
        auto* text = live.p.te.scene.Get<platform::Text>("txt_v_club_chat_out_message_" +
                                                         std::to_string(lastOwn));
        drawn = text && text->GetText() == expected && text->IsShown();
      });
  auto* edit = live.p.te.scene.Get<platform::TextEdit>(hub::v_club::kEditorText);
  auto hubSend = [&](const std::string& text) {
    expected = text;
    drawn = false;
    edit->SetText(text);
    live.View().MsgSend();
    return hubLoop.Run(tick, [&] { return drawn; });
  };
  bool joined = false;
  live.p.te.bus.Subscribe(hub::m_club::Event_ChatRoom_Updated, &joined,
                          [&joined](const std::string&, const platform::Payload& payload) {
                            joined = payload.value.value("roomName", false);
                          });
  if (!hubLoop.Run(tick, [&] { return joined; })) {
    state.SkipWithError("the hub did not join the room");
    return;
  }
  live.p.te.bus.UnsubscribeAll(&joined);
  if (live.Root().SceneGetCurrent() != "v_club" || !hubSend("warm-up")) {
    state.SkipWithError("the hub's own message never came back as a bubble");
    return;
  }

  BareClient bare(server, platform::DeriveChatCredentials(bareDevice));
  bench::TickLoop bareLoop(0, std::chrono::seconds(30));
  if (!bareLoop.Run(
          [&] {
            bare.Poll();
            tick();
          },
          [&] { return bare.Joined() || bare.Failed(); }) ||
      bare.Failed()) {
    state.SkipWithError("the bare client did not join the room");
    return;
  }

  double hubSeconds = 0;
  double bareSeconds = 0;
  int n = 0;
  for (auto _ : state) {
    ++n;
    const auto t0 = Clock::now();
    if (!hubSend("hub message " + std::to_string(n))) {
      state.SkipWithError("a message of the hub never came back as a bubble");
      break;
    }
    const auto t1 = Clock::now();
    bare.Send("bare message " + std::to_string(n));
    if (!bareLoop.Run([&] { bare.Poll(); }, [&] { return bare.Echoed(); })) {
      state.SkipWithError("a message of the bare client never came back");
      break;
    }
    const auto t2 = Clock::now();
    hubSeconds += Seconds(t0, t1);
    bareSeconds += Seconds(t1, t2);
    // The hub takes the bare client's message too, outside the timed part.
    for (int i = 0; i < 5; ++i) tick();
  }
  live.p.te.bus.UnsubscribeAll(&owner);
  const double iterations = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ratio"] = bareSeconds > 0 ? hubSeconds / bareSeconds : 0;
  state.counters["hub_ms"] = hubSeconds / iterations * 1000;
  state.counters["bare_ms"] = bareSeconds / iterations * 1000;
}
BENCHMARK(BM_SendUntilOwnBubble)->Unit(benchmark::kMillisecond)->Iterations(200);

// ---- A burst of messages -----------------------------------------------------------------

void BM_Burst(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ClubHub live;
  auto& chat = live.p.chat;
  const std::string own = chat.OwnAddress();
  const std::string senders[] = {"mia@chat.localhost", "tom@chat.localhost", own};
  const char* names[] = {"Mia", "Tom", "Sam"};

  auto idleFrame = [&] {
    constexpr int kFrames = 300;
    const auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) live.p.te.Tick(1.0 / 60);
    return Seconds(t0, Clock::now()) / kFrames;
  };
  // A burst in the open room, delivered by the next tick; the seconds of that tick.
  bool news = false;
  auto burst = [&] {
    // A tab press leaves the room: the kept messages go, ids start at 1 again.
    news = !news;
    live.View().ChannelTabPress(news ? "news" : "general");
    for (int i = 0; i < 5; ++i) live.p.te.Tick(1.0 / 60);
    const std::string room = news ? "en_news" : "en_general";
    for (int i = 0; i < count; ++i) {
      const int who = (i / 3) % 3;
      Value data{{"msg", "message number " + std::to_string(i) + " of the burst"},
                 {"sName", names[who]},
                 {"sTime", Value{{"tm_hour", 10 + i / 600}, {"tm_min", (i / 10) % 60}}}};
      chat.Deliver(room, senders[who], data);
    }
    const auto t0 = Clock::now();
    live.p.te.Tick(1.0 / 60);
    return Seconds(t0, Clock::now());
  };

  const double idle = idleFrame();
  const double first = burst();
  double total = 0;
  for (auto _ : state) {
    const double seconds = burst();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double iterations = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  const double frame = total / iterations;
  const std::string last = "txt_v_club_chat_in_message_" + std::to_string(count);
  if (live.Root().SceneGetCurrent() != "v_club" || live.View().Waiting() ||
      !live.p.te.scene.Find(last) || !live.p.te.scene.Find(last)->IsShown()) {
    state.SkipWithError("the burst was not drawn");
  }
  state.counters["burst_frame_ms"] = frame * 1000;
  state.counters["per_message_us"] = frame / count * 1e6;
  state.counters["idle_frame_us"] = idle * 1e6;
  state.counters["ratio"] = idle > 0 ? frame / idle : 0;
  state.counters["first_burst_frame_ms"] = first * 1000;
}
BENCHMARK(BM_Burst)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();

// The libcurl client against servers started in this process on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "headless/spies.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/trace.h"

namespace {

using platform::CurlHttpClient;
using platform::HttpAnswer;
using platform::HttpClientOptions;
using platform::HttpRequest;
using platform::Value;

// Pumps from this thread until `done` holds; the deadline is only a safety stop.
bool PumpUntil(platform::HttpClient& client, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The condition is checked before the first Pump, so a condition that already holds returns true
  // without pumping.
  while (!done()) {
    // Giving up returns false instead of hanging, so the caller's EXPECT or ASSERT can name the
    // request that got stuck.
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.Pump();
    std::this_thread::yield();
  }
  return true;
}

// One request through the client, checked to be answered from Pump() exactly once.
struct Outcome {
  // Counts callbacks rather than noting that one came, so that a second delivery shows up as 2.
  int calls = 0;
  bool calledInsideRequest = false;
  HttpAnswer answer;
};

Outcome RunOne(platform::HttpClient& client, HttpRequest request) {
  Outcome out;
  // Stays true until Request returns. A callback run from within that call would therefore record
  // itself in calledInsideRequest, while one run from a later Pump finds it false.
  bool insideRequest = true;
  client.Request(std::move(request), [&](HttpAnswer answer) {
    ++out.calls;
    out.calledInsideRequest = out.calledInsideRequest || insideRequest;
    out.answer = std::move(answer);
  });
  insideRequest = false;
  // Holds even for requests the client refuses at once: their answer must wait for a Pump as well,
  // which the tests of unusable and cancelled requests build on.
  EXPECT_EQ(out.calls, 0) << "answered inside Request";
  EXPECT_TRUE(PumpUntil(client, [&] { return out.calls > 0; })) << "no callback in time";
  for (int i = 0; i < 20; ++i) client.Pump();  // a second delivery would show here
  return out;
}

// An answer too large to be decoded in one Pump: a list of records of about 2 MB.
const std::string& LargeText() {
  // Built on first use and then shared. Initialisation of a local static is thread-safe, which
  // matters because the server's handler threads and the test thread both call this, and the
  // returned reference stays valid for the whole run.
  static const std::string text = [] {
    Value games = Value::array();
    // Each record carries 200 bytes of description plus its other fields, so 8000 of them come to
    // about 2 MB. The ratings are multiples of 0.25, which a double holds exactly, so printing and
    // parsing them cannot change their value.
    for (int id = 1; id <= 8000; ++id) {
      games.push_back({{"ID", id},
                       {"name", "Game " + std::to_string(id)},
                       {"description", std::string(200, 'd')},
                       {"rating", id * 0.25}});
    }
    return platform::DumpJson(Value{{"status", true}, {"games", games}});
  }();
  return text;
}

// The same, cut short by one byte: not JSON.
std::string LargeBrokenText() {
  // The byte removed is the outer object's closing brace, so the text is well formed up to its
  // very end and the mistake can only be found after all of it has been read.
  return LargeText().substr(0, LargeText().size() - 1);
}

// A cpp-httplib server on its own thread, with the routes the tests need.
class TestServer {
 public:
  // What the /echo handler saw of one request. Other routes record nothing here, so SeenRequests()
  // counts /echo traffic alone, while Requests() counts what the logger is told of on any route.
  struct Seen {
    std::string method;
    std::string body;
    httplib::Headers headers;
  };

  TestServer() {
    server_.Get("/record", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"name":"hub","games":[1,2]})", "application/json");
    });
    // The pattern admits digits only, so std::stoi has a number to read: /status/404 captures
    // "404" and answers with status 404. The body is the same for each status.
    server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content(R"({"status":false})", "application/json");
    });
    server_.Get("/invalid", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"name": oops)", "application/json");
    });
    server_.Get("/large", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(LargeText(), "application/json");
    });
    server_.Get("/large-broken", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(LargeBrokenText(), "application/json");
    });
    server_.Get("/number", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("42", "application/json");
    });
    // Announces 1000 bytes, sends 10, then drops the connection.
    server_.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
      // The length given here becomes the Content-Length, and returning false makes httplib
      // abandon the response. The client is thus left 990 bytes short of what it was promised.
      res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("0123456789", 10);
        return false;
      });
    });
    // Answers after half a second.
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      res.set_content(R"({"name":"hub","games":[1,2]})", "application/json");
    });
    // Answers only once the test releases it (after the client has given up).
    auto hold = [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mutex_);
      // wait() gives up the mutex while it sleeps, so the logger, the echo handler and the
      // counters go on working while a request is held. The predicate also covers a Release() that
      // came before the request: such a request is answered without waiting.
      released_cv_.wait(lock, [this] { return released_; });
      res.set_content("late", "text/plain");
    };
    server_.Get("/hold", hold);
    server_.Post("/hold", hold);
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the handler returns and the response can go out, so a test that has its
        // answer will find its request in SeenRequests().
        seen_.push_back({req.method, req.body, req.headers});
      }
      res.set_content(R"({"status":true})", "application/json");
    };
    server_.Post("/echo", echo);
    server_.Put("/echo", echo);
    server_.Patch("/echo", echo);
    server_.Delete("/echo", echo);
    server_.Get("/echo", echo);
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++requests_;
      // A client's connection has its own local port, so requests over one kept connection add the
      // same number again and the set does not grow. Three requests from one port leave a size of
      // 1.
      remotePorts_.insert(req.remote_port);
    });
    // Turns off Nagle's algorithm, so small responses are not held back waiting for more data.
    server_.set_tcp_nodelay(true);
    // Binding happens here and not on the server thread, so the port is known by the time the
    // constructor returns and Url() can be used straight away. The routes and the logger are set
    // before the thread starts, so it reads a finished configuration.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  ~TestServer() {
    // Must come first. A handler still waiting in /hold would block its worker thread, and the
    // listen call does not return before the workers have ended, so the join below would hang.
    Release();
    // stop() only takes effect once the accept loop runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    server_.stop();
    // The thread uses server_ and the handlers use the mutex and the lists, so it has to end
    // before those members are destroyed. Destroying a std::thread that is still joinable would
    // also terminate the process.
    thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Opens /hold for good: nothing sets the flag back, so requests to /hold made later are answered
  // at once. Calling it again does no harm, and the destructor does so after tests that released
  // already.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }

  int Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  size_t Connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return remotePorts_.size();
  }
  std::vector<Seen> SeenRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands out a copy made under the lock, so the caller can inspect it while server threads
    // append to the original.
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  int requests_ = 0;
  std::set<int> remotePorts_;
  std::vector<Seen> seen_;
};

// A loopback port with a bound socket that does not listen: connecting is refused.
class RefusedPort {
 public:
  RefusedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which asks the kernel to choose a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    // Reads back the port the kernel chose, as the address passed to bind() held only the 0.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  // The descriptor is kept open until here because the bound socket reserves the port. Were it
  // closed earlier, another process could take the port and start answering on it.
  ~RefusedPort() { close(fd_); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/record"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accepts connections, reads the request head and closes without a byte of answer.
class SilentCloser {
 public:
  SilentCloser() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Listening starts before the thread does, so a client that connects before the first accept()
    // waits in the queue instead of being refused.
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        int conn = accept(fd_, nullptr, nullptr);
        if (conn < 0) return;  // the listening socket was shut down
        std::string head;
        char buf[512];
        // The head may arrive in several pieces, so reading goes on until the blank line that ends
        // it has been seen. If the peer closes first or the read fails, the loop stops and what
        // came so far is kept.
        while (head.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = read(conn, buf, sizeof buf);
          if (n <= 0) break;
          head.append(buf, static_cast<size_t>(n));
        }
        {
          // Stored before the connection is closed. The client learns of its failure from the
          // close, so once its callback has run the head is already in Heads().
          std::lock_guard<std::mutex> lock(mutex_);
          heads_.push_back(head);
        }
        close(conn);
      }
    });
  }
  ~SilentCloser() {
    // Shutting down the listening socket wakes the thread from accept() with an error, which ends
    // its loop. The descriptor is closed only after the join, so the thread cannot call accept()
    // on a number that has been given to another file meanwhile.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/record"; }
  // The request heads read so far, as raw text.
  std::vector<std::string> Heads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> heads_;
};

// Members are built in the order they are declared and destroyed in reverse: the spy needs trace_
// to exist first, and the server goes before both. Clients are locals of the test bodies, so they
// are gone before any of these. The trace's own sink discards its text, and the tests read it
// through the spy.
class HttpCurlTest : public ::testing::Test {
 protected:
  platform::Trace trace_{[](std::string_view) {}};
  headless::TraceSpy traceSpy_{trace_};
  TestServer server_;
};

// A small body is decoded at once; a large one over several steps, to the same answer.
TEST(HttpResponseDecoderTest, DecodesAsFromServerDoesSmallBodiesAtOnce) {
  struct Case {
    std::string text;
    bool atOnce;
  };
  // The rows sit on both sides of the size limit. Exactly kAtOnceBytes of spaces must still be
  // finished on construction, while the last row, three bytes longer with its brackets and digit,
  // must not. The limit thus belongs to the at-once side, whether or not the text is valid JSON.
  const std::vector<Case> cases = {
      {R"({"a":[1,2]})", true},
      {"oops", true},
      {"", true},
      {std::string(platform::HttpResponseDecoder::kAtOnceBytes, ' '), true},
      {LargeText(), false},
      {LargeBrokenText(), false},
      {"[" + std::string(platform::HttpResponseDecoder::kAtOnceBytes, ' ') + "1]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const platform::HttpHeaders headers = {{"Content-Type", "application/json"}};
    platform::HttpResponseDecoder decoder(200, "OK", c.text, headers);
    EXPECT_EQ(decoder.Finished(), c.atOnce);
    // Counts the steps that did not finish the work. A small body is done already, so the first
    // Step returns true and the count stays 0. A large one must need at least two calls with 64
    // KiB each.
    int steps = 0;
    while (!decoder.Step(64 << 10)) ++steps;
    EXPECT_EQ(steps > 0, !c.atOnce);
    const platform::HttpResponse got = decoder.Take();
    const platform::HttpResponse want =
        platform::HttpResponse::FromServer(200, "OK", c.text, headers);
    EXPECT_EQ(got.statusCode, want.statusCode);
    EXPECT_EQ(got.statusMessage, want.statusMessage);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.data, want.data);
    // The kind of the top-level value is compared separately, so a result that compares equal but
    // is of another kind, such as another type of number, would still show.
    EXPECT_EQ(got.data.type(), want.data.type());
    ASSERT_EQ(got.headers.size(), 1u);
    EXPECT_EQ(got.headers[0].value, "application/json");
  }
}

// Two sorts of failure are kept apart. A refused connection yields an answer with the status
// kHttpNoConnection. A connection lost part-way, a time-out or an oversized body yields no answer
// at all, so the callback gets an empty HttpAnswer.
TEST_F(HttpCurlTest, AnswersAreDeliveredFromPumpAsTheServerGaveThem) {
  RefusedPort refused;
  SilentCloser closer;
  enum class Where { kServer, kRefused, kCloser };
  struct Case {
    const char* name;
    // Chooses which of the three servers gives the URL. The path counts for kServer alone, as the
    // other two have one fixed URL.
    Where where;
    std::string path;
    HttpClientOptions options;
    bool answered;  // false: the callback gets nothing
    int status = 0;
    std::string statusMessage;
    std::string text;
    Value data;
  };
  HttpClientOptions shortRequest;
  // /hold is not released until after the loop, so this limit is the only thing that can end that
  // row, however slow the machine is.
  shortRequest.requestTimeoutSeconds = 0.3;
  HttpClientOptions tinyBodies;
  // The body of /record is 28 bytes long, so a limit of 16 must reject it although the response
  // itself is in order.
  tinyBodies.maxBodyBytes = 16;
  const Value statusFalse = {{"status", false}};
  const std::vector<Case> cases = {
      {"200 with a record",
       Where::kServer,
       "/record",
       {},
       true,
       200,
       "OK",
       R"({"name":"hub","games":[1,2]})",
       Value{{"name", "hub"}, {"games", {1, 2}}}},
      {"401",
       Where::kServer,
       "/status/401",
       {},
       true,
       401,
       "Unauthorized",
       R"({"status":false})",
       statusFalse},
      {"404",
       Where::kServer,
       "/status/404",
       {},
       true,
       404,
       "Not Found",
       R"({"status":false})",
       statusFalse},
      {"500",
       Where::kServer,
       "/status/500",
       {},
       true,
       500,
       "Internal Server Error",
       R"({"status":false})",
       statusFalse},
      {"503",
       Where::kServer,
       "/status/503",
       {},
       true,
       503,
       "Service Unavailable",
       R"({"status":false})",
       statusFalse},
      {"504",
       Where::kServer,
       "/status/504",
       {},
       true,
       504,
       "Gateway Timeout",
       R"({"status":false})",
       statusFalse},
      {"invalid JSON keeps the raw text",
       Where::kServer,
       "/invalid",
       {},
       true,
       200,
       "OK",
       R"({"name": oops)",
       Value()},
      {"a bare number", Where::kServer, "/number", {}, true, 200, "OK", "42", Value(42)},
      {"a large record",
       Where::kServer,
       "/large",
       {},
       true,
       200,
       "OK",
       LargeText(),
       Value::parse(LargeText())},
      {"a large body that is not JSON keeps the raw text",
       Where::kServer,
       "/large-broken",
       {},
       true,
       200,
       "OK",
       LargeBrokenText(),
       Value()},
      {"refused port", Where::kRefused, "", {}, true, platform::kHttpNoConnection, "", "", Value()},
      {"closed without an answer", Where::kCloser, "", {}, false, 0, "", "", Value()},
      {"closed in the middle of the body", Where::kServer, "/drop", {}, false, 0, "", "", Value()},
      {"slower than the whole-request time-out", Where::kServer, "/hold", shortRequest, false, 0,
       "", "", Value()},
      {"body above the accepted size", Where::kServer, "/record", tinyBodies, false, 0, "", "",
       Value()},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each row, so no kept connection and no options carry over from the row
    // before. The trace is shared, which lets the checks after the loop cover all rows together.
    CurlHttpClient client(trace_, c.options);
    std::string url = c.where == Where::kRefused  ? refused.Url()
                      : c.where == Where::kCloser ? closer.Url()
                                                  : server_.Url(c.path);
    // The token is a marker: it goes out with each request, and the check after the loop requires
    // that it turns up nowhere in the trace.
    Outcome out = RunOne(client, HttpRequest::Get(url, {{"Authorization", "Bearer row-secret"}}));
    EXPECT_FALSE(out.calledInsideRequest);
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(client.PendingCount(), 0u);
    // An ASSERT and not an EXPECT, because the lines below dereference the answer and must not run
    // when it is missing.
    ASSERT_EQ(out.answer.has_value(), c.answered);
    if (c.answered) {
      EXPECT_EQ(out.answer->statusCode, c.status);
      // Only the presence of a message is required here. Its wording describes the connection
      // error and is not fixed by the table.
      if (c.status == platform::kHttpNoConnection) {
        EXPECT_FALSE(out.answer->statusMessage.empty());
      } else {
        EXPECT_EQ(out.answer->statusMessage, c.statusMessage);
      }
      EXPECT_EQ(out.answer->text, c.text);
      EXPECT_EQ(out.answer->data, c.data);
    }
  }
  server_.Release();
  EXPECT_EQ(traceSpy_.CountContaining("row-secret"), 0u);
  EXPECT_TRUE(traceSpy_.Contains("no connection"));
  EXPECT_TRUE(traceSpy_.Contains("no answer"));
}

TEST_F(HttpCurlTest, RequestsArriveAsSent) {
  struct Case {
    const char* name;
    HttpRequest request;
    std::string method;
    std::string body;
    const char* contentType;  // null: the request must carry none
  };
  // X-Order appears twice to show that repeated headers are neither merged nor reordered. X-Empty
  // is a special case for libcurl, which takes "X-Empty:" as an order to leave the header out and
  // sends an empty one only when given "X-Empty;".
  const platform::HttpHeaders headers = {{"Authorization", "Bearer s3cret"},
                                         {"X-Order", "first"},
                                         {"X-Order", "second"},
                                         {"X-Empty", ""}};
  const Value json = {{"name", "Zoë"}, {"fields", {{"a", 1}}}};
  HttpRequest put;
  put.method = "PUT";
  put.url = server_.Url("/echo");
  put.headers = headers;
  // A raw body gets no type from the client, so the request names its own, and the server must see
  // exactly that one.
  put.headers.push_back({"Content-Type", "text/plain"});
  put.body = "raw text";
  HttpRequest del;
  del.method = "DELETE";
  del.url = server_.Url("/echo");
  del.headers = headers;
  const std::vector<Case> cases = {
      {"POST with a JSON body", HttpRequest::PostJson(server_.Url("/echo"), json, headers), "POST",
       platform::DumpJson(json), "application/json"},
      {"POST with an empty body", HttpRequest::Post(server_.Url("/echo"), headers), "POST", "",
       nullptr},
      {"GET", HttpRequest::Get(server_.Url("/echo"), headers), "GET", "", nullptr},
      {"PUT with a raw body", put, "PUT", "raw text", "text/plain"},
      {"DELETE without a body", del, "DELETE", "", nullptr},
  };

  CurlHttpClient client(trace_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one server, so the count beforehand is what proves that this request arrived
    // exactly once.
    size_t before = server_.SeenRequests().size();
    Outcome out = RunOne(client, c.request);
    ASSERT_TRUE(out.answer.has_value());
    EXPECT_EQ(out.answer->statusCode, 200);
    EXPECT_EQ(out.answer->data, Value({{"status", true}}));
    auto seen = server_.SeenRequests();
    ASSERT_EQ(seen.size(), before + 1);
    const auto& got = seen.back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.headers.count("Authorization"), 1u);
    EXPECT_EQ(got.headers.find("Authorization")->second, "Bearer s3cret");
    std::vector<std::string> order;
    for (auto [it, end] = got.headers.equal_range("X-Order"); it != end; ++it) {
      order.push_back(it->second);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // libcurl may add "Expect: 100-continue" to larger uploads on its own, which makes it wait for
    // the server before sending the body. The client must suppress that.
    EXPECT_EQ(got.headers.count("Expect"), 0u);
    if (c.contentType != nullptr) {
      ASSERT_EQ(got.headers.count("Content-Type"), 1u);
      EXPECT_EQ(got.headers.find("Content-Type")->second, c.contentType);
    } else {
      // libcurl gives a POST a form content type unless told otherwise, so the row with an empty
      // POST would fail here if that default got through.
      EXPECT_EQ(got.headers.count("Content-Type"), 0u);
    }
    // A POST must state its length even when it is 0; otherwise a length is required only where
    // there is a body. It counts bytes: "raw text" gives 8.
    if (c.method == "POST" || !c.body.empty()) {
      ASSERT_EQ(got.headers.count("Content-Length"), 1u);
      EXPECT_EQ(got.headers.find("Content-Length")->second, std::to_string(c.body.size()));
    }
  }
  EXPECT_EQ(traceSpy_.CountContaining("s3cret"), 0u);

  // The raw head of a POST with an empty body: nothing added but what HTTP/1.1 needs, and a
  // header with an empty value is sent empty, not dropped.
  SilentCloser raw;
  // The outcome is ignored, since this server closes without answering. What matters is the head
  // it has stored by then.
  RunOne(client, HttpRequest::Post(raw.Url(), headers));
  // Exactly one head also shows that the client did not send the POST a second time after the
  // connection was closed.
  ASSERT_EQ(raw.Heads().size(), 1u);
  const std::string head = raw.Heads()[0];
  // rfind with position 0 can match only at the very start, so this tests that the head begins
  // with the request line.
  EXPECT_EQ(head.rfind("POST /record HTTP/1.1\r\n", 0), 0u) << head;
  // The leading line break ties each pattern to the start of a header line, and the last one
  // demands that the two X-Order lines follow each other directly.
  for (const char* line : {"\r\nContent-Length: 0\r\n", "\r\nX-Empty:\r\n",
                           "\r\nX-Order: first\r\nX-Order: second\r\n"}) {
    EXPECT_NE(head.find(line), std::string::npos) << line << " in " << head;
  }
  EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
  EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
}

// Finished requests' handles serve later ones, also after a request that failed or was
// cancelled: each request arrives with its own method, body and headers and runs under the
// options of its own time, whatever the one before it on the same handle carried.
TEST_F(HttpCurlTest, ALaterRequestCarriesNothingOfTheOneBefore) {
  RefusedPort refused;
  auto custom = [this](const char* method, std::string body, platform::HttpHeaders headers) {
    HttpRequest r;
    r.method = method;
    r.url = server_.Url("/echo");
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
  };
  // Both headers would be noticed if they leaked: the step after a marked one is unmarked and must
  // show no X-Mark and, unless it is a POST, no Content-Type.
  const platform::HttpHeaders marked = {{"X-Mark", "earlier"}, {"Content-Type", "text/plain"}};
  HttpClientOptions defaults;
  HttpClientOptions shortRequest;
  shortRequest.requestTimeoutSeconds = 0.3;
  HttpClientOptions tinyBodies;
  tinyBodies.maxBodyBytes = 16;
  // Hides the struct of the same name inside this test, which is why the result of RunOne is
  // written ::Outcome below.
  enum class Outcome { kEchoed, kRecord, kNone, kNoConnection, kCancelled };
  struct Step {
    const char* what;
    HttpRequest request;
    HttpClientOptions options;
    Outcome outcome;
    const char* method = "";  // of an echoed request
    const char* body = "";
    bool marked = false;
  };
  // The order is part of the test: a step that leaves something behind (a body, a method, headers,
  // a short time-out, a small size limit) is followed by one that would fail if it stuck. The
  // /slow row takes 500 ms, so the earlier limit of 300 ms would cut it off. Keep such pairs
  // together when adding rows.
  const std::vector<Step> steps = {
      {"DELETE with headers", custom("DELETE", "", marked), defaults, Outcome::kEchoed, "DELETE",
       "", true},
      {"GET", HttpRequest::Get(server_.Url("/echo")), defaults, Outcome::kEchoed, "GET"},
      {"PUT with a body and headers", custom("PUT", "raw text", marked), defaults, Outcome::kEchoed,
       "PUT", "raw text", true},
      {"GET after a body", HttpRequest::Get(server_.Url("/echo")), defaults, Outcome::kEchoed,
       "GET"},
      {"POST of JSON", HttpRequest::PostJson(server_.Url("/echo"), Value{{"a", 1}}), defaults,
       Outcome::kEchoed, "POST", R"({"a":1})"},
      {"PATCH", custom("PATCH", "p", {}), defaults, Outcome::kEchoed, "PATCH", "p"},
      {"GET after PATCH", HttpRequest::Get(server_.Url("/echo")), defaults, Outcome::kEchoed,
       "GET"},
      {"timed out", HttpRequest::Get(server_.Url("/hold"), marked), shortRequest, Outcome::kNone},
      // Slower than the time-out before it: answered under its own.
      {"slow, after a time-out", HttpRequest::Get(server_.Url("/slow")), defaults,
       Outcome::kRecord},
      {"answer too large", HttpRequest::Get(server_.Url("/record")), tinyBodies, Outcome::kNone},
      {"the same, after it", HttpRequest::Get(server_.Url("/record")), defaults, Outcome::kRecord},
      {"connection refused", custom("PUT", "raw text", marked), defaults, Outcome::kNoConnection},
      {"GET after a refused PUT", HttpRequest::Get(server_.Url("/echo")), defaults,
       Outcome::kEchoed, "GET"},
      {"cancelled on its way", custom("POST", "gone", marked), defaults, Outcome::kCancelled},
      {"GET after a cancelled POST", HttpRequest::Get(server_.Url("/echo")), defaults,
       Outcome::kEchoed, "GET"},
  };
  CurlHttpClient client(trace_);
  // Counts the echoed steps alone. As only /echo fills SeenRequests(), comparing the two also
  // shows that the refused PUT and the cancelled POST did not turn up there.
  size_t echoed = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Options are changed on the one client instead of making another, so that handles are reused
    // from step to step.
    client.SetOptions(step.options);
    HttpRequest request = step.request;
    if (step.outcome == Outcome::kNoConnection) request.url = refused.Url();
    if (step.outcome == Outcome::kCancelled) {
      // Held by the server until the client has let it go.
      request.url = server_.Url("/hold");
      bool called = false;
      const auto id = client.Request(request, [&](HttpAnswer) { called = true; });
      // Lets the transfer get under way, so that the cancel hits a handle in use. It cannot finish
      // meanwhile, because nothing releases /hold during this test, so Cancel must still find it
      // pending.
      for (int i = 0; i < 5; ++i) client.Pump();
      EXPECT_TRUE(client.Cancel(id));
      for (int i = 0; i < 5; ++i) client.Pump();
      EXPECT_FALSE(called);
      continue;
    }
    const ::Outcome out = RunOne(client, request);
    switch (step.outcome) {
      case Outcome::kNone:
        EXPECT_FALSE(out.answer.has_value());
        break;
      case Outcome::kNoConnection:
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_EQ(out.answer->statusCode, platform::kHttpNoConnection);
        break;
      case Outcome::kRecord:
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_EQ(out.answer->statusCode, 200);
        EXPECT_EQ(out.answer->data, Value({{"name", "hub"}, {"games", {1, 2}}}));
        break;
      case Outcome::kEchoed: {
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_EQ(out.answer->statusCode, 200);
        EXPECT_EQ(out.answer->data, Value({{"status", true}}));
        const auto seen = server_.SeenRequests();
        ASSERT_EQ(seen.size(), ++echoed);
        EXPECT_EQ(seen.back().method, step.method);
        EXPECT_EQ(seen.back().body, step.body);
        EXPECT_EQ(seen.back().headers.count("X-Mark"), step.marked ? 1u : 0u);
        EXPECT_EQ(seen.back().headers.count("Expect"), 0u);
        // A POST is left out because the JSON one rightly carries a type of its own, and marked
        // steps send text/plain. The unmarked PATCH has a body but no type, so it must arrive
        // without one.
        if (!step.marked && std::string(step.method) != "POST") {
          EXPECT_EQ(seen.back().headers.count("Content-Type"), 0u);
        }
        break;
      }
      case Outcome::kCancelled:
        break;
    }
  }
  EXPECT_EQ(client.PendingCount(), 0u);
}

TEST_F(HttpCurlTest, SequentialRequestsReuseOneConnection) {
  CurlHttpClient client(trace_);
  for (int i = 0; i < 3; ++i) {
    Outcome out = RunOne(client, HttpRequest::Get(server_.Url("/record")));
    ASSERT_TRUE(out.answer.has_value());
    EXPECT_EQ(out.answer->statusCode, 200);
  }
  EXPECT_EQ(server_.Requests(), 3);
  // One distinct remote port for three requests means that the second and third went over the
  // first one's connection.
  EXPECT_EQ(server_.Connections(), 1u);
}

// On a kept connection a request is on its way as it is made, before any Pump; its answer
// still comes from a Pump.
TEST_F(HttpCurlTest, ARequestOnAKeptConnectionGoesOutAsItIsMade) {
  CurlHttpClient client(trace_);
  // Opens the connection that the next request is to find ready.
  ASSERT_TRUE(RunOne(client, HttpRequest::Get(server_.Url("/record"))).answer.has_value());
  bool answered = false;
  client.Request(HttpRequest::Get(server_.Url("/record")), [&](HttpAnswer) { answered = true; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Deliberately runs no Pump. The server can log the second request only if Request itself has
  // put it on the wire.
  while (server_.Requests() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(server_.Requests(), 2) << "the request waited for a Pump";
  EXPECT_FALSE(answered);
  // Also sees to it that the callback has run before the local flag it refers to goes out of
  // scope.
  EXPECT_TRUE(PumpUntil(client, [&] { return answered; }));
}

// Requests that must not go out at all: refused before sending, answered as no connection.
TEST_F(HttpCurlTest, UnusableRequestsNeverReachTheServer) {
  // Starts from a GET that would succeed and changes one thing, so a refusal can only be due to
  // that change.
  auto with = [&](auto change) {
    HttpRequest request = HttpRequest::Get(server_.Url("/echo"));
    change(request);
    return request;
  };
  struct Case {
    const char* name;
    HttpRequest request;
  };
  const std::vector<Case> cases = {
      {"method with a space", with([](HttpRequest& r) { r.method = "GE T"; })},
      {"empty method", with([](HttpRequest& r) { r.method = ""; })},
      {"header name with a colon", with([](HttpRequest& r) {
         // Sent as it stands, this would read "X-A: b: c", a header X-A with the value "b: c"
         // instead of the name that was given.
         r.headers = {{"X-A: b", "c"}};
       })},
      {"header value smuggling a line", with([](HttpRequest& r) {
         // Written out unchecked, the value would end its line early and the rest would reach the
         // server as a second header, X-Injected.
         r.headers = {{"X-A", "b\r\nX-Injected: 1"}};
       })},
      {"URL with a space", with([&](HttpRequest& r) { r.url = server_.Url("/echo x"); })},
      {"URL with a line break",
       with([&](HttpRequest& r) { r.url = server_.Url("/echo\r\nX-Url: 1"); })},
      {"file URL", with([](HttpRequest& r) { r.url = "file:///etc/passwd"; })},
      {"not a URL", with([](HttpRequest& r) { r.url = "::"; })},
  };
  CurlHttpClient client(trace_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = RunOne(client, c.request);
    EXPECT_FALSE(out.calledInsideRequest);
    ASSERT_TRUE(out.answer.has_value());
    EXPECT_EQ(out.answer->statusCode, platform::kHttpNoConnection);
    EXPECT_FALSE(out.answer->statusMessage.empty());
    // Empty text and null data matter most for the file URL: libcurl can read local files itself,
    // and a file's contents would show up here.
    EXPECT_TRUE(out.answer->text.empty());
    EXPECT_TRUE(out.answer->data.is_null());
  }
  EXPECT_EQ(server_.Requests(), 0);
  EXPECT_EQ(traceSpy_.CountContaining("X-Injected"), 0u);  // header values are never traced
  // One of the URLs contains a line break. It must not get into the trace as it is, where it would
  // split one entry into two.
  EXPECT_EQ(traceSpy_.CountContaining("\n"), 0u);
  EXPECT_EQ(traceSpy_.CountContaining("\r"), 0u);
}

TEST_F(HttpCurlTest, CancelledRequestsGetNoCallback) {
  CurlHttpClient client(trace_);
  int heldCalls = 0;
  int refusedCalls = 0;
  auto held =
      client.Request(HttpRequest::Get(server_.Url("/hold")), [&](HttpAnswer) { ++heldCalls; });
  // Refused requests are answered from Pump too, so cancelling one in time silences it.
  auto refused = client.Request(HttpRequest::Get("file:///x"), [&](HttpAnswer) { ++refusedCalls; });
  EXPECT_EQ(client.PendingCount(), 2u);
  EXPECT_TRUE(client.Cancel(held));
  EXPECT_TRUE(client.Cancel(refused));
  // A request that has been cancelled is no longer known, so a second cancel returns false, just
  // like an id that was never handed out.
  EXPECT_FALSE(client.Cancel(held));
  EXPECT_FALSE(client.Cancel(12345));
  EXPECT_EQ(client.PendingCount(), 0u);
  // Now the server does answer the held request. Its callback must stay silent all the same while
  // RunOne goes on pumping below.
  server_.Release();

  // A later request on the same client still works, and the cancelled ones stay silent.
  Outcome out = RunOne(client, HttpRequest::Get(server_.Url("/record")));
  ASSERT_TRUE(out.answer.has_value());
  EXPECT_EQ(out.answer->statusCode, 200);
  EXPECT_EQ(heldCalls, 0);
  EXPECT_EQ(refusedCalls, 0);
}

TEST_F(HttpCurlTest, CallbacksMayThrowOrChainRequests) {
  CurlHttpClient client(trace_);
  std::vector<std::string> got;
  auto throwing = [&](HttpAnswer) {
    got.push_back("first");
    // The exception must stay inside Pump: PumpUntil does not catch it, so an escape would fail
    // the test. It must not keep the other answers from being delivered either, and its text is
    // expected in the trace.
    throw std::runtime_error("handler failed");
  };
  client.Request(HttpRequest::Get(server_.Url("/record")), throwing);
  client.Request(HttpRequest::Get(server_.Url("/number")), [&](HttpAnswer answer) {
    got.push_back("second:" + (answer ? answer->text : std::string("none")));
    // Makes a request while Pump is running callbacks, which the client has to allow. The inner
    // callback refers to the test's own locals, not to the outer callback, so it may run after
    // that one is gone.
    client.Request(HttpRequest::Get(server_.Url("/status/404")), [&](HttpAnswer chained) {
      got.push_back("chained:" + std::to_string(chained ? chained->statusCode : 0));
    });
  });
  ASSERT_TRUE(PumpUntil(client, [&] { return got.size() == 3; }));
  // The two first answers may arrive in either order, and the chained one may overtake
  // the throwing one; only the chain's own order is fixed.
  auto at = [&](const std::string& entry) { return std::find(got.begin(), got.end(), entry); };
  EXPECT_NE(at("first"), got.end());
  ASSERT_NE(at("second:42"), got.end());
  ASSERT_NE(at("chained:404"), got.end());
  // Positions in the vector stand for the order of delivery, so this says that the chained answer
  // came after the one that asked for it.
  EXPECT_LT(at("second:42"), at("chained:404"));
  EXPECT_TRUE(traceSpy_.Contains("handler failed"));
  EXPECT_EQ(client.PendingCount(), 0u);
}

// A clock that moves `step` seconds every time it is read (0: it stands still).
class SteppingClock final : public platform::Clock {
 public:
  explicit SteppingClock(double step) : step_(step) {}
  // Moves first and then returns, so a step of 1 reads 1, 2, 3 and so on. Two readings are then a
  // whole second apart, far beyond a budget of 0.004, while a step of 0 lets no time pass at all.
  double Now() const override { return now_ += step_; }

 private:
  double step_;
  // Mutable because Now() is const in the interface but has to advance the time.
  mutable double now_ = 0;
};

// A chain of `links` requests to `url`, each made by the answer of the one before.
struct Chain {
  // The callbacks hold a pointer to the Chain, so it must stay where it is and outlive the last
  // request it has made.
  CurlHttpClient& client;
  std::string url;
  int links;
  int answered = 0;

  void Next() {
    client.Request(HttpRequest::Get(url), [this](HttpAnswer) {
      // With 5 links, answers 1 to 4 each make another request and the fifth makes none, so 5
      // requests go out in all, the first coming from the caller's Next().
      if (++answered < links) Next();
    });
  }
  // Starts the chain; returns the links answered by the first Pump that delivered any, each
  // Pump in a tick that has run `tickSeconds` so far.
  int LinksInOnePump(double tickSeconds = 0) {
    Next();
    while (answered == 0) client.Pump(tickSeconds);
    // Pumps that delivered nothing leave the count at 0 and the loop going, so the number returned
    // belongs to a single Pump.
    return answered;
  }
};

// A request made by a callback goes out from the Pump that ran the callback, and that Pump
// waits for its answer as long as its budget lasts, and its tick is young enough: a chain of
// quick answers moves several links a tick, but never makes a long tick longer.
TEST_F(HttpCurlTest, AChainedRequestIsSentByTheSamePumpAndAnsweredWithinItsBudget) {
  struct Case {
    const char* what;
    double budget;
    double clockStep;
    double tickSeconds;  // how long the Pump's tick has run when it is called
    int linksInOnePump;
  };
  // Budget and age of the tick are varied separately. With the clock standing still the budget
  // cannot run out, so in the last three rows the age alone decides: 0.009 still lets the chain
  // run, 0.010 already stops it, so the limit itself counts as too old.
  const Case cases[] = {
      {"no budget: sent, answer left to the next Pump", 0, 0, 0, 1},
      {"the budget gone at once", 0.004, 1, 0, 1},
      {"the budget never running out: the whole chain", 0.004, 0, 0, 5},
      {"a tick short of its limit: the whole chain", 0.004, 0, 0.009, 5},
      {"a tick at its limit: sent, answer left to the next tick", 0.004, 0, 0.010, 1},
      {"a tick long past it", 0.004, 0, 0.030, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpClientOptions options;
    options.pumpBudgetSeconds = c.budget;
    // Declared before the client, which is given a pointer to it, so that it is destroyed after
    // the client.
    SteppingClock clock(c.clockStep);
    CurlHttpClient client(trace_, options, &clock);
    const int before = server_.Requests();
    Chain chain{client, server_.Url("/record"), 5};
    EXPECT_EQ(chain.LinksInOnePump(c.tickSeconds), c.linksInOnePump);
    if (c.linksInOnePump < 5) {
      // No more Pumps: the server still gets the chained request.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Two more than before: the first link, already answered, and the second, made in its
      // callback. Reaching that number without another Pump shows that the Pump which ran the
      // callback also sent the request.
      while (server_.Requests() < before + 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_EQ(server_.Requests(), before + 2);
    }
    // Later Pumps have to finish the chain in each case, so a spent budget delays links but loses
    // none.
    ASSERT_TRUE(PumpUntil(client, [&] { return chain.answered == 5; }));
    EXPECT_EQ(client.PendingCount(), 0u);
  }
}

// A Pump waits only for the requests its own callbacks made: one that was already on its way
// (here one the server holds) does not keep it, whatever the budget.
TEST_F(HttpCurlTest, APumpNeverWaitsForARequestMadeBeforeIt) {
  HttpClientOptions options;
  // Long enough that a Pump wrongly waiting for the held request would stand out: it could not
  // return before the 30 seconds were over.
  options.requestTimeoutSeconds = 30;
  // With time standing still the budget cannot end a Pump, so what it returns for must be that its
  // own callbacks' requests are answered.
  SteppingClock standing(0);
  CurlHttpClient client(trace_, options, &standing);
  bool held = false;
  client.Request(HttpRequest::Get(server_.Url("/hold")), [&](HttpAnswer) { held = true; });
  Chain chain{client, server_.Url("/record"), 3};
  // All three links in one Pump show that it does wait for requests its callbacks make, even while
  // an older one is still open on the same client.
  EXPECT_EQ(chain.LinksInOnePump(), 3);
  // A Pump that waited for it would only return once it timed out, with its callback run.
  for (int i = 0; i < 5; ++i) client.Pump();
  EXPECT_FALSE(held);
  server_.Release();
  // Confirms that the held request was alive all along and had merely not been waited for.
  ASSERT_TRUE(PumpUntil(client, [&] { return held; }));
}

}  // namespace

/*
 * Drives a Bus through subscribe, send and unsubscribe, and checks who was called, in what order
 * and with what payload. The handlers push tags into the shared `calls` vector, so comparing that
 * vector with an expected list checks count and order at once. Several tests change the
 * subscriptions from inside a running handler, the case where a delivery loop breaks most easily.
 * Spies on the trace and the bus show what the tags cannot: traced errors and the order of nested
 * sends.
 */
#include "platform/bus.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "headless/spies.h"
#include "platform/trace.h"

namespace {

using platform::Bus;
using platform::Payload;
using platform::Value;

struct BusTest : ::testing::Test {
  // Declared first because traceSpy and bus are both constructed from it; being destroyed last, it
  // outlives them.
  platform::Trace trace{[](std::string_view) {}};
  headless::TraceSpy traceSpy{trace};
  Bus bus{trace};
  std::vector<std::string> calls;

  platform::Handler Record(std::string tag) {
    // The tag is captured by copy, since the handler runs long after Record has returned.
    return [this, tag](const std::string&, const Payload&) { calls.push_back(tag); };
  }
};

TEST_F(BusTest, DeliversInSubscriptionOrderAndResubscribeReplacesInPlace) {
  // Only the addresses of these ints matter: each serves as the owner key of a subscription.
  int a = 0, b = 0, c = 0;
  bus.Subscribe("E", &a, Record("a"));
  bus.Subscribe("E", &b, Record("b"));
  bus.Subscribe("E", &c, Record("c"));
  bus.Subscribe("E", &a, Record("a2"));  // replaces, keeps its place, never doubles
  bus.Send("E");
  EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b", "c"}));
  EXPECT_EQ(bus.SubscriberCount("E"), 3u);
}

TEST_F(BusTest, UnsubscribedDuringDeliveryIsNotCalledAndNewcomerWaitsForNextMessage) {
  int a = 0, b = 0, c = 0;
  bus.Subscribe("E", &a, [&](const std::string&, const Payload&) {
    calls.push_back("a");
    // b is still waiting for its turn in this same delivery, and c joins it while it runs; neither
    // may be called for the first message.
    bus.Unsubscribe("E", &b);
    bus.Subscribe("E", &c, Record("c"));
  });
  bus.Subscribe("E", &b, Record("b"));
  bus.Send("E");
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
  calls.clear();
  bus.Send("E");
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
}

TEST_F(BusTest, UnsubscribeAllDuringDeliveryStopsTheRestOfThatOwner) {
  int a = 0, b = 0;
  bus.Subscribe("E", &a, [&](const std::string&, const Payload&) {
    calls.push_back("a");
    bus.UnsubscribeAll(&b);
  });
  bus.Subscribe("E", &b, Record("b"));
  // A second event for the same owner shows that UnsubscribeAll is not limited to the event being
  // delivered.
  bus.Subscribe("F", &b, Record("bf"));
  bus.Send("E");
  bus.Send("F");
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
  EXPECT_FALSE(bus.IsSubscribed("F", &b));
}

TEST_F(BusTest, ThrowingHandlerIsTracedAndTheDeliveryGoesOn) {
  int a = 0, b = 0;
  bus.Subscribe("E", &a,
                [](const std::string&, const Payload&) { throw std::runtime_error("boom"); });
  bus.Subscribe("E", &b, Record("b"));
  bus.Send("E");
  EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(traceSpy.Contains("[ERROR]"));
  EXPECT_TRUE(traceSpy.Contains("boom"));
}

TEST_F(BusTest, PayloadCarriesValueAndTypedRef) {
  struct Callbacks {
    int hits = 0;
  };
  auto cb = std::make_shared<Callbacks>();
  std::shared_ptr<Callbacks> got;
  std::shared_ptr<int> wrong;
  int owner = 0;
  bus.Subscribe("E", &owner, [&](const std::string&, const Payload& p) {
    EXPECT_EQ(p.value["k"], 1);
    got = p.Ref<Callbacks>();
    // Asking for a type other than the stored one yields null instead of a reinterpreted pointer.
    wrong = p.Ref<int>();
  });
  bus.Send("E", Payload(Value{{"k", 1}}, cb));
  EXPECT_EQ(got, cb);
  EXPECT_EQ(wrong, nullptr);
}

TEST_F(BusTest, SpyRecordsNestedSendsInOrder) {
  headless::BusSpy spy(bus);
  int a = 0;
  // B goes out while A is still being delivered, so the spy has to note A before this handler runs
  // to get A, B.
  bus.Subscribe("A", &a, [&](const std::string&, const Payload&) { bus.Send("B", Value(2)); });
  bus.Send("A", Value(1));
  EXPECT_EQ(spy.Names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(spy.Payloads("B").at(0), 2);
}

}  // namespace

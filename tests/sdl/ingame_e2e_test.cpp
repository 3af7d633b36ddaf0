// A player's road through the in-game dialogs, end to end: the desktop runner, headless
// against its in-process development servers, walks tests/e2e/ingame_walk.txt (install and
// launch a game, confirm the age, make an account in the in-game sign-up form, sign in with
// it in the in-game sign-in form after a refused try, read the terms, return to the hub and
// use its screens). Every `expect` of the walk must hold; afterwards the hub's data folder
// holds a signed-in account whose tokens are kept out of the document store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/store.h"
#include "platform/trace.h"
#include "sdl_fixture.h"

namespace sdl_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(InGameE2eTest, SignedInThroughTheInGameFormsTheHubGoesOnSignedIn) {
  TempDir dir;
  const std::string data = dir / "data";
  const std::string command = std::string(HUB_PROGRAM) + " --headless --data " + data +
                              " --screenshot " + dir / "shots" + " --script " + HUB_SOURCE_DIR +
                              "/tests/e2e/ingame_walk.txt >" + dir / "log" + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir / "log");
  const std::string log = ReadAll(dir / "log");
  EXPECT_NE(log.find("[account] Sign-in refused"), std::string::npos);
  EXPECT_NE(log.find("[RUNNER] stand-in game ended"), std::string::npos);
  EXPECT_EQ(log.find("secret12"), std::string::npos) << "nothing typed reaches the trace";

  platform::Trace trace;
  platform::DocumentStore store(data + "/store.sqlite",
                                std::string(HUB_SOURCE_DIR) + "/assets/store_defaults.json", trace);
  const platform::Value account = store.Find("zurireza/local", "name", "account");
  ASSERT_TRUE(account.is_object());
  EXPECT_EQ(account["data"].value("usertype", ""), "user");
  EXPECT_FALSE(account["data"].contains("access_token"));
  EXPECT_EQ(store.Find("zurireza/user", "name", "user_name").value("value", ""), "unknown")
      << "the sign-in reset the device's user records";
  EXPECT_NE(ReadAll(data + "/secrets.json").find("access"), std::string::npos);
}

}  // namespace
}  // namespace sdl_test

// A fixture for tests against the development servers: the servers on a free port (with cheap
// password hashing) and a fresh data folder, both gone after the test. A test's own TearDown
// ends its hub first and then calls this one; its SetUp calls this one first.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "devserver/devserver.h"

namespace hubtest {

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

  devserver::DevServer server_;
  std::string dir_;
};

}  // namespace hubtest

// What a run leaves where a secret must never be: every trace line, every analytics record
// and every row of the hub's store collections, as texts, and the check that none holds a
// secret (a password, a token, the device id).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/recording_bridge.h"
#include "headless/spies.h"
#include "platform/store.h"
#include "platform/value.h"

namespace hubtest {

inline void AppendRunRecords(std::vector<std::string>& records, const headless::TraceSpy& trace,
                             const headless::RecordingBridge& bridge,
                             const platform::DocumentStore& store) {
  for (const std::string& line : trace.Lines()) records.push_back("trace: " + line);
  for (const platform::Value& a : bridge.Args("LogAnalytics")) {
    records.push_back("analytics: " + platform::DumpJson(a));
  }
  for (const char* collection : {"zurireza/local", "zurireza/user", "zurireza/analitics",
                                 "zurireza/games", "zurireza/installed", "zurireza/series"}) {
    for (const platform::Value& row : store.FindAll(collection)) {
      records.push_back("store: " + platform::DumpJson(row));
    }
  }
}

inline void ExpectNoSecretIn(const std::vector<std::string>& records,
                             const std::vector<std::string>& secrets) {
  ASSERT_FALSE(records.empty());
  for (const std::string& secret : secrets) {
    ASSERT_FALSE(secret.empty()) << "an empty secret would match everything";
    for (const std::string& record : records) {
      EXPECT_EQ(record.find(secret), std::string::npos) << record;
    }
  }
}

}  // namespace hubtest

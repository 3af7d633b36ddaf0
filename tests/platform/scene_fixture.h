// Shared fixture of the scene tests: a whole headless engine and a spy on its trace.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/spies.h"
#include "headless/test_engine.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace scene_test {

struct SceneTest : ::testing::Test {
  headless::TestEngine te;
  headless::TraceSpy traceSpy{te.trace};
  platform::Scene& scene = te.scene;
  std::vector<std::string> log;

  // A layout on the hub level with an input rectangle of its whole size.
  platform::Object* Button(const std::string& name, double x, double y, double w = 100,
                           double h = 100, platform::Object* parent = nullptr) {
    platform::Object* o =
        scene.Create(platform::Kind::kLayout, name, parent ? parent : &scene.HubLevel());
    o->SetPosition(x, y);
    o->SetSize(w, h);
    o->SetInputRect({0, 0, w, h});
    return o;
  }

  platform::Callback Note(const std::string& entry) {
    return [this, entry] { log.push_back(entry); };
  }
  platform::PointerHandler NoteEvent(const std::string& entry) {
    return [this, entry](const platform::PointerEvent&) { log.push_back(entry); };
  }
};

}  // namespace scene_test

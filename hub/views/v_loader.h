// v_loader: the loader screen, the first scene of every run. Unlike the other screens the view
// root loads it and calls its Init during its own initialisation, before the first switch.
// For now it lays its layout out (the root centred on the screen, the background covering
// it, the content scaled by the scale factor); the consent step, the version check and the
// switch to the games list come with the loader feature.
#pragma once

#include "hub/contracts.h"
#include "hub/hub_env.h"

namespace hub {

class v_loader : public scene_module {
 public:
  static constexpr const char* kName = "v_loader";
  static constexpr const char* kTag = "[LOADER]";
  static constexpr const char* kBackground = "spr_v_loader_back";
  static constexpr const char* kContent = "obj_v_loader";
  static constexpr const char* kSpinner = "spr_v_loader_loading";
  // The background's drawn size before scaling.
  static constexpr double kBackgroundWidth = 1024;
  static constexpr double kBackgroundHeight = 2048;

  explicit v_loader(HubEnv& env);
  void Init(m_vazevev& root);

 private:
  template <class... A>
  void Trace(const A&... args) const;

  HubEnv& env_;
  m_vazevev* root_ = nullptr;
};

}  // namespace hub

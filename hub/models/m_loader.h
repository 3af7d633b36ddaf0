// m_loader: the loader model. It holds the one stored flag that the push-permission prompt
// has been offered: the "notifycation" record of "zurireza/local" ({name, value}), which the
// store's initial contents hold with value false.
#pragma once

#include "hub/models/model_base.h"
#include "hub/names.h"

namespace hub {

class m_loader : public model_base {
 public:
  static constexpr const char* kTag = "[LOADER]";
  static constexpr const char* kCollection = names::kLocalCollection;
  static constexpr const char* kRecordName = "notifycation";

  explicit m_loader(HubEnv& env) : model_base(env, kTag) {}
  void Initialize(m_vazevev& root) override;

  // The record's value; false when there is no record or its value is not true.
  bool IsUserNotifycationOn() const;
  // Sets the record's value to true; nothing is written when the record is missing.
  void SetUserNotifycation();
};

}  // namespace hub

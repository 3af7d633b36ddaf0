// m_vazevev: the model root. It loads every model registered in the module table in its load
// position, hands them out through its accessors, and owns the scene stack: screens are switched
// only through SceneSwitch, which tells the view root and the interface model by
// "Event_Scene_Updated".
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "hub/vazevev/vazevev.h"
#include "platform/registry.h"
#include "platform/value.h"

namespace hub {

class m_loader;
class m_net;
class m_notifications;
class m_interface;
class m_gameslist;
class m_gameseries;
class m_offers;
class m_settings;
class m_gamedescription;
class m_offerdescription;
class m_club;
class m_account;

class m_vazevev : public platform::Module {
 public:
  using Value = platform::Value;

  // Sent by SceneSwitch with {scene, prev, parameters} (each left out when it is nothing).
  static constexpr const char* Event_Scene_Updated = "Event_Scene_Updated";
  // Sent by the view root once every screen and widget is initialised.
  static constexpr const char* Event_View_Initialized = "Event_View_Initialized";

  explicit m_vazevev(HubEnv& env);
  ~m_vazevev() override;

  HubEnv& Env() const { return env_; }

  // Loads and initialises the models in load order, then starts the server client.
  void Initialize();

  // The models; null until loaded (a model's Initialize may use those loaded before it).
  m_loader* Loader() const;
  m_net* Net() const;
  m_interface* Interface() const;
  m_gameslist* GamesList() const;
  m_gameseries* GameSeries() const;
  m_offers* Offers() const;
  m_settings* Settings() const;
  m_gamedescription* GameDescription() const;
  m_offerdescription* OfferDescription() const;
  m_club* Club() const;
  m_account* Account() const;
  // Any model by its registered name ("net"); null until loaded or when it is no T.
  model_module* Model(const std::string& name) const;
  template <class T>
  T* Model(const std::string& name) const {
    return dynamic_cast<T*>(Model(name));
  }

  // The server client's answer, unchanged: true, false, or nothing before its first decision.
  std::optional<bool> IsOnline() const;

  // One trace line with "[MODEL] " before the arguments (models put their tag first).
  template <class... A>
  void Trace(const A&... args) const {
    env_.toolkit.Trace("[MODEL] ", args...);
  }

  // A forward switch pushes `scene` (whatever the stack holds); a back step pops the top. Then
  // "Event_Scene_Updated" goes out with {scene, prev, parameters} and the header bar, once it
  // exists, is told the scene. A switch naming a screen that was never loaded is traced as an
  // error and changes nothing. A switch asked for while one runs (from a screen's PreOpen or
  // Open, say) runs once that one has ended, in the order asked, so the last one wins.
  void SceneSwitch(const std::optional<std::string>& scene, bool isBack = false,
                   const Value& parameters = nullptr);
  std::optional<std::string> SceneGetCurrent() const;
  std::optional<std::string> SceneGetPrevious() const;
  const std::vector<std::string>& SceneQueue() const { return sceneQueue_; }

 private:
  HubEnv& env_;
  bool initialized_ = false;
  std::vector<std::shared_ptr<model_module>> models_;  // keeps every model alive
  std::map<std::string, model_module*, std::less<>> byName_;
  std::vector<std::string> sceneQueue_;
  struct PendingSwitch {
    std::optional<std::string> scene;
    bool isBack;
    Value parameters;
  };
  std::deque<PendingSwitch> pendingSwitches_;
  bool switching_ = false;
  void RunSceneSwitch(const std::optional<std::string>& scene, bool isBack,
                      const Value& parameters);
};

}  // namespace hub

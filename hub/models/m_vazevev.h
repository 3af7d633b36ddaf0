// m_vazevev: the model root. It loads every model in a fixed order, hands them out through
// its accessors, and owns the scene stack: screens are switched only through SceneSwitch,
// which tells the view root and the interface model by "Event_Scene_Updated".
#pragma once

#include <deque>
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

  // The models in load order: {name, trace tag}. Each is loaded from ModelPath(name).
  struct ModelEntry {
    const char* name;
    const char* tag;
  };
  static const std::vector<ModelEntry>& LoadOrder();

  explicit m_vazevev(HubEnv& env);
  ~m_vazevev() override;

  HubEnv& Env() const { return env_; }

  // Loads and initialises the models in load order, then starts the server client.
  void Initialize();

  // The models; null until loaded (a model's Initialize may use those loaded before it).
  m_loader* Loader() const { return loader_; }
  m_net* Net() const { return net_; }
  m_interface* Interface() const { return interface_; }
  m_gameslist* GamesList() const { return gamesList_; }
  m_gameseries* GameSeries() const { return gameSeries_; }
  m_offers* Offers() const { return offers_; }
  m_settings* Settings() const { return settings_; }
  m_gamedescription* GameDescription() const { return gameDescription_; }
  m_offerdescription* OfferDescription() const { return offerDescription_; }
  m_club* Club() const { return club_; }
  m_account* Account() const { return account_; }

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
  template <class T>
  T* Load(const ModelEntry& entry);

  HubEnv& env_;
  bool initialized_ = false;
  std::vector<std::shared_ptr<model_module>> models_;  // keeps every model alive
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

  m_loader* loader_ = nullptr;
  m_net* net_ = nullptr;
  m_notifications* notifications_ = nullptr;
  m_interface* interface_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_gameseries* gameSeries_ = nullptr;
  m_offers* offers_ = nullptr;
  m_settings* settings_ = nullptr;
  m_gamedescription* gameDescription_ = nullptr;
  m_offerdescription* offerDescription_ = nullptr;
  m_club* club_ = nullptr;
  m_account* account_ = nullptr;
};

}  // namespace hub

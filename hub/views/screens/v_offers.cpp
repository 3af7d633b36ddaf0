/*
 * Places a fixed set of scene objects once and afterwards only reacts to two inputs, the wide
 * button and the back key. The constructor reads the screen size and Init stores the models, so
 * Layout, called from Init, has both the size and the footer height it needs. Opening the page
 * moves nothing; it only adds the back-key subscription. Objects are bound by name, and one that
 * cannot be bound is skipped without stopping the rest.
 */
#include "hub/views/screens/v_offers.h"

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/screens/catalogue_views.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

namespace {

using platform::Object;

// Built during static initialisation, which puts the screen into the module table. The m_vazevev
// accessors stand in the order of Init's parameters, so a change to one list must be made in the
// other.
const ModuleRegistration registration{
    ScreenModule<v_offers>(30, &v_offers::Init, &m_vazevev::Offers, &m_vazevev::Interface,
                           &m_vazevev::GamesList, &m_vazevev::Net)};

// The middle block's anchor, design units from the top of the screen.
constexpr double kMiddleY = 1500;

}  // namespace

v_offers::v_offers(HubEnv& env) : screen_base(env, kName, kTag) {
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
}

// The models are kept as plain pointers that this page does not own, so they must outlive it. They
// are stored before Layout runs because Layout reads the footer height through interface_.
void v_offers::Init(m_offers& offers, m_interface& interface, m_gameslist&, m_net&) {
  offers_ = &offers;
  interface_ = &interface;
  ButtonInit(kButton, [this] { ButtonPress("games"); });
  Layout();
  // Comes after Layout, which binds these three texts and sets their font sizes.
  env_.toolkit.SetEffectsInTexts(
      {"txt_v_offers_hey", "txt_v_offers_best_deals", "txt_v_offers_show_offers"});
  platform::Scene& scene = env_.platform.scene;
  if (Object* root = scene.Find(kName)) {
    // A moment on the hub level lets the objects be measured; the detach takes the root off again,
    // so the page is not left showing.
    scene.Attach(*root, scene.HubLevel());
    scene.Detach(*root);
  }
  Trace("Loaded!");
}

// Vertical places in the upper groups follow s, while widths and the whole button follow ws, so
// the button keeps its proportions on any screen width.
void v_offers::Layout() {
  const double s = env_.toolkit.GetScaleFactor();
  const double ws = w_ / env_.toolkit.GetMaketSize().w;
  const double bw = kButtonWidth * ws;
  const double fh = interface_->GetFooterHeight();

  if (auto* layout = Bind<platform::Layout>("layout_v_offers")) layout->SetSize(w_, h_);
  if (auto* bg = Bind<platform::Sprite>("spr_v_offers_bg")) {
    bg->SetPosition(w_ / 2, h_ / 2);
    bg->SetScale(w_ / 32 + 1, h_ / 32 + 1);
  }
  if (Object* top = Bind("obj_v_offers_top", platform::Kind::kPlain)) top->SetPosition(w_ / 2, 0);
  if (Object* middle = Bind("obj_v_offers_middle", platform::Kind::kPlain)) {
    middle->SetPosition(w_ / 2, kMiddleY * s);
  }
  if (Object* bottom = Bind("obj_v_offers_bottom", platform::Kind::kPlain)) {
    bottom->SetPosition(w_ / 2, h_);
  }
  if (auto* banner = Bind<platform::Sprite>("spr_v_offers_banner")) {
    banner->SetScale(ws, s);
    banner->SetPosition(0, banner->H() / 2 * s);
  }
  if (auto* glyph = Bind<platform::Sprite>("spr_v_offers_banner_glyph")) {
    glyph->SetScale(s);
    glyph->SetPosition(0, 480 * s);
  }
  if (auto* center = Bind<platform::Sprite>("spr_v_offers_center")) {
    center->SetScale(ws, s);
    center->SetPosition(0, 70 * s);
  }
  if (auto* icon = Bind<platform::Sprite>("spr_v_offers_center_icon")) {
    icon->SetScale(s);
    icon->SetPosition(0, 408 * s);
  }
  if (auto* hey = Bind<platform::Text>("txt_v_offers_hey")) {
    hey->SetFontSize(166 * s);
    hey->SetPosition(0, -393 * s);
  }
  if (auto* deals = Bind<platform::Text>("txt_v_offers_best_deals")) {
    deals->SetFontSize(122 * s);
    deals->SetPosition(0, -168 * s);
    deals->SetWidthLimit(1300 * s);
  }
  if (Object* button = Bind(kButton, platform::Kind::kPlain)) {
    // The footer height is already in screen pixels and is not scaled again. With ws = 0.5 and a
    // footer of 100, y is -100 - 175 = -275 from the bottom edge.
    button->SetPosition(0, -fh - 350 * ws);
    button->SetInput(true);
    // Centred across the anchor and reaching down from it: with ws = 0.5 the area runs from -351
    // to 351 and is 130 high.
    button->SetInputRect({-bw / 2, 0, bw, 260 * ws});
  }
  if (auto* layout = Bind<platform::Layout>("layout_v_offers_button_games")) {
    layout->SetSize(bw, 280 * ws);
    layout->SetPosition(-bw / 2, 0);
  }
  if (auto* grid = Bind<platform::Grid>("grd_v_offers_button_games")) {
    grid->SetScale(ws);
    grid->SetFrame({0, 0, kButtonWidth, 280}, 68, 68);
  }
  if (auto* decor = Bind<platform::Sprite>("spr_v_offers_button_games_decor")) {
    decor->SetScale(ws);
    decor->SetPosition(170 * ws, -16 * ws);
  }
  if (auto* back = Bind<platform::Sprite>("spr_v_offers_button_games_but_bg")) {
    back->SetScale(ws);
    back->SetPosition(170 * ws, -16 * ws);
  }
  if (Object* texts = Bind("obj_v_offers_button_games_texts", platform::Kind::kPlain)) {
    texts->SetPosition(bw / 2 + 80 * ws, 200 * ws);
  }
  if (auto* show = Bind<platform::Text>("txt_v_offers_show_offers")) {
    show->SetFontSize(96 * ws);
    show->SetWidthLimit(1000 * ws);
  }
  if (auto* games = Bind<platform::Text>("txt_v_offers_to_games")) {
    games->SetFontSize(70 * ws);
    games->SetPosition(0, -140 * ws);
    games->SetWidthLimit(1000 * ws);
  }
}

void v_offers::PreOpen(const platform::Value&) {
  // Subscribed at each opening through openScope_, not in Init, so the key is answered here just
  // for the time the page is open.
  openScope_.Subscribe(
      m_interface::Event_Interface_SystemBack_Pressed,
      [this](const std::string&, const platform::Payload&) { AndroidBackPressed(); });
}

void v_offers::Close(const platform::Value& parameters) {
  screen_base::Close(parameters);
}

void v_offers::ButtonPress(const std::string& id) {
  catalogue_views::LogClickButton(env_, "show_offer", "empty", "offers");
  // Only "games" navigates; the log entry, the sound and the animation happen for any id.
  if (id == "games") offers_->OpenGamesList(true);
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  env_.toolkit.TapAnimation(vazevev::ScaleAnimation, kButton);
}

void v_offers::AndroidBackPressed() {
  offers_->OpenGamesList();
}

}  // namespace hub

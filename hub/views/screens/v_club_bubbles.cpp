// The club's message list: each kept message of the open room as a bubble in
// "scc_v_club_chat_messages_list". Bubbles are pooled by message id (cloned once, detached by
// a clearing, attached and filled again when that id is drawn later); filler cells keep a
// short conversation at the bottom of the list; the list follows the newest message.
//
// A bubble (s the scale factor, W the screen width; every size in screen pixels):
//   - own messages on the right without a name, others on the left under the sender's name
//     and the time; a message grouped with the one before it (same sender address, both
//     timed within one hour and less than 5 minutes apart) shows neither, nor a tail, and
//     follows 10 s below the previous bubble instead of 45 s (the space is kept above a
//     bubble, where it is known whether it belongs to a group);
//   - the text wraps at W - 232 s; the bubble is the text plus 116 s wide and 64 s high, at
//     least 296 s x 84 s, 56 s from the screen's side; the name line sits above the bubble
//     and the bubble's height in the list counts it, so bubbles never overlap.
// The list holds at most as many bubbles as the chat model keeps messages of a room: past
// that the oldest bubble is deleted, so a busy room cannot grow the scene without end.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "hub/models/m_club.h"
#include "hub/views/screens/v_club.h"
#include "platform/scene.h"
#include "platform/utf8.h"

namespace hub {

namespace {

using platform::Object;
using platform::Value;

constexpr double kSideMargin = 56;
constexpr double kTextInset = 60;
constexpr double kTextPadW = 116;
constexpr double kTextPadH = 64;
constexpr double kNameGap = 25;
constexpr double kMinW = 296;
constexpr double kMinH = 84;
constexpr double kCorner = 46;
constexpr double kTailX = 12;
constexpr double kTailY = 28;
constexpr double kSpace = 45;
constexpr double kGroupedSpace = 10;
constexpr int kGroupMinutes = 5;

const platform::Color kOwnColour{0.898, 0.48627, 1, 1};
const platform::Color kOtherColour{1, 1, 1, 1};

std::optional<std::pair<int64_t, int64_t>> HourMinute(const Value& time) {
  if (!time.is_object()) return std::nullopt;
  const Value& hour = platform::ReadField(time, "tm_hour");
  const Value& minute = platform::ReadField(time, "tm_min");
  if (!hour.is_number_integer() || !minute.is_number_integer()) return std::nullopt;
  const auto h = hour.get<int64_t>();
  const auto m = minute.get<int64_t>();
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  return std::pair{h, m};
}

}  // namespace

std::optional<std::string> v_club::TimeLabel(const Value& time) {
  const auto hm = HourMinute(time);
  if (!hm) return std::nullopt;
  const auto [hour, minute] = *hm;
  const int64_t shown = hour % 12 == 0 ? 12 : hour % 12;
  std::string label = std::to_string(shown) + ":" + (minute < 10 ? "0" : "") +
                      std::to_string(minute) + (hour < 12 ? " AM" : " PM");
  return label;
}

std::string v_club::Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      continue;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i;  // a C1 control character (U+0080 to U+009F)
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string v_club::ShownName(const Value& name) {
  std::string shown = name.is_string() ? Printable(name.get<std::string>()) : std::string();
  if (shown.empty()) return m_club::kDefaultSenderName;
  if (platform::Utf8Count(shown) <= kNameMax) return shown;
  size_t chars = 0;
  size_t end = 0;
  while (end < shown.size()) {
    if (!platform::IsUtf8Continuation(static_cast<unsigned char>(shown[end]))) {
      if (chars == kNameKeep) break;
      ++chars;
    }
    ++end;
  }
  return shown.substr(0, end) + "...";
}

bool v_club::isFastMessage(const Value& previous, const Value& message) {
  const std::string from = platform::GetString(message, "jid");
  if (from.empty() || from != platform::GetString(previous, "jid")) return false;
  const auto a = HourMinute(platform::ReadField(previous, "time"));
  const auto b = HourMinute(platform::ReadField(message, "time"));
  if (!a || !b || a->first != b->first) return false;
  return std::abs(a->second - b->second) < kGroupMinutes;
}

void v_club::MessageList_UpdateHandler(const Value& payload) {
  if (!payload.is_object()) return;
  // Only the open room is drawn; a late message of a room left a moment ago is not.
  if (platform::GetString(payload, "channelName") != Room()) return;
  const Value& reported = platform::ReadField(payload, "message");
  const auto id = platform::ReadInt(reported, "id");
  if (!id) return;
  const m_club::MessageList& list = club_->GetMsgList(Room());
  bool grouped = false;
  const Value* message = &reported;
  // The reported message is almost always the newest: look from the end.
  for (size_t i = list.size(); i-- > 0;) {
    if (platform::ReadInt(list[i], "id") != id) continue;
    message = &list[i];
    grouped = i > 0 && isFastMessage(list[i - 1], list[i]);
    break;
  }
  CreateMessageObject(*message, grouped);
  DropOldestBubbles();
  FitFillers();
  if (auto* scroll = S().Get<platform::ScrollContainer>(kMessages)) scroll->SetPosition01(1);
  if (Object* empty = S().Find(kEmptyChat)) empty->SetVisible(false);
}

void v_club::DropOldestBubbles() {
  platform::Scene& scene = S();
  auto* list = scene.Get<platform::ScrollContainer>(kMessages);
  if (!list) return;
  const std::string prefix = kMessageDummy;
  while (bubbleCount_ > m_club::kMaxKeptMessages) {
    Object* oldest = nullptr;
    for (Object* child : list->Children()) {
      if (child->Name().rfind(prefix, 0) != 0) {
        oldest = child;
        break;
      }
    }
    if (!oldest) break;
    // Its id returns only after a leave, which starts the ids again: the pool lets it go.
    bubblesHeight_ -= oldest->H();
    --bubbleCount_;
    scene.Delete(oldest);
  }
}

void v_club::FitFillers() {
  platform::Scene& scene = S();
  auto* list = scene.Get<platform::ScrollContainer>(kMessages);
  if (!list) return;
  // The fillers lie first in the list; the bubbles' heights are summed as they are drawn.
  const std::string prefix = kMessageDummy;
  while (!list->Children().empty() && list->Children().front()->Name().rfind(prefix, 0) == 0) {
    scene.Detach(*list->Children().front());
  }
  if (listHeight_ <= bubblesHeight_) return;
  const int count = static_cast<int>(std::ceil((listHeight_ - bubblesHeight_) / kFillerCell)) - 1;
  for (int i = 1; i <= count; ++i) {
    const std::string name = prefix + std::to_string(i);
    Object* filler = scene.Find(name);
    if (!filler) {
      filler = scene.Create(platform::Kind::kPlain, name);
      if (!filler) continue;
      filler->SetSize(0, kFillerCell);
      filler->SetDepth(kFillerDepth);
      filler->SetInput(false);
    }
    scene.AttachAt(*filler, *list, 0);
  }
}

std::pair<double, double> v_club::SetMessageGrid(const std::string& grid, double height,
                                                 double width) const {
  const double s = s_;
  const double h = std::max(height, kMinH * s) / s;
  const double w = std::max(width, kMinW * s) / s;
  if (auto* g = S().Get<platform::Grid>(grid)) g->SetFrame({0, 0, w, h}, kCorner, kCorner);
  return {h * s, w * s};
}

double v_club::CreateMessageObject(const Value& message, bool grouped) {
  platform::Scene& scene = S();
  auto* list = scene.Get<platform::ScrollContainer>(kMessages);
  const auto id = platform::ReadInt(message, "id");
  if (!list || !id || *id < 1) return 0;
  const double s = s_;
  const std::string suffix = "_" + std::to_string(*id);
  auto part = [&](const char* name) { return scene.Find(std::string(name) + suffix); };
  auto text = [&](const char* name) {
    return scene.Get<platform::Text>(std::string(name) + suffix);
  };

  const double space = (grouped ? kGroupedSpace : kSpace) * s;
  Object* root = part(kBubble);
  if (!root) {
    Object* tmpl = scene.Find(kBubble);
    if (!tmpl) return 0;
    root = scene.Clone(*tmpl, suffix, nullptr, true);
    if (!root) return 0;
  }
  // In id order: after the last bubble of a lower id (messages come in id order, so that is
  // almost always the end of the list).
  if (root->Parent() == list) {
    bubblesHeight_ -= root->H();
    --bubbleCount_;
    scene.Detach(*root);
  }
  const auto& children = list->Children();
  size_t at = children.size();
  while (at > 0 && children[at - 1]->Depth() > *id) --at;
  scene.AttachAt(*root, *list, at);

  const bool own = club_->IsOwnMessage(message);
  std::string time = TimeLabel(platform::ReadField(message, "time")).value_or("");
  std::string name = own ? std::string() : ShownName(platform::ReadField(message, "name"));
  if (grouped) {
    time.clear();
    name.clear();
  }
  const platform::Color& colour = own ? kOwnColour : kOtherColour;
  auto* nameText = text(kBubbleName);
  auto* timeText = text(kBubbleTime);
  for (auto [label, value] : {std::pair{nameText, &name}, {timeText, &time}}) {
    if (!label) continue;
    label->SetText(*value);
    label->SetFontColor(colour);
    label->SetVisible(!grouped);
  }
  const std::string body = Printable(platform::GetString(message, "t"));
  auto* inText = text(kBubbleInText);
  auto* outText = text(kBubbleOutText);
  if (inText) inText->SetText(body);
  if (outText) outText->SetText(body);

  const platform::Size measured = inText ? inText->DrawSize() : platform::Size{};
  const double tw = measured.w;
  const double th = measured.h;
  const auto [gh, gw] =
      SetMessageGrid(kBubbleInGrid + suffix, th + kTextPadH * s, tw + kTextPadW * s);
  SetMessageGrid(kBubbleOutGrid + suffix, th + kTextPadH * s, tw + kTextPadW * s);

  double nw = 0, nh = 0, tmw = 0;
  if (!grouped) {
    const platform::Size nameSize =
        nameText && !name.empty() ? nameText->DrawSize() : platform::Size{};
    const platform::Size timeSize =
        timeText && !time.empty() ? timeText->DrawSize() : platform::Size{};
    nw = nameSize.w;
    tmw = timeSize.w;
    nh = std::max(nameSize.h, timeSize.h);
  }

  root->SetPosition(own ? w_ - kSideMargin * s - gw : kSideMargin * s, 0);
  if (nameText) nameText->SetPosition(0, space + nh / 2);
  if (timeText) {
    timeText->SetPosition(own ? gw - tmw - (kTextInset - kSideMargin) * s : nw + kNameGap * s,
                          space + nh / 2);
  }
  const double textX = own ? gw - tw - kTextInset * s : kTextInset * s;
  if (inText) inText->SetPosition(textX, gh / 2);
  if (outText) outText->SetPosition(textX, gh / 2);
  if (Object* tail = part(kBubbleOutTail)) {
    tail->SetPosition(gw - kTailX * s, kTailY * s);
    tail->SetVisible(!grouped);
  }
  if (Object* tail = part(kBubbleInTail)) {
    tail->SetPosition(kTailX * s, kTailY * s);
    tail->SetVisible(!grouped);
  }
  if (Object* out = part(kBubbleOut)) {
    out->SetVisible(own);
    out->SetY(space + nh);
  }
  if (Object* in = part(kBubbleIn)) {
    in->SetVisible(!own);
    in->SetY(space + nh);
  }

  root->SetActive(true);
  root->SetVisible(true);
  root->SetInput(true);
  root->SetDepth(static_cast<int>(std::min<int64_t>(*id, 1 << 30)));
  const double height = gh + nh + space;
  root->SetSize(gw, height);
  root->SetInputRect({0, space, gw, height - space});
  bubblesHeight_ += height;
  ++bubbleCount_;
  return height;
}

void v_club::ClearMsgList() {
  platform::Scene& scene = S();
  if (auto* list = scene.Get<platform::ScrollContainer>(kMessages)) {
    std::vector<Object*> children(list->Children().begin(), list->Children().end());
    for (Object* child : children) scene.Detach(*child);
    list->SetPosition01(0);
  }
  bubblesHeight_ = 0;
  bubbleCount_ = 0;
  if (Object* empty = scene.Find(kEmptyChat)) empty->SetVisible(true);
}

}  // namespace hub

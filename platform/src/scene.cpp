// The scene graph's tree, names, deletion, clones, timers and animations. The kinds' own
// properties are in scene_objects.cpp, pointer and text input in input.cpp.
#include "platform/scene.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "platform/input.h"
#include "platform/trace.h"

namespace platform {

namespace {
// Slack for comparing times, so that rounding in a sum of frame times doesn't put off a timer or
// an animation's end by a whole tick.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

// Counts the object itself and its timers too, so for CloneOf, which leaves timers out, it is an
// upper bound and its list need not grow.
size_t Scene::SubtreeSize(const Object& object) {
  size_t n = 1;
  for (const Object* child : object.children_) n += SubtreeSize(*child);
  return n;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kPlain:
      return "plain";
    case Kind::kLayout:
      return "layout";
    case Kind::kSprite:
      return "sprite";
    case Kind::kText:
      return "text";
    case Kind::kTextEdit:
      return "text_edit";
    case Kind::kGrid:
      return "grid";
    case Kind::kScroll:
      return "scroll";
    case Kind::kTimer:
      return "timer";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------
// Scene: construction and lookup

Scene::Scene(Trace& trace)
    : trace_(trace),
      input_(std::make_unique<Input>(*this)),
      metrics_(std::make_shared<HeadlessTextMetrics>()) {
  // The order matters: appRoot_ must exist before the three roots hung under it. storage_ has no
  // parent, so what is detached into it is outside the appRoot_ tree.
  appRoot_ = MakeRoot(kAppRootName, nullptr);
  hubLevel_ = MakeRoot(kHubLevelName, appRoot_);
  gameLevel_ = MakeRoot(kGameLevelName, appRoot_);
  interfaceLayer_ = MakeRoot(kInterfaceLayerName, appRoot_);
  storage_ = MakeRoot(kStorageName, nullptr);
}

Scene::~Scene() {
  // Objects refer to nothing they own; clear the tables before the input goes.
  zombies_.clear();
  // The name table points at objects that objects_ owns, so it is emptied before them.
  names_.clear();
  objects_.clear();
}

// ---------------------------------------------------------------------------------------------
// Clone blocks

#if defined(__SANITIZE_ADDRESS__)
#define SCENE_OBJECTS_ALONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCENE_OBJECTS_ALONE 1
#endif
#endif

// One allocation for a clone: this header, then the copied objects (unless sanitizer builds
// give each its own allocation, so that a use after free is still caught), then their names.
// It is freed with the last object made in it.
struct CloneBlock {
  // Objects of this clone not yet destroyed. It starts at the full number of copies, and
  // ObjectDelete counts it down.
  size_t live = 0;
  // Tells ObjectDelete whether an object's memory belongs to the block or is an allocation of its
  // own. The names are in the block either way.
  bool holdsObjects = false;
};

namespace {
constexpr size_t kPlaceAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// Rounds up to a multiple of the alignment, so that the next object may start there. With an
// alignment of 16, 40 becomes 48 and 48 stays 48.
constexpr size_t Aligned(size_t n) {
  return (n + kPlaceAlign - 1) / kPlaceAlign * kPlaceAlign;
}
#ifdef SCENE_OBJECTS_ALONE
constexpr bool kObjectsInBlocks = false;
#else
constexpr bool kObjectsInBlocks = true;
#endif
}  // namespace

void Scene::ObjectDelete::operator()(Object* object) const {
  // Read before the object is destroyed, since the pointer is a member of it.
  CloneBlock* block = object->block_;
  if (block && block->holdsObjects) {
    object->~Object();
  } else {
    delete object;
  }
  // Objects with their own allocation are counted too, because their name views point into the
  // block. It must outlast the last of them.
  if (block && --block->live == 0) {
    block->~CloneBlock();
    ::operator delete(block);
  }
}

// Must name the same type for a kind as NewObject makes. CloneOf sizes the block with this and
// fills it with that, so a kind added to only one of them would make copies overlap.
size_t Scene::ObjectSize(Kind kind) {
  switch (kind) {
    case Kind::kPlain:
      return sizeof(Object);
    case Kind::kLayout:
      return sizeof(Layout);
    case Kind::kSprite:
      return sizeof(Sprite);
    case Kind::kText:
      return sizeof(Text);
    case Kind::kTextEdit:
      return sizeof(TextEdit);
    case Kind::kGrid:
      return sizeof(Grid);
    case Kind::kScroll:
      return sizeof(ScrollContainer);
    case Kind::kTimer:
      return sizeof(Timer);
  }
  return sizeof(Object);
}

// Does by hand what Register does, because Register falls back on storage_, which is not there
// until the last root is made. The root_ mark is what makes Delete, Detach, AttachAt and CloneOf
// refuse the object.
Object* Scene::MakeRoot(const char* name, Object* parent) {
  Owned object = NewObject(Kind::kPlain, name);
  object->root_ = true;
  object->id_ = nextId_++;
  Object* raw = object.get();
  names_.emplace(NameKey(raw->nameView_), raw);
  objects_.emplace(raw->id_, std::move(object));
  if (parent) Link(*raw, *parent, parent->children_.size());
  return raw;
}

// Builds in the given place, or on the heap when place is null. For a given place the caller must
// set block_ to a block with holdsObjects set, or ObjectDelete would delete memory that was never
// allocated by itself.
template <class T, class... A>
T* Scene::MakeAt(void* place, A&&... args) {
  return place ? new (place) T(std::forward<A>(args)...) : new T(std::forward<A>(args)...);
}

// The object made here has no id, parent or table entry yet. Until Register takes it, dropping the
// Owned is enough to undo it.
Scene::Owned Scene::NewObject(Kind kind, std::string name, void* place) {
  switch (kind) {
    case Kind::kPlain:
      return Owned(MakeAt<Object>(place, *this, kind, std::move(name)));
    case Kind::kLayout:
      return Owned(MakeAt<Layout>(place, *this, std::move(name)));
    case Kind::kSprite:
      return Owned(MakeAt<Sprite>(place, *this, std::move(name)));
    case Kind::kText:
      return Owned(MakeAt<Text>(place, *this, std::move(name)));
    case Kind::kTextEdit:
      return Owned(MakeAt<TextEdit>(place, *this, std::move(name)));
    case Kind::kGrid:
      return Owned(MakeAt<Grid>(place, *this, std::move(name)));
    case Kind::kScroll:
      return Owned(MakeAt<ScrollContainer>(place, *this, std::move(name)));
    case Kind::kTimer: {
      Timer* timer = MakeAt<Timer>(place, *this, std::move(name));
      // A timer counts from the scene's current time, even if no deadline is ever set for it.
      timer->start_ = now_;
      return Owned(timer);
    }
  }
  return nullptr;
}

// Takes over the object and gives it its id. Pass named as true when the caller has already
// claimed the name in names_. Otherwise the name must be free, as emplace leaves an existing entry
// alone. A null parent means storage_.
Object* Scene::Register(Owned object, Object* parent, bool named) {
  Object* raw = object.get();
  raw->id_ = nextId_++;
  if (!named && !raw->nameView_.empty()) names_.emplace(NameKey(raw->nameView_), raw);
  objects_.emplace(raw->id_, std::move(object));
  Object& p = parent ? *parent : *storage_;
  Link(*raw, p, p.children_.size());
  return raw;
}

// Failures are traced and not thrown; the callers then return null, false or 0.
void Scene::Error(const std::string& message) const {
  trace_.Line("[ERROR] scene: " + message);
}

Object* Scene::Create(Kind kind, std::string name, Object* parent) {
  // The object is made first so that its name claims its place in one lookup; on a clash it
  // is dropped again.
  Owned object = NewObject(kind, std::move(name));
  const std::string& n = object->name_;
  if (!n.empty()) {
    // One call both tests and claims the name. On a clash the table is unchanged and the new
    // object dies with the return.
    auto [it, fresh] = names_.try_emplace(NameKey(n), object.get());
    if (!fresh) {
      Error("cannot create " + std::string(KindName(kind)) + " '" + n +
            "': an object of that name exists");
      return nullptr;
    }
  }
  if (parent && !parent->alive_) {
    Error("cannot create '" + n + "' under a deleted object");
    // The claim has to be given back first: the object dies on return, and the entry would be left
    // pointing at it.
    if (!n.empty()) names_.erase(n);
    return nullptr;
  }
  return Register(std::move(object), parent, /*named=*/true);
}

// Makes room for this many objects on top of those present: with 100 in the table, 50 reserves for
// 150.
void Scene::Reserve(size_t more) {
  names_.reserve(names_.size() + more);
  objects_.reserve(objects_.size() + more);
}

Object* Scene::Find(std::string_view name) const {
  // Unnamed objects are never entered in the table, so an empty name finds nothing.
  if (name.empty()) return nullptr;
  auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

Object* Scene::FindById(ObjectId id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

Object* Scene::FindOrTrace(std::string_view name) const {
  Object* o = Find(name);
  if (!o) Error("no object '" + std::string(name) + "'");
  return o;
}

void Scene::TraceWrongKind(const Object& object, Kind wanted) const {
  Error("'" + object.Name() + "' is a " + KindName(object.GetKind()) + ", not a " +
        KindName(wanted));
}

// ---------------------------------------------------------------------------------------------
// Tree changes

void Scene::Unlink(Object& object) {
  Object* parent = object.parent_;
  if (!parent) return;
  // From the top: what leaves a parent is most often what was attached last (storage holds
  // every template and detached object, and a new object is attached there first).
  auto& list = parent->children_;
  auto it = std::find(list.rbegin(), list.rend(), &object);
  // A reverse iterator's base() is one past its element, hence the step. In [a, b, c] with c
  // found, next(it).base() points at c itself.
  if (it != list.rend()) list.erase(std::next(it).base());
  object.parent_ = nullptr;
}

// Only adds; the object must already be out of its old parent's list, or it would be in two. An
// index past the end appends: 9 in a list of 3 becomes 3.
void Scene::Link(Object& object, Object& parent, size_t index) {
  auto& list = parent.children_;
  index = std::min(index, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), &object);
  object.parent_ = &parent;
}

bool Scene::AttachAt(Object& object, Object& parent, size_t index) {
  if (!object.alive_ || !parent.alive_) {
    Error("cannot attach '" + object.Name() + "' to '" + parent.Name() + "': deleted object");
    return false;
  }
  if (object.root_) {
    Error("cannot attach the root '" + object.Name() + "'");
    return false;
  }
  // A cycle would cut the subtree off from the roots and make the recursion in SubtreeSize and
  // KillSubtree endless.
  if (&parent == &object || parent.IsDescendantOf(object)) {
    Error("cannot attach '" + object.Name() + "' under its own subtree ('" + parent.Name() + "')");
    return false;
  }
  // The index counts after the object has left its old place. Moving a to index 1 in [a, b, c]
  // first leaves [b, c] and then gives [b, a, c].
  Unlink(object);
  Link(object, parent, index);
  return true;
}

bool Scene::Attach(Object& object, Object& parent) {
  // The cast gives the largest size_t, which Link cuts down to the end of the list.
  return AttachAt(object, parent, static_cast<size_t>(-1));
}

// A detached object stays alive and keeps its name and id. It is only moved under storage_, from
// where Attach can bring it back.
bool Scene::Detach(Object& object) {
  if (!object.alive_ || object.root_) {
    Error("cannot detach '" + object.Name() + "'");
    return false;
  }
  Unlink(object);
  Link(object, *storage_, storage_->children_.size());
  return true;
}

bool Scene::Attach(std::string_view name, std::string_view parent) {
  // Both names are looked up before either result is tested, so that two missing names give two
  // trace lines.
  Object* o = FindOrTrace(name);
  Object* p = FindOrTrace(parent);
  return o && p && Attach(*o, *p);
}

bool Scene::Detach(std::string_view name) {
  Object* o = FindOrTrace(name);
  return o && Detach(*o);
}

// ---------------------------------------------------------------------------------------------
// Deletion

void Scene::KillSubtree(Object& object) {
  // The child's link is cleared directly and not through Unlink, which would erase from the very
  // list this loop is walking.
  for (Object* child : object.children_) {
    child->parent_ = nullptr;
    KillSubtree(*child);
  }
  object.children_.clear();
  object.alive_ = false;
  if (!object.nameView_.empty()) {
    auto it = names_.find(object.nameView_);
    // The entry is removed only if it is this object's own; the same name could stand for another
    // object.
    if (it != names_.end() && it->second == &object) names_.erase(it);
  }
  if (object.kind_ == Kind::kTimer) {
    auto& timer = static_cast<Timer&>(object);
    // Zero means not running. The timer's entry stays in heap_, and RunTimers drops it when the id
    // is no longer found.
    if (timer.heapSeq_ != 0) {
      timer.heapSeq_ = 0;
      --runningTimers_;
    }
  }
  // Has to come before the object can be freed: animations_ holds raw pointers to their targets,
  // and RunAnimations follows one only while the animation is marked alive.
  StopAnimations(object);
  input_->ForgetObject(object);
  auto it = objects_.find(object.id_);
  if (it != objects_.end()) {
    // Out of the tables but not freed, so that a handler now running may still hold a pointer to
    // it. The id finds nothing from here on.
    zombies_.push_back(std::move(it->second));
    objects_.erase(it);
  }
}

// Null or an object already deleted gives false without a trace; a root is refused with one.
bool Scene::Delete(Object* object) {
  if (!object || !object->alive_) return false;
  if (object->root_) {
    Error("cannot delete the root '" + object->Name() + "'");
    return false;
  }
  Unlink(*object);
  KillSubtree(*object);
  // Inside a handler the memory is kept until the outermost Dispatch ends. Outside of one it goes
  // at once, and the caller's pointer is then dangling.
  if (dispatchDepth_ == 0) FreeZombies();
  return true;
}

bool Scene::Delete(std::string_view name) {
  Object* o = Find(name);
  return o && Delete(o);
}

void Scene::FreeZombies() {
  // The list is swapped out before it is destroyed. If a destructor leads to another deletion,
  // that object lands in the emptied zombies_ and the loop takes it next.
  while (!zombies_.empty()) {
    std::vector<Owned> dead;
    dead.swap(zombies_);
    dead.clear();
  }
}

// Runs a handler so that what it throws is traced and goes no further. The depth is therefore
// counted down on failure too, and zombies are not held for ever.
void Scene::Dispatch(const Object* owner, const char* what, const std::function<void()>& fn) {
  ++dispatchDepth_;
  try {
    fn();
  } catch (const std::exception& e) {
    Error(std::string(what) + " handler of '" + (owner ? owner->Name() : std::string()) +
          "' failed: " + e.what());
  } catch (...) {
    Error(std::string(what) + " handler of '" + (owner ? owner->Name() : std::string()) +
          "' failed");
  }
  // Only the outermost call frees. A handler run from within another brings the depth from 2 to 1
  // and leaves the dead alone, as the outer one may still use them. It comes after the catch
  // blocks, which read the owner's name.
  if (--dispatchDepth_ == 0) FreeZombies();
}

// ---------------------------------------------------------------------------------------------
// Clones

Object* Scene::Clone(std::string_view sourceName, std::string_view suffix, Object* parent,
                     bool withDescendants) {
  Object* source = FindOrTrace(sourceName);
  return source ? Clone(*source, suffix, parent, withDescendants) : nullptr;
}

// Like Clone, but a name already taken by the copy of the source itself is an expected answer:
// that object is returned untraced, with made left false.
Object* Scene::FindOrClone(std::string_view sourceName, std::string_view suffix, Object* parent,
                           bool withDescendants, bool& made) {
  made = false;
  Object* source = FindOrTrace(sourceName);
  return source ? CloneOf(*source, suffix, parent, withDescendants, &made) : nullptr;
}

Object* Scene::Clone(const Object& source, std::string_view suffix, Object* parent,
                     bool withDescendants) {
  return CloneOf(source, suffix, parent, withDescendants, nullptr);
}

// Works in passes: list the sources, build the copies, claim their names, and only then copy state
// and register. Whatever is refused before the last pass leaves the tree as it was.
Object* Scene::CloneOf(const Object& source, std::string_view suffix, Object* parent,
                       bool withDescendants, bool* made) {
  if (!source.alive_ || source.root_) {
    Error("cannot clone '" + source.Name() + "'");
    return nullptr;
  }
  if (parent && !parent->alive_) {
    Error("cannot clone '" + source.Name() + "' under a deleted object");
    return nullptr;
  }
  // The objects to copy, parents before children, timers (and what hangs under them) left out.
  using Copy = CloneCopy;
  std::vector<Copy> copies;
  // Borrows the kept list for its capacity. If a handler run from here clones again, that call
  // finds cloneCopies_ empty and works on a list of its own.
  copies.swap(cloneCopies_);
  struct GiveBack {
    std::vector<Copy>& copies;
    std::vector<Copy>& kept;
    ~GiveBack() {
      copies.clear();  // a clone refused frees what it made here
      // Whichever list has more room is kept for the next clone.
      if (copies.capacity() > kept.capacity()) kept.swap(copies);
    }
  } giveBack{copies, cloneCopies_};
  copies.reserve(withDescendants ? SubtreeSize(source) : 1);
  copies.push_back({&source, -1, nullptr, nullptr});
  if (withDescendants) {
    // The list is its own queue, read at i while children are added at the end. A source with
    // children a and b, and c under a, gives source, a, b, c with parents -1, 0, 0, 1. A parent's
    // index is thus lower than its child's.
    for (size_t i = 0; i < copies.size(); ++i) {
      for (const Object* child : copies[i].source->children_) {
        if (child->kind_ == Kind::kTimer) continue;
        copies.push_back({child, static_cast<int>(i), nullptr, nullptr});
      }
    }
  }
  // The copies are made first, unregistered, so that their names can claim their places in
  // the name table in one lookup each; a clash undoes the claims and nothing is created. The
  // source's names are unique and all get the same suffix, so the copies cannot clash among
  // themselves. The copies and their names are made in one clone block.
  size_t objectBytes = 0;
  size_t chars = 0;
  for (const Copy& c : copies) {
    if (kObjectsInBlocks) objectBytes += Aligned(ObjectSize(c.source->kind_));
    // Names are stored without terminators, and unnamed objects take no room. For "row" and
    // "row_icon" with the suffix "_2" this adds 5 and 10, so 15 bytes.
    if (!c.source->nameView_.empty()) chars += c.source->nameView_.size() + suffix.size();
  }
  const size_t header = Aligned(sizeof(CloneBlock));
  const size_t bytes = header + objectBytes + chars;
  std::byte* memory = static_cast<std::byte*>(::operator new(bytes));
  // The block is written from end to end below, most often in memory that has left the
  // caches: asking for all of it at once lets the misses overlap.
  for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(memory + at, 1);
  // The count is set for the whole clone at once, since every copy is given back through
  // ObjectDelete, be it refused now or deleted later.
  auto* block = new (memory) CloneBlock{copies.size(), kObjectsInBlocks};
  std::byte* place = memory + header;
  // The characters follow the last object directly; they need no alignment.
  char* at = reinterpret_cast<char*>(memory + header + objectBytes);
  for (Copy& c : copies) {
    // Made with an empty name: a copy's name is seen through nameView_, which is pointed into the
    // block below, and this saves an allocation per name.
    c.made = NewObject(c.source->kind_, std::string(), kObjectsInBlocks ? place : nullptr);
    if (kObjectsInBlocks) place += Aligned(ObjectSize(c.source->kind_));
    c.object = c.made.get();
    // From here on dropping the copy is counted against the block.
    c.object->block_ = block;
    const std::string_view from = c.source->nameView_;
    if (from.empty()) continue;
    std::copy(from.begin(), from.end(), at);
    std::copy(suffix.begin(), suffix.end(), at + from.size());
    c.object->nameView_ = std::string_view(at, from.size() + suffix.size());
    at += from.size() + suffix.size();
  }
  // Growing both tables once here avoids repeated rehashing in the loops below.
  names_.reserve(names_.size() + copies.size());
  objects_.reserve(objects_.size() + copies.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    const std::string_view n = copies[i].object->nameView_;
    if (n.empty()) continue;
    auto [it, fresh] = names_.try_emplace(NameKey(n), copies[i].object);
    if (fresh) continue;
    Object* existing = it->second;
    // Only the claims before i are taken back. On a clash at 2, the names of copies 0 and 1 go,
    // while the entry found at 2 belongs to another object and must stay. This is done before the
    // return frees the copies those claims point at.
    for (size_t k = 0; k < i; ++k) {
      if (!copies[k].object->nameView_.empty()) names_.erase(copies[k].object->nameView_);
    }
    if (i == 0) {
      // Clone and FindOrClone both return the object that holds the name; made being null marks a
      // plain Clone, for which the clash is also an error.
      if (!made) {
        Error("cannot clone '" + source.Name() + "' as '" + std::string(n) +
              "': an object of that name exists");
      }
      return existing;
    }
    Error("cannot clone '" + source.Name() + "': the copy of '" + copies[i].source->Name() +
          "' would be named '" + std::string(n) + "', which exists");
    return nullptr;
  }
  for (Copy& c : copies) {
    c.source->CopyStateTo(*c.object);
    c.object->children_.reserve(c.source->children_.size());
    // The first copy goes under the caller's parent, or storage_ if that is null. The others go
    // under the copy of their source's parent, already registered as it comes earlier in the list.
    // Appending in list order keeps siblings in the source's order.
    Object* target = c.parent < 0 ? parent : copies[static_cast<size_t>(c.parent)].object;
    Register(std::move(c.made), target, /*named=*/true);
  }
  // A clone of a sprite waiting for a remote image asks for it too.
  for (const Copy& c : copies) {
    if (c.object->kind_ == Kind::kSprite) {
      auto* s = static_cast<Sprite*>(c.object);
      if (!s->RemoteUrl().empty() && !s->IsLoaded()) NotifyRemoteImage(*s);
    }
  }
  if (made) *made = true;
  return copies.front().object;
}

// ---------------------------------------------------------------------------------------------
// Timers

Timer* Scene::MakeTimer(std::string name, Object* parent) {
  if (!name.empty()) {
    if (Object* existing = Find(name)) {
      if (existing->kind_ != Kind::kTimer) {
        Error("cannot start timer '" + name + "': a " + KindName(existing->kind_) +
              " has that name");
        return nullptr;
      }
      // Starting a timer under the name of a running one replaces it. The old timer's end callback
      // is not run.
      Delete(existing);
    }
  }
  if (parent && !parent->alive_) {
    Error("cannot start timer '" + name + "' under a deleted object");
    return nullptr;
  }
  // The name was free or has just been freed, so Register can enter it without a clash.
  return static_cast<Timer*>(Register(NewObject(Kind::kTimer, std::move(name)), parent));
}

Timer* Scene::StartTimer(std::string name, double seconds, Callback onEnd, Object* parent) {
  Timer* timer = MakeTimer(std::move(name), parent);
  if (!timer) return nullptr;
  timer->SetEndCallback(std::move(onEnd));
  timer->Restart(seconds);
  return timer;
}

// No deadline is set and nothing is put in heap_ here, so RunTimers has no entry by which to end
// it.
Timer* Scene::StartEndlessTimer(std::string name, Object* parent) {
  return MakeTimer(std::move(name), parent);
}

// Stopping is deleting, so the end callback does not run. A missing name or an object of another
// kind gives false without a trace.
bool Scene::StopTimer(std::string_view name) {
  Object* o = Find(name);
  if (!o || o->kind_ != Kind::kTimer) return false;
  return Delete(o);
}

// A restart leaves the old entry in the heap and makes it stale by giving the timer a new number.
// Moved from deadline 5 to 9, a timer has entries numbered, say, 1 and 2; the one at 5 is popped
// and skipped, as heapSeq_ is 2. Only a timer not yet running adds to the count.
void Scene::ScheduleTimer(Timer& timer) {
  if (timer.heapSeq_ == 0) ++runningTimers_;
  timer.heapSeq_ = nextTimerSeq_++;
  heap_.push_back({timer.deadline_, timer.heapSeq_, timer.id_});
  // std::greater puts the smallest entry in front, where RunTimers looks for the next deadline.
  std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
}

void Scene::RunTimers(double now) {
  now_ = now;
  const uint64_t firstNew = nextTimerSeq_;  // entries made from here on wait for the next tick
  std::vector<HeapEntry> later;
  // With the slack, a deadline of 1.0 is due at 0.9999999995 already.
  while (!heap_.empty() && heap_.front().deadline <= now + kTimeEpsilon) {
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
    HeapEntry entry = heap_.back();
    heap_.pop_back();
    Object* o = FindById(entry.timer);
    if (!o || !o->alive_) continue;
    auto* timer = static_cast<Timer*>(o);
    if (timer->heapSeq_ != entry.seq) continue;  // restarted since: a stale entry
    // Without this, a callback that starts a new timer of zero seconds each time would keep the
    // loop going for ever within one tick.
    if (entry.seq >= firstNew) {
      later.push_back(entry);
      continue;
    }
    // Holds the callback on its own, independent of the timer deleted just before it runs.
    std::shared_ptr<Callback> onEnd = timer->onEnd_;
    Dispatch(timer, "timer end", [&] {
      // Deleted first, so that the callback finds the name free and can start a timer under it
      // again.
      Delete(timer);
      if (onEnd && *onEnd) (*onEnd)();
    });
  }
  // Put back only after the loop, which would otherwise pop the same due entries again and again.
  for (const HeapEntry& e : later) {
    heap_.push_back(e);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }
}

// ---------------------------------------------------------------------------------------------
// Animations

std::vector<double> Scene::GetProperty(const Object& o, AnimProperty property) const {
  switch (property) {
    case AnimProperty::kX:
      return {o.x_};
    case AnimProperty::kY:
      return {o.y_};
    case AnimProperty::kPosition:
      return {o.x_, o.y_};
    case AnimProperty::kScaleX:
      return {o.scaleX_};
    case AnimProperty::kScaleY:
      return {o.scaleY_};
    case AnimProperty::kScale:
      return {o.scaleX_, o.scaleY_};
    case AnimProperty::kRotation:
      return {o.rotation_};
    case AnimProperty::kAlpha:
      return {o.alpha_};
    case AnimProperty::kWidth:
      return {o.w_};
    case AnimProperty::kHeight:
      return {o.h_};
    case AnimProperty::kCropWidth:
      // An object without a crop reports its whole local box, so a crop can be animated from full
      // size.
      return {o.hasCrop_ ? o.crop_.w : o.LocalBox().w};
    case AnimProperty::kCropHeight:
      return {o.hasCrop_ ? o.crop_.h : o.LocalBox().h};
    case AnimProperty::kScrollPosition:
      return {o.kind_ == Kind::kScroll ? static_cast<const ScrollContainer&>(o).Position() : 0.0};
    case AnimProperty::kColor:
      return {o.color_.r, o.color_.g, o.color_.b, o.color_.a};
  }
  return {};
}

void Scene::SetProperty(Object& o, AnimProperty property, const std::vector<double>& v) {
  SetValues(o, property, v.data(), v.size());
}

void Scene::SetValues(Object& o, AnimProperty property, const double* v, size_t count) {
  // Too few values change nothing; more than the property takes are ignored.
  if (count < static_cast<size_t>(AnimValueCount(property))) return;
  switch (property) {
    case AnimProperty::kX:
      o.x_ = v[0];
      break;
    case AnimProperty::kY:
      o.y_ = v[0];
      break;
    case AnimProperty::kPosition:
      o.SetPosition(v[0], v[1]);
      break;
    case AnimProperty::kScaleX:
      o.scaleX_ = v[0];
      break;
    case AnimProperty::kScaleY:
      o.scaleY_ = v[0];
      break;
    case AnimProperty::kScale:
      o.SetScale(v[0], v[1]);
      break;
    case AnimProperty::kRotation:
      o.rotation_ = v[0];
      break;
    case AnimProperty::kAlpha:
      o.alpha_ = v[0];
      break;
    case AnimProperty::kWidth:
      o.w_ = v[0];
      break;
    case AnimProperty::kHeight:
      o.h_ = v[0];
      break;
    case AnimProperty::kCropWidth:
      o.SetCropWidth(v[0]);
      break;
    case AnimProperty::kCropHeight:
      o.SetCropHeight(v[0]);
      break;
    case AnimProperty::kScrollPosition:
      if (o.kind_ == Kind::kScroll) static_cast<ScrollContainer&>(o).SetPosition01(v[0]);
      break;
    case AnimProperty::kColor:
      o.color_ = {v[0], v[1], v[2], v[3]};
      break;
  }
}

namespace {
// Where in its keys an animation stands `elapsed` seconds after its start: a loop wraps, a
// once-animation stops at its last key (within kTimeEpsilon of it counts as there).
double TrackTime(const AnimTrack& track, bool loop, double elapsed) {
  const double lastTime = track.LastTime();
  // The test keeps a loop whose last key is at 0 out of fmod, which would give NaN. With the last
  // key at 2, an elapsed 5 gives 1 and an elapsed 4 gives 0.
  if (loop) return lastTime > 0.0 ? std::fmod(std::max(elapsed, 0.0), lastTime) : lastTime;
  // Returns the last time exactly, so that RunAnimations can see the end with a plain comparison
  // and the last key is what gets sampled.
  return elapsed + kTimeEpsilon >= lastTime ? lastTime : elapsed;
}
}  // namespace

// Returns 0 when refused. The checks come before StopChannels, so a refused call leaves the
// running animations as they are.
AnimationId Scene::Animate(Object& object, AnimProperty property, std::vector<AnimKey> keys,
                           bool loop, Callback onEnd, std::optional<double> startedAt) {
  auto what = [&] {
    return std::string("animation of ") + AnimPropertyName(property) + " on '" + object.Name() +
           "'";
  };
  if (!object.alive_) {
    Error(what() + ": deleted object");
    return 0;
  }
  if (keys.empty()) {
    Error(what() + ": no keys");
    return 0;
  }
  if (property == AnimProperty::kScrollPosition && object.kind_ != Kind::kScroll) {
    Error(what() + ": not a scroll container");
    return 0;
  }
  const size_t count = static_cast<size_t>(AnimValueCount(property));
  double last = 0.0;
  for (AnimKey& key : keys) {
    if (key.values.size() != count) {
      Error(what() + ": a key has " + std::to_string(key.values.size()) + " values, not " +
            std::to_string(count));
      return 0;
    }
    // As last starts at 0, a negative first time is refused as well. Equal times pass: 0, 0.5, 0.5
    // is accepted, 0, 0.5, 0.4 is not.
    if (!std::isfinite(key.time) || key.time < last) {
      Error(what() + ": key times must not go backwards");
      return 0;
    }
    last = key.time;
    if (key.curve < 0 || key.curve > 3) {
      Error(what() + ": curve code " + std::to_string(key.curve) + " is not 0..3; linear used");
      key.curve = 0;
    }
  }
  const uint32_t channels = AnimChannels(property);
  // Animations that share a channel with the new one are stopped, so that two never write the same
  // value. Their end callbacks are not run.
  StopChannels(object, channels);
  AnimationId id = nextAnimation_++;
  AnimTrack track(keys, count);
  // A start in the future, or not a time at all, is now.
  const double start =
      startedAt && std::isfinite(*startedAt) && *startedAt < now_ ? *startedAt : now_;
  double first[kMaxAnimValues];
  // A start in the past joins the animation midway: with now_ at 10 and a start at 7 it is sampled
  // 3 seconds in, wrapped if it loops.
  const size_t firstCount =
      track.Sample(start < now_ ? TrackTime(track, loop, now_ - start) : 0.0, first);
  // The size before the push is the index the new animation is about to get.
  animationsOf_[object.id_].push_back(animations_.size());
  animations_.push_back({id, object.id_, &object, property, channels, std::move(track), loop, start,
                         onEnd ? std::make_shared<Callback>(std::move(onEnd)) : nullptr, true});
  // Shows the first value now and not a tick later. It comes last because a scroll position can
  // run the move handler, which must find the new animation already listed.
  SetValues(object, property, first, firstCount);
  return id;
}

void Scene::StopChannels(const Object& object, uint32_t channels) {
  auto it = animationsOf_.find(object.id_);
  if (it == animationsOf_.end()) return;
  for (size_t i : it->second) {
    // Only marked, not erased: animationsOf_ holds indices into animations_, and erasing one would
    // shift those after it.
    if ((animations_[i].channels & channels) != 0) animations_[i].alive = false;
  }
}

void Scene::StopAnimation(Object& object, AnimProperty property) {
  StopChannels(object, AnimChannels(property));
}

namespace {
// animations_ is in order of id.
template <class List>
auto FindAnimation(List& list, AnimationId id) {
  // Ids are given out rising and appended, and CompactAnimations keeps the order, so a binary
  // search works. The pointer returned holds only until the list changes.
  auto it = std::lower_bound(list.begin(), list.end(), id,
                             [](const auto& a, AnimationId wanted) { return a.id < wanted; });
  return it != list.end() && it->id == id ? &*it : nullptr;
}
}  // namespace

void Scene::StopAnimation(AnimationId id) {
  if (auto* a = FindAnimation(animations_, id)) a->alive = false;
}

void Scene::StopAnimations(Object& object) {
  auto it = animationsOf_.find(object.id_);
  if (it == animationsOf_.end()) return;
  for (size_t i : it->second) animations_[i].alive = false;
}

bool Scene::IsAnimating(const Object& object, AnimProperty property) const {
  const uint32_t channels = AnimChannels(property);
  auto it = animationsOf_.find(object.id_);
  if (it == animationsOf_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](size_t i) {
    return animations_[i].alive && (animations_[i].channels & channels) != 0;
  });
}

bool Scene::IsAnimationRunning(AnimationId id) const {
  const auto* a = FindAnimation(animations_, id);
  return a && a->alive;
}

size_t Scene::RunningAnimationCount() const {
  // Stopped animations stay in the list until it is compacted, so its size would be too high.
  return static_cast<size_t>(std::count_if(animations_.begin(), animations_.end(),
                                           [](const Animation& a) { return a.alive; }));
}

// Moves all running animations first and runs the end callbacks afterwards, so a callback sees the
// values of this tick on every object.
void Scene::RunAnimations(double now) {
  now_ = now;
  if (animations_.empty()) return;
  struct Ended {
    ObjectId object;
    std::shared_ptr<Callback> onEnd;
  };
  std::vector<Ended> ended;
  size_t dead = 0;
  const size_t count = animations_.size();  // those started by callbacks below wait a tick
  for (size_t i = 0; i < count; ++i) {
    if (!animations_[i].alive) {
      ++dead;
      continue;
    }
    Object* o = animations_[i].target;
    if (!o->alive_) {
      animations_[i].alive = false;
      ++dead;
      continue;
    }
    const double t =
        TrackTime(animations_[i].track, animations_[i].loop, now - animations_[i].start);
    const bool done = !animations_[i].loop && t >= animations_[i].track.LastTime();
    double values[kMaxAnimValues];
    const size_t n = animations_[i].track.Sample(t, values);
    if (done) {
      // Marked before the last value is set and before the callback, so that both a move handler
      // and the end callback see it as finished. The owner is kept by id, since it may be deleted
      // before its turn.
      animations_[i].alive = false;
      ++dead;
      ended.push_back({animations_[i].object, animations_[i].onEnd});
    }
    // Setting a scroll position runs the move handler, which may start animations (and so
    // grow the list): index again afterwards, never hold a reference across this call.
    AnimProperty property = animations_[i].property;
    SetValues(*o, property, values, n);
  }
  for (Ended& e : ended) {
    Object* owner = FindById(e.object);
    if (!owner || !e.onEnd || !*e.onEnd) continue;  // deleted meanwhile: no callback
    Dispatch(owner, "animation end", [&] { (*e.onEnd)(); });
  }
  // Only after the loops, as it moves animations to other indices.
  CompactAnimations(dead);
}

// Waits until at least half are dead, so the cost of rebuilding is spread over many endings. Of 10
// animations, 4 dead are left in place and 5 are cleared out.
void Scene::CompactAnimations(size_t dead) {
  // Counted before the callbacks, which may have stopped more: those wait for a later pass.
  if (dead == 0 || dead * 2 < animations_.size()) return;
  // std::remove_if keeps the order of those that stay, which the search by id relies on.
  animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                   [](const Animation& a) { return !a.alive; }),
                    animations_.end());
  // The indices have changed, so the table is built anew; objects without animations drop out of
  // it.
  animationsOf_.clear();
  for (size_t i = 0; i < animations_.size(); ++i) animationsOf_[animations_[i].object].push_back(i);
}

// ---------------------------------------------------------------------------------------------
// Text metrics, remote images, scroll moves

void Scene::SetTextMetrics(std::shared_ptr<const TextMetrics> metrics) {
  // Null brings back the headless metrics, so metrics_ is never null.
  metrics_ = metrics ? std::move(metrics) : std::make_shared<HeadlessTextMetrics>();
}

void Scene::NotifyRemoteImage(Sprite& sprite) {
  if (!remoteObserver_) return;
  // Called through a copy, so that the observer may be replaced while it runs.
  RemoteImageObserver observer = remoteObserver_;
  Dispatch(&sprite, "remote image", [&] { observer(sprite); });
}

void Scene::OnScrollMoved(ScrollContainer& scroll) {
  DispatchHandler(scroll.moveHandler_, &scroll, "move");
}

}  // namespace platform

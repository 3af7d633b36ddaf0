/*
 * Turns a JSON layout into a tree of objects in a scene. Control runs down a chain: a module name
 * becomes a path, the path a text, the text a parsed value, and Build then walks that value depth
 * first, creating each object under its parent. A failed read, parse or root check is traced and
 * gives null, while a bad record further down costs only itself and what lies below it.
 */
#include "platform/layout_loader.h"

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/trace.h"

namespace platform {

namespace {
void LayoutError(Scene& scene, std::string_view source, const std::string& message) {
  scene.GetTrace().Line("[ERROR] layout " + std::string(source) + ": " + message);
}
}  // namespace

// Writes kind only on a match, so after a false return the caller's value still stands.
bool LayoutLoader::ParseKind(std::string_view text, Kind& kind) {
  if (text == "plain" || text == "object")
    kind = Kind::kPlain;
  else if (text == "layout")
    kind = Kind::kLayout;
  else if (text == "sprite")
    kind = Kind::kSprite;
  else if (text == "text")
    kind = Kind::kText;
  else if (text == "text_edit")
    kind = Kind::kTextEdit;
  else if (text == "grid")
    kind = Kind::kGrid;
  else if (text == "scroll")
    kind = Kind::kScroll;
  else
    return false;
  return true;
}

Object* LayoutLoader::LoadModule(std::string_view assetDir, std::string_view module) {
  std::string path(assetDir);
  // Both "assets" and "assets/" with module "menu" give "assets/layouts/menu.json"; an empty
  // folder gives the relative "layouts/menu.json".
  if (!path.empty() && path.back() != '/') path += '/';
  path += "layouts/";
  path += module;
  path += ".json";
  return LoadFile(path);
}

Object* LayoutLoader::LoadFile(const std::string& path) {
  const std::optional<std::string> text = ReadFileText(path);
  if (!text) {
    LayoutError(scene_, path, "cannot read the file");
    return nullptr;
  }
  return LoadText(*text, path);
}

Object* LayoutLoader::LoadText(std::string_view json, std::string_view source) {
  std::optional<Value> root = ParseJson(json);
  if (!root) {
    LayoutError(scene_, source, "not JSON");
    return nullptr;
  }
  return LoadValue(*root, source);
}

Object* LayoutLoader::LoadValue(const Value& root, std::string_view source) {
  if (!root.is_object()) {
    LayoutError(scene_, source, "the root must be a record");
    return nullptr;
  }
  return Build(root, nullptr, source);
}

Object* LayoutLoader::Build(const Value& node, Object* parent, std::string_view source) {
  if (!node.is_object()) {
    LayoutError(scene_, source, "an object must be a record; skipped");
    return nullptr;
  }
  std::string name;
  // A missing or null name is allowed and leaves the object unnamed, which also exempts it from
  // the duplicate check below.
  if (auto it = node.find("name"); it != node.end() && !it->is_null()) {
    if (!it->is_string()) {
      LayoutError(scene_, source, "a name must be a text; object skipped");
      return nullptr;
    }
    name = it->get<std::string>();
  }
  Kind kind = Kind::kPlain;
  if (auto it = node.find("kind"); it != node.end() && !it->is_null()) {
    if (!it->is_string() || !ParseKind(it->get_ref<const std::string&>(), kind)) {
      LayoutError(scene_, source,
                  "object '" + name + "' has an unknown kind " + it->dump() + "; skipped");
      return nullptr;
    }
  }
  // Checked before anything is created. A duplicate loses its whole subtree too, because children
  // are only visited at the end.
  if (!name.empty() && scene_.Exists(name)) {
    LayoutError(scene_, source, "an object named '" + name + "' exists; skipped");
    return nullptr;
  }
  // The object must exist before its children are built, since it is passed to them as their
  // parent.
  Object* object = scene_.Create(kind, name, parent);
  if (!object) return nullptr;
  object->ApplyProperties(node, source);
  if (auto it = node.find("children"); it != node.end() && !it->is_null()) {
    if (!it->is_array()) {
      // The object itself is kept here, just without children.
      LayoutError(scene_, source, "children of '" + name + "' must be a list");
    } else {
      // The result is ignored on purpose: a child that is skipped does not stop its siblings.
      for (const Value& child : *it) Build(child, object, source);
    }
  }
  return object;
}

}  // namespace platform

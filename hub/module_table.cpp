/*
 * Collects the entries that registrations add and serves them by kind and position. Sorting is put
 * off until the first read after a registration, and the other functions read through ModuleTable
 * to get that order.
 */
#include "hub/module_table.h"

#include <algorithm>

namespace hub {

namespace {

// Built on first use, so registrations work whatever order the .cpp files' static objects are
// constructed in.
std::vector<ModuleEntry>& Table() {
  static std::vector<ModuleEntry> table;
  return table;
}
bool gSorted = false;

}  // namespace

ModuleRegistration::ModuleRegistration(ModuleEntry entry) {
  Table().push_back(std::move(entry));
  gSorted = false;
}

const std::vector<ModuleEntry>& ModuleTable() {
  std::vector<ModuleEntry>& table = Table();
  if (!gSorted) {
    // Stable, so entries with equal kind and position keep their registration order.
    std::stable_sort(table.begin(), table.end(), [](const ModuleEntry& a, const ModuleEntry& b) {
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.position < b.position;
    });
    gSorted = true;
  }
  return table;
}

std::vector<const ModuleEntry*> ModulesOf(ModuleKind kind) {
  std::vector<const ModuleEntry*> entries;
  for (const ModuleEntry& entry : ModuleTable()) {
    // These pointers refer into the table; a later registration can move its entries and
    // invalidate them.
    if (entry.kind == kind) entries.push_back(&entry);
  }
  return entries;
}

const ModuleEntry* FindModule(ModuleKind kind, const std::string& name) {
  for (const ModuleEntry& entry : ModuleTable()) {
    if (entry.kind == kind && entry.name == name) return &entry;
  }
  return nullptr;
}

void RegisterHubModules(platform::ModuleRegistry& registry, HubEnv& env) {
  for (const ModuleEntry& entry : ModuleTable()) {
    registry.Register(entry.path, [&env, factory = entry.factory] { return factory(env); });
  }
}

}  // namespace hub

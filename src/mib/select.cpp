/*
 * Picks the objects that lie at or below named objects, and reports names that match nothing as a
 * usage error. Every unknown name is gathered before anything is thrown, and the selection is one
 * pass over the set in its own order.
 */
#include "mib/select.h"

#include <unordered_map>

namespace qm::mib {

std::string format_unknown_objects(const std::vector<std::string>& names) {
  std::string text = "unknown object(s): ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

UnknownObjects::UnknownObjects(std::vector<std::string> names)
    : core::UsageError(format_unknown_objects(names)), names_(std::move(names)) {}

std::vector<const MibObject*> select_mib_objects(const MibSet& set, const std::vector<std::string>& names) {
  std::vector<const MibObject*> selected;
  if (names.empty()) {
    selected.reserve(set.objects.size());
    for (const MibObject& object : set.objects) selected.push_back(&object);
    return selected;
  }
  std::unordered_map<std::string_view, const MibObject*> first_by_name;
  // try_emplace keeps the first object of a repeated name, so a later object of that name never
  // replaces it.
  for (const MibObject& object : set.objects) first_by_name.try_emplace(object.name, &object);

  std::vector<std::string_view> roots;
  std::vector<std::string> unknown;
  for (const std::string& name : names) {
    auto it = first_by_name.find(name);
    if (it == first_by_name.end()) {
      unknown.push_back(name);
    } else {
      roots.push_back(it->second->oid);
    }
  }
  if (!unknown.empty()) throw UnknownObjects(std::move(unknown));

  // Scanning the set once keeps set order, and the break adds an object that lies under two
  // requested roots only once.
  for (const MibObject& object : set.objects) {
    for (std::string_view root : roots) {
      if (oid_within(object.oid, root)) {
        selected.push_back(&object);
        break;
      }
    }
  }
  return selected;
}

}  // namespace qm::mib

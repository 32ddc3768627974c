#pragma once
// Picking the objects a user named, with everything below them.
#include <string>
#include <vector>

#include "core/error.h"
#include "mib/mib_set.h"

namespace qm::mib {

// "unknown object(s): " and the names joined with ", ".
std::string format_unknown_objects(const std::vector<std::string>& names);

// Requested names that match no object, in request order (repeats kept).
// It is a usage error: its message is `format_unknown_objects(names())`.
class UnknownObjects : public core::UsageError {
 public:
  explicit UnknownObjects(std::vector<std::string> names);
  const std::vector<std::string>& names() const noexcept { return names_; }

 private:
  std::vector<std::string> names_;
};

// The objects of the set, in set order, that lie at or below the first
// object of each requested name; every object when no name is requested.
// Throws UnknownObjects when a name matches no object. The pointers refer
// into `set`.
std::vector<const MibObject*> select_mib_objects(const MibSet& set, const std::vector<std::string>& names);

}  // namespace qm::mib

#pragma once
// The environment variables of the process. Everything the program reads of
// its environment goes through an Environment, so that tests give their own.
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value when it is set, even when empty.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The process's own environment, as it is at the time of each call.
const Environment& process_environment();

// The value when it is set and not empty; an empty variable counts as unset.
std::optional<std::string> non_empty(const Environment& env, std::string_view name);

}  // namespace qm::platform

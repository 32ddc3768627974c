/*
 * Gives the program one shared ProcessEnvironment that calls std::getenv afresh on every get. Also
 * gives non_empty, which treats a variable that is set but empty as unset.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace qm::platform {

namespace {

class ProcessEnvironment : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // std::getenv needs a null-terminated name, which a string_view does not promise, so the name
    // is copied first.
    if (const char* value = std::getenv(std::string(name).c_str())) return std::string(value);
    return std::nullopt;
  }
};

}  // namespace

const Environment& process_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

std::optional<std::string> non_empty(const Environment& env, std::string_view name) {
  std::optional<std::string> value = env.get(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace qm::platform

#pragma once
// The rule checks of a whole spec object: name, owner, directory and
// labels, then the rules of its kind. The findings come in the order the
// rules ran; the loader sorts them.
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic.h"
#include "core/duration.h"
#include "spec/document.h"

namespace qm::spec {

std::vector<core::Diagnostic> validate_spec_object(std::string_view file, const SpecObject& object);

// The directory of a kind under the root of the spec tree ("layers/").
std::string_view kind_directory(SpecKind kind);

// Parsed, whole seconds (no fraction) from 15 to 300.
bool is_valid_telemetry_interval(const std::optional<core::Duration>& parsed);

// The pieces the per-kind rule files share.
namespace rules {

// The duration, or nothing when the text does not parse.
std::optional<core::Duration> try_duration(std::string_view text);
// check_selector_label_key's verdict alone.
bool is_label_key(std::string_view key);

// Collects the findings of one object.
struct Findings {
  std::string_view file;
  std::vector<core::Diagnostic>& out;

  void add(std::string_view code, std::string message, std::string_view path);
  void add_without_path(std::string_view code, std::string message);
};

void check_settings(Findings& findings, const SettingsObject& settings);

}  // namespace rules
}  // namespace qm::spec

#pragma once
// The one way a spec file is loaded: path rule, text limits, document,
// rule checks, then the normalized object and its canonical text with the
// source's comments. A file that fails gives its findings instead.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/diagnostic.h"
#include "spec/document.h"

namespace qm::spec {

// A spec file that loaded and passed every check.
struct SpecFile {
  std::string path;  // as given to the loader
  SpecObject object;
  std::string canonical;  // canonical TOML text with the source's comments

  bool operator==(const SpecFile&) const = default;
};

using Diagnostics = std::vector<core::Diagnostic>;

// Either the loaded value or a non-empty list of findings.
template <class T>
class SpecResult {
 public:
  SpecResult(T value) : value_(std::move(value)) {}                        // NOLINT: implicit on purpose
  SpecResult(Diagnostics diagnostics) : value_(std::move(diagnostics)) {}  // NOLINT

  bool ok() const { return value_.index() == 0; }
  const T& value() const { return std::get<0>(value_); }
  T& value() { return std::get<0>(value_); }
  const Diagnostics& diagnostics() const { return std::get<1>(value_); }

 private:
  std::variant<T, Diagnostics> value_;
};

// One finding for a bad path, text or document; every rule finding,
// sorted by message (stable), when the rule checks fail.
SpecResult<SpecFile> load_spec_file(std::string_view path, std::string_view text);
// The findings of load_spec_file, found by the same checks without
// building the normalized object and its canonical text (which find
// nothing): empty when the file loads.
Diagnostics spec_file_findings(std::string_view path, std::string_view text);
// The canonical text of load_spec_file, or its findings.
SpecResult<std::string> canonicalize_spec_file(std::string_view path, std::string_view text);

// Stable sort by the bytes of the messages.
void sort_diagnostics_by_message(Diagnostics& diagnostics);

}  // namespace qm::spec

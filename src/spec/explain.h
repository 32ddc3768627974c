#pragma once
// The text form of an explain reply: each effective value with the
// contributions that set it and those it overrode.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace qm::spec {

// One contribution to a value, as the server reports it.
struct ExplainContribution {
  std::string file;
  std::optional<std::string> via_file;
  std::optional<std::string> template_name;  // `template`
  std::optional<std::string> template_file;
  std::optional<std::string> use;
  std::optional<std::int64_t> precedence;  // none for a route
  std::optional<std::string> directive;    // none for "set" and "absent"
  std::optional<core::Json> value;

  bool operator==(const ExplainContribution&) const = default;
};

// One explained key path: its effective value (none when removed), the
// winning contribution first, then the overridden ones.
struct ExplainEntry {
  std::string path;
  std::optional<core::Json> value;
  std::vector<ExplainContribution> contributions;

  bool operator==(const ExplainEntry&) const = default;
};

ExplainContribution explain_contribution_from_json(const core::Json& value);
ExplainEntry explain_entry_from_json(const core::Json& value);
// The entries of the reply's `entries` array, in order (none when it is
// missing or not an array).
std::vector<ExplainEntry> explain_entries_from_reply(const core::Json& reply);

// "{path} = {value}" per entry, then "  ← {source}  ({origin}) {value}" per
// contribution; every line ends with a line feed.
std::string render_explain_text(const std::vector<ExplainEntry>& entries);

}  // namespace qm::spec

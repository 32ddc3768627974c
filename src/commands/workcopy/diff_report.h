#pragma once
// What `status` and `diff` make of the local changes: the kind of each
// change, the JSON entries, the canonical filter step of `diff`, the
// unified diff of one file and the `--stat` report.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "working_copy/spec_tree.h"

namespace qm::commands {

// "added" (A): the base has no file at the path; "deleted" (D): the base
// has it and the entry has no text; "modified" (M): both.
enum class ChangeKind { Added, Deleted, Modified };

ChangeKind change_kind(const working_copy::SpecTree& base, const std::string& path,
                       const std::optional<std::string>& content);
std::string_view change_kind_name(ChangeKind kind);
char change_kind_letter(ChangeKind kind);

// {"path", "change"} per entry, in path order.
std::vector<core::Json> status_entries_json(const working_copy::Overlay& overlay, const working_copy::SpecTree& base);
// {"path", "change", "unified"} per entry, in path order.
std::vector<core::Json> diff_entries_json(const working_copy::Overlay& overlay, const working_copy::SpecTree& base);

// The entries under the filters (all of them for none), each text replaced
// by its canonical form when it loads as a spec file.
working_copy::Overlay filter_diff_overlay(const working_copy::Overlay& overlay, const std::set<std::string>& filters);

// The unified diff of one entry, "--- a/{path}" and "+++ b/{path}" over
// its hunks; "" when the texts have the same lines.
std::string unified_diff(std::string_view path, std::string_view old_text, std::string_view new_text);

// Lines removed and added by one change region, trailing white space
// (Unicode White_Space, terminators included) trimmed; ordered by the
// removed lines, then the added ones.
using ReplacementKey = std::pair<std::vector<std::string>, std::vector<std::string>>;
using ReplacementTable = std::map<ReplacementKey, std::set<std::string>>;

// The entries of the table found in two paths or more, in key order.
std::vector<std::pair<ReplacementKey, std::set<std::string>>> repeated_replacement_groups(
    const ReplacementTable& table);

// The `--stat` report:
//
//    layers/a.toml | +1 -1
//    layers/c.toml | +4 -0 (added)
//    2 file(s) changed
//   repeated replacements:
//    2 files:
//      -interval = 10
//      +interval = 30
std::string diff_stat(const working_copy::SpecTree& base, const working_copy::Overlay& overlay);

}  // namespace qm::commands

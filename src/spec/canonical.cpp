// The canonical text of a whole object: which keys become entry lines,
// inline tables, table sections or array-of-tables sections, in which order,
// with which blank lines, and where the collected comments go.
#include <array>

#include "spec/canonical.h"

namespace qm::spec {
namespace {

using core::Json;

// The metadata keys listed here come first in this order, and any other keys follow in byte order.
const KeyList kMetadataKeys = {"name", "owner", "description", "labels"};
// This order is used for each element of a "stages" table array; other table arrays use plain byte
// order.
const KeyList kStageKeys = {"name", "selector", "bakeTime"};
// This order applies to the tables at spec.uses.<name>, that is, to paths of length 3 whose second
// key is "uses".
const KeyList kUseKeys = {"template", "with", "tags", "alertLabels", "notes"};
const KeyList kAlertKeys = {"expr", "absent", "window", "for", "summary", "description", "labels"};
// Member order inside a parameter table written as one inline entry.
const KeyList kParamKeys = {"type", "required", "default", "values", "alert", "description"};

const KeyList& spec_keys(SpecKind kind) {
  // The numeric value of kind indexes the array, so it must be below 10. Each list gives the
  // leading key order of the spec table for one kind.
  static const std::array<KeyList, 10> kLists = {
      KeyList{"precedence", "agentKind", "agentVersions", "bundles", "routes", "selector", "tags", "tagsFromLabels",
              "upgradeTo", "useDefaults", "uses", "instances"},
      KeyList{"agentKind", "instances"},
      KeyList{"agentKind", "usableBy", "output"},
      KeyList{"minAssurance", "grant", "constraints", "source"},
      KeyList{"interval", "timeout", "selector", "browser", "desktop", "evidence", "secrets", "script"},
      KeyList{"appliesTo", "stages", "guardrails"},
      KeyList{"anyHost", "requireExternalRef", "externalRefPattern"},
      KeyList{"renderLevel",      "projectedLabels",       "watchInterval",
              "pollTimeout",      "upgradeSourceUri",      "heartbeat",
              "status",           "metricLabels",          "failedRunsKept",
              "passedRunsKept",   "statusEvents",          "agentLogs",
              "secretDeliveries", "artifactsUnreferenced", "silentAgents",
              "diagnostics",      "defaultModel",          "promptAddendum",
              "labels",           "requiredTags",          "requiredAnyTags",
              "forbiddenTags",    "forbiddenAlertLabels"},
      KeyList{"among", "count", "spread", "label", "grace"},
      KeyList{"agentKind", "usableBy", "useTag", "params", "instances", "alerts"},
  };
  return kLists[static_cast<std::size_t>(kind)];
}

// Keys whose tables are written inline whatever their size.
constexpr std::array<std::string_view, 15> kInlineKeys = {
    "selector", "usableBy",  "viewport",  "grant",       "among",       "label",       "anyHost", "browser",
    "forEach",  "appliesTo", "heartbeat", "constraints", "matchLabels", "alertLabels", "labels"};

// A linear scan over the 15 names.
bool is_inline_key(std::string_view key) {
  for (std::string_view name : kInlineKeys) {
    if (name == key) return true;
  }
  return false;
}

// Tables that carry secretRef or param, or each set to boolean true, never turn an array into a
// table array. An "each" holding a string does not count.
bool is_reference_table(const Json& table) {
  if (table.contains("secretRef") || table.contains("param")) return true;
  auto each = table.find("each");
  return each != table.end() && each->is_boolean() && each->get<bool>();
}

// The table must have exactly one member, and that member must be "label".
bool is_label_table(const Json& table) { return table.size() == 1 && table.contains("label"); }

// Inside a section under one of these keys, and below it, small nested tables may be written
// inline.
bool opens_allowance(std::string_view key) {
  return key == "tags" || key == "with" || key == "output" || key == "options";
}

// Entry and ParamEntry are written as key = value lines at once. Section and TableArray are
// written after every entry of the table.
enum class Placement { Entry, ParamEntry, Section, TableArray };

// Where the first pass puts the member `key` of a table at entry path `at`.
Placement place(const EntryPath& at, std::string_view key, const Json& value, bool allowance) {
  if (value.is_array()) {
    // An array becomes [[...]] sections only when every element is a plain table and the key is
    // neither an inline key nor matchExpressions.
    bool section = is_table_array(value) && !is_inline_key(key) && key != "matchExpressions";
    return section ? Placement::TableArray : Placement::Entry;
  }
  if (value.is_object()) {
    // For members of spec.params, each parameter whose table fits on one line becomes a single
    // entry.
    if (at.size() == 2 && at[1] == "params" && fits_inline_param(value)) {
      return Placement::ParamEntry;
    }
    // A "with" table gets allowance even when its section has none.
    if (is_inline_table(key, value, allowance || key == "with")) return Placement::Entry;
    return Placement::Section;
  }
  return Placement::Entry;
}

// Joins the keys with "." and writes each through render_key, so {"spec", "uses", "a b"} becomes
// spec.uses."a b".
std::string header_text(const EntryPath& header) {
  std::string out;
  for (const std::string& key : header) {
    if (!out.empty()) out.push_back('.');
    out += render_key(key);
  }
  return out;
}

// Builds the output text in order. Comments are looked up by entry path, and held_ carries the
// comments of headerless tables on to the next header that is written.
class Writer {
 public:
  explicit Writer(const DocumentComments& comments) : comments_(comments) {}

  std::string take() { return std::move(out_); }

  void blank_line() {
    // At most one blank line appears in a row, and none at the very start.
    if (!out_.empty() && !out_.ends_with("\n\n")) out_.push_back('\n');
  }

  void comment_lines(const EntryPath& at) {
    auto it = comments_.before.find(at);
    if (it == comments_.before.end()) return;
    for (const std::string& line : it->second) {
      out_ += line;
      out_.push_back('\n');
    }
  }

  // A header line with the comments that stand above it: first those of the
  // tables above whose own header was left out, then its own.
  void header(const EntryPath& at, const std::string& line) {
    blank_line();
    for (const std::string& held : held_) {
      out_ += held;
      out_.push_back('\n');
    }
    held_.clear();
    comment_lines(at);
    out_ += line;
    out_.push_back('\n');
  }

  // A table whose header is left out hands its comments on to the header
  // of its first section, which is where a second reading finds them.
  void hold_comments(const EntryPath& at) {
    auto it = comments_.before.find(at);
    if (it == comments_.before.end()) return;
    held_.insert(held_.end(), it->second.begin(), it->second.end());
  }

  // Comments above the key go on their own lines, and a comment after the key stays on the same
  // line after two spaces.
  void render_canonical_entry(const EntryPath& at, std::string_view key, const std::string& value_text) {
    comment_lines(at);
    out_ += render_key(key);
    out_ += " = ";
    out_ += value_text;
    if (auto it = comments_.after.find(at); it != comments_.after.end()) {
      out_ += "  ";
      out_ += it->second;
    }
    out_.push_back('\n');
  }

  // `at` is the entry path used to look up comments; it is pushed and popped around each member,
  // so it is unchanged on return. For array elements, `at` holds the element index while
  // header_path does not.
  void write_canonical_table(const EntryPath& header_path, EntryPath& at, const Json& table, const KeyList* fixed,
                             bool allowance) {
    // Sections are set aside so that all key = value lines come before any sub-header. In TOML,
    // lines after a header belong to that header's table.
    std::vector<std::pair<std::string, Placement>> aside;
    for (const std::string& key : ordered_keys(table, fixed)) {
      const Json& value = table[key];
      Placement placement = place(at, key, value, allowance);
      at.push_back(key);
      if (placement == Placement::Entry) {
        render_canonical_entry(at, key, render_canonical_value(value));
      } else if (placement == Placement::ParamEntry) {
        render_canonical_entry(at, key, render_ordered_inline_table(value, kParamKeys));
      } else {
        aside.emplace_back(key, placement);
      }
      at.pop_back();
    }
    for (const auto& [key, placement] : aside) {
      const Json& value = table[key];
      EntryPath section_header = header_path;
      section_header.push_back(key);
      at.push_back(key);
      bool section_allowance = allowance || opens_allowance(key);
      if (placement == Placement::TableArray) {
        const KeyList* element_keys = key == "stages" ? &kStageKeys : nullptr;
        for (std::size_t i = 0; i < value.size(); ++i) {
          // The index keeps each element's comments apart, while every element shares the same
          // [[header]].
          at.push_back(std::to_string(i));
          header(at, "[[" + header_text(section_header) + "]]");
          write_canonical_table(section_header, at, value[i], element_keys, section_allowance);
          at.pop_back();
        }
      } else {
        section(section_header, at, value, section_allowance);
      }
      at.pop_back();
    }
  }

  void section(const EntryPath& header_path, EntryPath& at, const Json& value, bool allowance) {
    const KeyList* fixed = nullptr;
    // Key order is fixed by position: spec.uses.<name> and spec.alerts.<name> sit at a path length
    // of 3.
    if (at.size() == 3 && at[1] == "uses") fixed = &kUseKeys;
    if (at.size() == 3 && at[1] == "alerts") fixed = &kAlertKeys;
    // A table made only of sections is left implied by its sub-headers, and its comments move to
    // the first of them.
    if (needs_header(at, value, allowance)) {
      header(at, "[" + header_text(header_path) + "]");
    } else {
      hold_comments(at);
    }
    write_canonical_table(header_path, at, value, fixed, allowance);
  }

  // The header is left out when every member of the table is a section.
  static bool needs_header(const EntryPath& at, const Json& value, bool allowance) {
    // An empty table needs its own header; otherwise it would not appear in the text at all.
    if (value.empty()) return true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      Placement placement = place(at, it.key(), it.value(), allowance);
      if (placement == Placement::Entry || placement == Placement::ParamEntry) return true;
    }
    return false;
  }

  // Trailing comments come after everything else, separated by a blank line.
  void trailing() {
    if (comments_.trailing.empty()) return;
    blank_line();
    for (const std::string& line : comments_.trailing) {
      out_ += line;
      out_.push_back('\n');
    }
  }

 private:
  const DocumentComments& comments_;
  std::string out_;
  std::vector<std::string> held_;
};

}  // namespace

bool is_table_array(const Json& array) {
  // An empty array is never a table array.
  if (array.empty()) return false;
  for (const Json& element : array) {
    if (!element.is_object() || is_reference_table(element) || is_label_table(element)) {
      return false;
    }
  }
  return true;
}

bool is_inline_table(std::string_view key, const Json& table, bool allowance) {
  if (is_inline_key(key)) return true;
  if (table.contains("secretRef")) return true;
  // Without allowance, only an empty table is inline. An empty table is always inline.
  if (!allowance || table.empty()) return table.empty();
  for (const Json& value : table) {
    if (value.is_object() && !is_reference_table(value) && !is_label_table(value)) return false;
    if (value.is_array() && is_table_array(value)) return false;
  }
  // With allowance, a table is inline only when it has no nested plain tables or table arrays, at
  // most 4 members, and at most 80 characters of text.
  if (table.size() > 4) return false;
  return render_canonical_value(table).size() <= 80;
}

bool fits_inline_param(const Json& table) {
  for (const Json& value : table) {
    // Any nested table, including a reference table, rules out the one-line form. Otherwise the
    // limit is 120 characters.
    if (value.is_object()) return false;
    if (value.is_array() && is_table_array(value)) return false;
  }
  return render_canonical_value(table).size() <= 120;
}

std::string render_canonical_toml(const Json& value, SpecKind kind, const DocumentComments& comments) {
  Writer writer(comments);
  // A missing apiVersion or kind is simply skipped.
  for (const char* key : {"apiVersion", "kind"}) {
    if (auto it = value.find(key); it != value.end()) {
      writer.render_canonical_entry({key}, key, render_canonical_value(*it));
    }
  }
  if (auto it = value.find("metadata"); it != value.end() && it->is_object()) {
    EntryPath at = {"metadata"};
    // [metadata] always gets a header, even when every member is a section.
    writer.header(at, "[metadata]");
    writer.write_canonical_table(at, at, *it, &kMetadataKeys, false);
  }
  if (auto it = value.find("spec"); it != value.end() && it->is_object()) {
    EntryPath at = {"spec"};
    // The spec header is written only when spec has entries of its own; otherwise its comments are
    // held for its first section.
    if (Writer::needs_header(at, *it, false)) {
      writer.header(at, "[spec]");
    } else {
      writer.hold_comments(at);
    }
    writer.write_canonical_table(at, at, *it, &spec_keys(kind), false);
  }
  // Trailing comments are written last, after the metadata and spec sections.
  writer.trailing();
  return writer.take();
}

}  // namespace qm::spec

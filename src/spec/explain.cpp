/*
 * Reads an explain reply (JSON) into ExplainEntry records and renders them as text.
 * explain_entries_from_reply walks "entries". Each entry takes its winner first, then each element
 * of "overridden" in order, as contributions. render_explain_text prints one "path = value" line
 * per entry and an arrow line per contribution. Missing members become empty or absent values, not
 * errors.
 */
#include "spec/explain.h"

#include <fmt/format.h>

#include "spec/canonical.h"

namespace qm::spec {
namespace {

using core::Json;

std::optional<std::string> string_member(const Json& value, const char* key) {
  const std::string* found = core::find_string_member(value, key);
  if (found == nullptr) return std::nullopt;
  return *found;
}

// An explicit JSON null counts as absent, so such an entry renders as "(removed)".
std::optional<Json> value_member(const Json& value, const char* key) {
  const Json* found = core::find_member(value, key);
  if (found == nullptr || found->is_null()) return std::nullopt;
  return *found;
}

std::optional<std::int64_t> integer_member(const Json& value, const char* key) {
  const Json* found = core::find_member(value, key);
  if (found == nullptr) return std::nullopt;
  return core::as_int64(*found);
}

// via_file takes priority. A template file is shown only with its use; otherwise only the file is
// printed. For example, t.toml, l.toml and use cpu give "t.toml via l.toml (use cpu)".
void append_source(std::string& out, const ExplainContribution& c) {
  if (c.via_file) {
    out += fmt::format("{} via {}", *c.via_file, c.file);
  } else if (c.template_file && c.use) {
    out += fmt::format("{} via {} (use {})", *c.template_file, c.file, *c.use);
  } else {
    out += c.file;
  }
}

void append_origin(std::string& out, const ExplainContribution& c) {
  // A contribution with no precedence is shown as "route". Precedence 10 with directive D gives "
  // (10, D)".
  std::string scope = c.precedence ? std::to_string(*c.precedence) : std::string("route");
  if (c.directive) {
    out += fmt::format("  ({}, {})", scope, *c.directive);
  } else {
    out += fmt::format("  ({})", scope);
  }
}

}  // namespace

ExplainContribution explain_contribution_from_json(const Json& value) {
  ExplainContribution c;
  c.file = string_member(value, "file").value_or("");
  c.via_file = string_member(value, "via_file");
  c.template_name = string_member(value, "template");
  c.template_file = string_member(value, "template_file");
  c.use = string_member(value, "use");
  c.precedence = integer_member(value, "precedence");
  c.directive = string_member(value, "directive");
  // "set" and "absent" are dropped so they never print; any other directive is shown in the
  // origin.
  if (c.directive == "set" || c.directive == "absent") c.directive.reset();
  c.value = value_member(value, "value");
  return c;
}

ExplainEntry explain_entry_from_json(const Json& value) {
  ExplainEntry entry;
  entry.path = string_member(value, "path").value_or("");
  entry.value = value_member(value, "value");
  // The winner, when present, is always the first contribution; an "overridden" that is not an
  // array is ignored.
  if (auto winner = value_member(value, "winner")) {
    entry.contributions.push_back(explain_contribution_from_json(*winner));
  }
  if (const Json* overridden = core::find_member(value, "overridden"); overridden && overridden->is_array()) {
    for (const Json& element : *overridden) {
      entry.contributions.push_back(explain_contribution_from_json(element));
    }
  }
  return entry;
}

std::vector<ExplainEntry> explain_entries_from_reply(const Json& reply) {
  std::vector<ExplainEntry> entries;
  const Json* list = core::find_member(reply, "entries");
  // A reply without an "entries" array yields no entries and so renders as empty text.
  if (list == nullptr || !list->is_array()) return entries;
  for (const Json& element : *list) entries.push_back(explain_entry_from_json(element));
  return entries;
}

std::string render_explain_text(const std::vector<ExplainEntry>& entries) {
  std::string out;
  for (const ExplainEntry& entry : entries) {
    out += entry.path;
    out += " = ";
    if (entry.value) {
      append_canonical_value(out, *entry.value);
    } else {
      out += "(removed)";
    }
    out += '\n';
    for (const ExplainContribution& c : entry.contributions) {
      // Each contribution is indented under its entry and marked with a left arrow.
      out += "  \u2190 ";
      append_source(out, c);
      append_origin(out, c);
      if (c.value) {
        out += ' ';
        append_canonical_value(out, *c.value);
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace qm::spec

/*
 * Turns spec kinds into their fixed names and back, and does the same for agent kinds through the
 * core agent-kind names. It also holds the byte-level name rules: object names (one rule for
 * secrets, another for every other kind), team slugs and label values. Parsing errors are thrown
 * as core::Error, while the name checks only answer true or false.
 */
#include "spec/kinds.h"

#include "core/error.h"
#include "core/text.h"
#include "core/unicode.h"

namespace qm::spec {

std::string_view spec_kind_name(SpecKind kind) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "Layer",         "Bundle",         "Route",    "Secret",    "Journey",
      "RolloutPolicy", "ApprovalPolicy", "Settings", "Placement", "Template"};
  // The enum value is used as the index, so the order of kNames must match the order of SpecKind's
  // declaration.
  return kNames[static_cast<std::size_t>(kind)];
}

void write_spec_kind_name(std::string& out, SpecKind kind) { out += spec_kind_name(kind); }

SpecKind parse_spec_kind(std::string_view text) {
  // This is an exact byte comparison over the ten kinds, so "layer" or " Layer" is rejected.
  for (SpecKind kind : kSpecKinds) {
    if (spec_kind_name(kind) == text) return kind;
  }
  throw core::Error("unknown SpecKind " + core::quoted_form(text));
}

std::string_view agent_kind_text(AgentKind kind) { return core::agent_kind_name(kind); }

void write_agent_kind_name(std::string& out, AgentKind kind) { out += agent_kind_text(kind); }

AgentKind parse_agent_kind(std::string_view text) {
  if (auto kind = core::agent_kind_from_name(text)) return *kind;
  throw core::Error("unknown AgentKind " + core::quoted_form(text));
}

bool is_valid_object_name(SpecKind kind, std::string_view name) {
  // Secret names have no length limit, so a name of 1000 letters passes.
  if (kind == SpecKind::Secret) {
    if (name.empty()) return false;
    for (char c : name) {
      bool ok = core::is_ascii_alpha(c) || core::is_ascii_digit(c) || c == '_';
      if (!ok) return false;
    }
    return true;
  }
  // size() counts bytes, and the loop below allows only ASCII, so 253 bytes means 253 characters.
  if (name.empty() || name.size() > 253) return false;
  for (char c : name) {
    if (!core::is_ascii_lower_or_digit(c) && c != '-' && c != '.') return false;
  }
  // '-' and '.' pass the loop, so they are kept off both ends here: "web-" and ".web" fail.
  return core::is_ascii_lower_or_digit(name.front()) && core::is_ascii_lower_or_digit(name.back());
}

bool is_valid_team_slug(std::string_view slug) {
  if (slug.empty() || slug.size() > 63) return false;
  // Only the first byte is checked this way, so a trailing '-' is allowed ("team-" is valid).
  if (!core::is_ascii_lower_or_digit(slug.front())) return false;
  for (char c : slug) {
    if (!core::is_ascii_lower_or_digit(c) && c != '-') return false;
  }
  return true;
}

bool is_valid_label_value(std::string_view value) {
  // This counts characters, not bytes: 256 'é' take 512 bytes and pass, while one more character
  // fails.
  if (core::char_count(value) > 256) return false;
  std::size_t pos = 0;
  while (pos < value.size()) {
    std::optional<char32_t> ch = core::decode_utf8(value, pos);
    if (!ch) continue;
    // This rejects C0 controls, DEL and the C1 range: U+0085 fails, while U+00A0 (no-break space)
    // passes.
    if (*ch < 32 || (*ch >= 127 && *ch <= 159)) return false;
  }
  return true;
}

}  // namespace qm::spec

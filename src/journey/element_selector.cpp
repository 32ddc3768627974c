/*
 * Writes an ElementSelector as the script's object literal. Writer visits the variant and appends
 * one or two "key: JSON string" parts to the shared output string, between "{ " and " }".
 */
#include "journey/element_selector.h"

#include <string_view>

#include "core/json.h"

namespace qm::journey {
namespace {

void append_part(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ": ";
  core::append_json_string(out, value);
}

struct Writer {
  std::string& out;

  void operator()(const RoleSelector& s) const {
    bool first = true;
    // Role comes before name. Absent parts are skipped, and a comma goes only between two present
    // parts, so both absent gives "{  }".
    for (auto [key, value] : {std::pair{"role", &s.role}, std::pair{"name", &s.name}}) {
      if (!value->has_value()) continue;
      if (!first) out += ", ";
      first = false;
      append_part(out, key, **value);
    }
  }
  void operator()(const TextSelector& s) const { append_part(out, "text", s.text); }
  void operator()(const CssSelector& s) const { append_part(out, "css", s.css); }
  void operator()(const XPathSelector& s) const { append_part(out, "xpath", s.xpath); }
  void operator()(const PierceSelector& s) const { append_part(out, "pierce", s.pierce); }
};

}  // namespace

std::string format_element_selector(const ElementSelector& selector) {
  std::string out = "{ ";
  std::visit(Writer{out}, selector);
  out += " }";
  return out;
}

}  // namespace qm::journey

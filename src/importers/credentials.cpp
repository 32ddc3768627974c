/*
 * Reports credential options in the option trees of configuration instances by path and kind of
 * value, never by value. warn_credentials starts walk on each instance's "options"; walk builds
 * the path as it descends, dotted for table keys and "[i]" for array elements, and stops at each
 * credential key it reports.
 */
#include "importers/credentials.h"

#include <fmt/format.h>

#include "core/text.h"

namespace qm::importers {

namespace {

using core::Json;

void walk(const Json& value, const std::string& path, std::string_view instance, std::vector<std::string>& warnings) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      std::string member_path = path;
      if (!member_path.empty()) member_path += '.';
      member_path += key;
      // A credential key holding a table is not reported; the walk continues into it instead.
      if (is_credential_key(key) && !member.is_object()) {
        warnings.push_back(fmt::format("{}: {} is a credential ({}); move it into a Secret", instance, member_path,
                                       describe_credential_value(member)));
        continue;
      }
      walk(member, member_path, instance, warnings);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Array elements append "[i]" to the parent's path with no dot, as in "servers[0]".
      walk(value[i], fmt::format("{}[{}]", path, i), instance, warnings);
    }
  }
}

}  // namespace

bool is_credential_key(std::string_view key) {
  // Lower-cased first, so "Password" matches while "passwords" and "token_file" match no rule.
  const std::string lower = core::ascii_lower(key);
  return lower == "password" || lower == "token" || lower == "api_key" || lower == "secret" ||
         lower.ends_with("_password") || lower.ends_with("_token");
}

std::string_view describe_credential_value(const Json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() >= 2 && text.starts_with("${")) return "an environment reference";
    if (text.size() >= 2 && text.starts_with("@{")) return "a secret-store reference";
  }
  return "a value in the file";
}

void warn_credentials(const Json& instances, std::vector<std::string>& warnings) {
  if (!instances.is_object()) return;
  for (const auto& [key, instance] : instances.items()) {
    // Instances that are not tables or lack "options" are skipped.
    if (const auto options = instance.find("options"); instance.is_object() && options != instance.end()) {
      walk(*options, "", key, warnings);
    }
  }
}

}  // namespace qm::importers

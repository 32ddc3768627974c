#pragma once
// Instance tables of layers, bundles and templates, with their merge
// directives and the key paths those directives name.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "spec/template_records.h"

namespace qm::spec {

enum class Ensure { Present, Absent };
enum class MergeDirective { Append, Replace, Remove };

std::string_view ensure_name(Ensure ensure);
std::string_view merge_directive_name(MergeDirective directive);

// One or more segments; a segment is empty only when it was written quoted.
// std::vector's ordering compares segment by segment, each by its bytes, and
// puts a prefix first.
using KeyPath = std::vector<std::string>;

struct Instance {
  Ensure ensure = Ensure::Present;
  core::Json options = core::Json::object();
  std::map<KeyPath, MergeDirective> merge;
  std::optional<std::string> raw;
  std::optional<std::string> notes;

  bool operator==(const Instance&) const = default;
};

struct TemplateInstance {
  Instance instance;
  std::optional<ForEach> for_each;

  bool operator==(const TemplateInstance&) const = default;
};

using Instances = std::map<std::string, Instance>;
using TemplateInstances = std::map<std::string, TemplateInstance>;

// A layer's or bundle's `instances` (nullptr when the key is absent).
// Throws core::Error with the first failure.
Instances parse_instance(const core::Json* value);
// A template's `instances`, whose entries may carry `forEach` and take no
// `ensure` or `merge`. Throws core::Error with the first failure.
TemplateInstances parse_instances(const core::Json* value);

// Reads a merge key: dot-separated segments, each bare or double-quoted
// (a backslash in a quoted segment takes the next character literally).
// Throws core::Error.
KeyPath parse_key_path(std::string_view text);
// The text form that parse_key_path reads back to the same path.
std::string format_key_path(const KeyPath& path);
// Each segment bare when it is a non-empty run of ASCII letters, digits,
// "_" and "-"; otherwise between double quotes with only `"` and `\`
// escaped, so that every segment reads back unchanged.
std::vector<std::string> quote_toml_keys(const std::vector<std::string>& segments);

}  // namespace qm::spec

#pragma once
// Reference tables inside the options of template instances: a parameter's
// value, the current forEach item, another instance's component id, or a
// list of tag keys; and the check of every reference against its template.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "spec/document.h"

namespace qm::spec {

struct ParamRef {
  std::string_view name;
  std::optional<std::string_view> format;
};
struct EachRef {
  std::optional<std::string_view> format;
};
struct ComponentRef {
  std::string_view name;
};
struct TagKeysRef {
  std::vector<std::string_view> keys;
};
struct PlainValue {};

// The texts are views into the classified value.
using ReferenceKind = std::variant<ParamRef, EachRef, ComponentRef, TagKeysRef, PlainValue>;

ReferenceKind classify_reference(const core::Json& value);

struct ReferenceContext {
  const TemplateSpec& template_spec;
  std::vector<std::string>& messages;
  std::string_view instance_key;
  const TemplateInstance& instance;
  bool telegraf = false;
};

// Walks the value depth first (object members in key order) and appends a
// message for every reference that the template cannot satisfy.
void check_references(const core::Json& value, ReferenceContext& context);

}  // namespace qm::spec

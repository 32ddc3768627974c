#pragma once
// Records of templates and their uses: a layer's uses and use defaults, a
// template's parameters and alerts, and the forEach of a template instance.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spec/record_io.h"

namespace qm::spec {

// One use of a template by a layer (a member of the layer's `uses`).
struct Use {
  std::string template_name;         // `template`
  std::map<std::string, Json> with;  // parameter values, kept as written
  std::map<std::string, std::string> tags;
  std::map<std::string, std::string> alert_labels;
  std::optional<std::string> notes;

  bool operator==(const Use&) const = default;
};

// A layer's `useDefaults`: what every use starts from.
struct UseDefaults {
  std::map<std::string, std::string> tags;
  std::map<std::string, std::string> alert_labels;

  bool operator==(const UseDefaults&) const = default;
};

// A template instance repeated over the items of a list parameter.
struct ForEach {
  std::string param;
  std::optional<std::string> tag;

  bool operator==(const ForEach&) const = default;
};

enum class ParamType { String, Integer, Number, Boolean, Duration, List, Table, Secret };

}  // namespace qm::spec

namespace qm::core {

template <>
struct EnumNames<spec::ParamType> {
  static constexpr std::array<std::string_view, 8> names = {"string",   "integer", "number", "boolean",
                                                            "duration", "list",    "table",  "secret"};
};

}  // namespace qm::core

namespace qm::spec {

std::string_view param_type_name(ParamType type);

// One parameter of a template (a member of the template's `params`).
struct Param {
  ParamType type = ParamType::String;
  bool required = false;
  std::optional<Json> default_value;  // `default`
  std::vector<std::string> values;
  bool alert = false;
  std::optional<std::string> description;

  bool operator==(const Param&) const = default;
};

// One alert rule of a template (a member of the template's `alerts`).
struct Alert {
  std::optional<std::string> expr;
  std::optional<std::string> absent;
  std::string window;
  std::string for_duration;  // `for`
  std::optional<std::string> summary;
  std::optional<std::string> description;
  std::map<std::string, std::string> labels;

  bool operator==(const Alert&) const = default;
};

void read_into(core::ValueReader& reader, Use& out);
void read_into(core::ValueReader& reader, UseDefaults& out);
void read_into(core::ValueReader& reader, ForEach& out);
void read_into(core::ValueReader& reader, Param& out);
void read_into(core::ValueReader& reader, Alert& out);

Json serialize_use(const Use& use);
Json serialize_use_defaults(const UseDefaults& defaults);
Json serialize_for_each(const ForEach& for_each);
Json serialize_param(const Param& param);
Json serialize_param_type(ParamType type);
Json serialize_alert(const Alert& alert);

inline Json write_value(const Use& v) { return serialize_use(v); }
inline Json write_value(const UseDefaults& v) { return serialize_use_defaults(v); }
inline Json write_value(const ForEach& v) { return serialize_for_each(v); }
inline Json write_value(const Param& v) { return serialize_param(v); }
inline Json write_value(const Alert& v) { return serialize_alert(v); }

}  // namespace qm::spec

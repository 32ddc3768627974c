#include "spec/read_error.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "spec/quoted.h"

namespace qm::spec {

std::string ReadPath::text() const {
  if (steps_.empty()) return ".";
  std::string out;
  bool first = true;
  for (const Step& step : steps_) {
    if (step.is_index) {
      fmt::format_to(std::back_inserter(out), "[{}]", step.index);
    } else {
      if (!first) out.push_back('.');
      out.append(step.key);
    }
    first = false;
  }
  return out;
}

namespace {

std::string error_text(const std::string& message, const std::string& path) {
  if (path == ".") return message;
  return path + ": " + message;
}

}  // namespace

ReadError::ReadError(std::string reader_message, std::string path_text)
    : core::Error(error_text(reader_message, path_text)),
      reader_message_(std::move(reader_message)),
      path_text_(std::move(path_text)) {}

void fail_at(const ReadPath& path, std::string message) {
  throw ReadError(std::move(message), path.text());
}

void fail_type(const ReadPath& path, const core::Json& value, std::string_view expected) {
  fail_at(path, fmt::format("invalid type: {}, expected {}", describe_value(value), expected));
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, result.ptr);
  std::size_t e = text.find('e');
  if (e != std::string::npos) {
    // "1e+20" -> "1e20", "1.5e-07" -> "1.5e-7".
    std::string mantissa = text.substr(0, e);
    std::string_view exponent = std::string_view(text).substr(e + 1);
    bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
      exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    return mantissa + "e" + (negative ? "-" : "") + std::string(exponent);
  }
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe_value(const core::Json& value) {
  using Type = core::Json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Type::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Type::number_float: return "floating point `" + format_float(value.get<double>()) + "`";
    case Type::string: return "string " + quote_string_value(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: return "null";
  }
  return "null";
}

std::string format_name_list(const std::vector<std::string_view>& names) {
  if (names.empty()) return "there are no fields";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    fmt::format_to(std::back_inserter(out), "`{}`", names[i]);
  }
  return out;
}

}  // namespace qm::spec

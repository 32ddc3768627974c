#include "core/record_reader.h"

#include <limits>

#include "core/float_text.h"
#include "core/unicode.h"

namespace qm::core {

namespace reader_messages {

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  std::string text = "invalid type: ";
  text += unexpected;
  text += ", expected ";
  text += expected;
  return text;
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  std::string text = "invalid value: ";
  text += unexpected;
  text += ", expected ";
  text += expected;
  return text;
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  std::string text = "invalid length ";
  text += std::to_string(length);
  text += ", expected ";
  text += expected;
  return text;
}

std::string missing_field(std::string_view key) {
  std::string text = "missing field `";
  text += key;
  text += "`";
  return text;
}

std::string duplicate_field(std::string_view key) {
  std::string text = "duplicate field `";
  text += key;
  text += "`";
  return text;
}

std::string one_of(std::span<const std::string_view> names) {
  std::string text;
  if (names.size() == 2) {
    text = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    return text;
  }
  if (names.size() > 2) text = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`";
    text += names[i];
    text += "`";
  }
  return text;
}

namespace {

// "unknown {what} `{name}`, expected …", or "…, there are no {what}s".
std::string unknown_name(std::string_view what, std::string_view name, std::span<const std::string_view> expected) {
  std::string text = "unknown ";
  text += what;
  text += " `";
  text += name;
  text += "`, ";
  if (expected.empty()) {
    text += "there are no ";
    text += what;
    text += "s";
  } else {
    text += "expected ";
    text += one_of(expected);
  }
  return text;
}

}  // namespace

std::string unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  return unknown_name("field", key, expected);
}

std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  return unknown_name("variant", variant, expected);
}

std::string unexpected_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string unexpected_signed(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string unexpected_float(double value) {
  std::string text = "floating point `";
  append_double_bare_exponent(text, value);
  text += "`";
  return text;
}

std::string unexpected_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string unexpected_string(std::string_view value, StringQuoting quoting) {
  return "string " + (quoting == StringQuoting::KeepingMarks ? quoted_form_keeping_marks(value) : quoted_form(value));
}

std::string unexpected_of(const Json& value, StringQuoting quoting) {
  switch (value.type()) {
    case Json::value_t::boolean: return unexpected_bool(value.get<bool>());
    case Json::value_t::number_unsigned: return unexpected_unsigned(value.get<std::uint64_t>());
    case Json::value_t::number_integer: {
      auto number = value.get<std::int64_t>();
      return number < 0 ? unexpected_signed(number) : unexpected_unsigned(static_cast<std::uint64_t>(number));
    }
    case Json::value_t::number_float: return unexpected_float(value.get<double>());
    case Json::value_t::string: return unexpected_string(value.get_ref<const std::string&>(), quoting);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "null";
  }
}

}  // namespace reader_messages

namespace msg = reader_messages;

namespace {

class JsonSeqAccess final : public SeqAccess {
 public:
  JsonSeqAccess(JsonValueReader& owner, const Json::array_t& items) : owner_(owner), items_(items) {}
  ValueReader* next_element() override {
    if (next_ == items_.size()) return nullptr;
    current_.emplace(items_[next_], owner_, next_);
    ++next_;
    return &*current_;
  }
  void fail(std::string message) override { owner_.fail(std::move(message)); }
  std::size_t remaining() const { return items_.size() - next_; }
  std::size_t length() const { return items_.size(); }

 private:
  JsonValueReader& owner_;
  const Json::array_t& items_;
  std::size_t next_ = 0;
  std::optional<JsonValueReader> current_;
};

class JsonMapAccess final : public MapAccess {
 public:
  JsonMapAccess(JsonValueReader& owner, const Json::object_t& members)
      : owner_(owner), it_(members.begin()), end_(members.end()) {}
  std::optional<std::string> next_key() override {
    if (started_) ++it_;
    started_ = true;
    if (it_ == end_) return std::nullopt;
    current_.emplace(it_->second, owner_, std::string_view(it_->first));
    return it_->first;
  }
  ValueReader& value() override { return *current_; }
  void skip_value() override {}
  void fail(std::string message) override { owner_.fail(std::move(message)); }

 private:
  JsonValueReader& owner_;
  Json::object_t::const_iterator it_;
  Json::object_t::const_iterator end_;
  bool started_ = false;
  std::optional<JsonValueReader> current_;
};

// Arrays read as records or lists must not hold more than was read.
void check_all_read(JsonSeqAccess& seq) {
  if (seq.remaining() != 0) seq.fail(msg::invalid_length(seq.length(), "fewer elements in array"));
}

}  // namespace

std::string JsonValueReader::path_text() const {
  std::vector<const JsonValueReader*> steps;
  for (const JsonValueReader* at = this; at->parent_ != nullptr; at = at->parent_) steps.push_back(at);
  if (steps.empty()) return ".";
  std::string text;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const JsonValueReader& step = **it;
    if (step.is_index_) {
      text += "[" + std::to_string(step.index_) + "]";
    } else {
      if (it != steps.rbegin()) text += ".";
      text += step.key_;
    }
  }
  return text;
}

void JsonValueReader::fail(std::string message) { throw UnplacedError{std::move(message), path_text()}; }

void JsonValueReader::fail_type(std::string_view expected) {
  fail(msg::invalid_type(msg::unexpected_of(*value_, quoting_), expected));
}

bool JsonValueReader::read_bool() {
  if (!value_->is_boolean()) fail_type("a boolean");
  return value_->get<bool>();
}

std::uint64_t JsonValueReader::read_unsigned(std::uint64_t max, std::string_view expected) {
  if (value_->is_number_float()) fail_type(expected);
  if (value_->is_number_integer()) {
    if (value_->is_number_unsigned() || value_->get<std::int64_t>() >= 0) {
      auto number = value_->get<std::uint64_t>();
      if (number > max) fail(msg::invalid_value(msg::unexpected_unsigned(number), expected));
      return number;
    }
    fail(msg::invalid_value(msg::unexpected_signed(value_->get<std::int64_t>()), expected));
  }
  fail_type(expected);
}

std::int64_t JsonValueReader::read_signed(std::string_view expected) {
  if (value_->is_number_unsigned()) {
    auto number = value_->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail(msg::invalid_value(msg::unexpected_unsigned(number), expected));
    }
    return static_cast<std::int64_t>(number);
  }
  if (value_->is_number_integer()) return value_->get<std::int64_t>();
  fail_type(expected);
}

double JsonValueReader::read_double(std::string_view expected) {
  if (!value_->is_number()) fail_type(expected);
  return value_->get<double>();
}

std::string JsonValueReader::read_string() {
  if (!value_->is_string()) fail_type("a string");
  return value_->get<std::string>();
}

Json JsonValueReader::read_any() { return *value_; }

bool JsonValueReader::read_null_option() { return value_->is_null(); }

void JsonValueReader::read_seq(std::string_view expected, const std::function<void(SeqAccess&)>& visit) {
  if (!value_->is_array()) fail_type(expected);
  JsonSeqAccess seq(*this, value_->get_ref<const Json::array_t&>());
  visit(seq);
  check_all_read(seq);
}

void JsonValueReader::read_map(std::string_view expected, const std::function<void(MapAccess&)>& visit) {
  if (!value_->is_object()) fail_type(expected);
  JsonMapAccess map(*this, value_->get_ref<const Json::object_t&>());
  visit(map);
}

void JsonValueReader::read_struct(std::string_view expected, StructVisitor& visitor) {
  if (value_->is_object()) {
    JsonMapAccess map(*this, value_->get_ref<const Json::object_t&>());
    visitor.visit_map(map);
    return;
  }
  if (!value_->is_array()) fail_type(expected);
  JsonSeqAccess seq(*this, value_->get_ref<const Json::array_t&>());
  visitor.visit_seq(seq);
  check_all_read(seq);
}

std::size_t JsonValueReader::read_unit_variant(std::span<const std::string_view> variants) {
  auto find = [&](const std::string& name) -> std::size_t {
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i] == name) return i;
    }
    fail(msg::unknown_variant(name, variants));
  };
  if (value_->is_string()) return find(value_->get_ref<const std::string&>());
  if (!value_->is_object()) fail_type("string or map");
  if (value_->size() != 1) fail(msg::invalid_value("map", "map with a single key"));
  auto member = value_->get_ref<const Json::object_t&>().begin();
  std::size_t variant = find(member->first);
  if (!member->second.is_null()) JsonValueReader(member->second, *this, member->first).fail_type("unit");
  return variant;
}

void read_into(ValueReader& reader, bool& out) { out = reader.read_bool(); }

void read_into(ValueReader& reader, std::uint32_t& out) {
  out = static_cast<std::uint32_t>(reader.read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32"));
}

void read_into(ValueReader& reader, std::uint64_t& out) {
  out = reader.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
}

void read_into(ValueReader& reader, std::int64_t& out) { out = reader.read_signed("i64"); }

void read_into(ValueReader& reader, double& out) { out = reader.read_double("f64"); }

void read_into(ValueReader& reader, std::string& out) { out = reader.read_string(); }

void read_into(ValueReader& reader, Json& out) { out = reader.read_any(); }

std::string struct_length_text(std::string_view name, std::size_t fields) {
  std::string text = "struct ";
  text += name;
  text += " with ";
  text += std::to_string(fields);
  text += fields == 1 ? " element" : " elements";
  return text;
}

namespace detail {

void RecordVisitorBase::visit_map(MapAccess& map) {
  std::vector<bool> seen(count_, false);
  while (std::optional<std::string> key = map.next_key()) {
    std::size_t index = 0;
    while (index < count_ && key_of(index) != *key) ++index;
    if (index == count_) {
      // Refused at the key's own value, where the failure's path ends.
      if (unknown_ == UnknownFields::Refuse) map.value().fail(unknown_field_message(*key));
      map.skip_value();
      continue;
    }
    if (seen[index]) map.fail(msg::duplicate_field(key_of(index)));
    read_field(index, map.value());
    seen[index] = true;
  }
  for (std::size_t index = 0; index < count_; ++index) {
    if (!seen[index] && presence_of(index) == Presence::Required) map.fail(msg::missing_field(key_of(index)));
  }
}

std::string RecordVisitorBase::unknown_field_message(std::string_view key) const {
  std::vector<std::string_view> keys;
  keys.reserve(count_);
  for (std::size_t index = 0; index < count_; ++index) keys.push_back(key_of(index));
  return msg::unknown_field(key, keys);
}

void RecordVisitorBase::visit_seq(SeqAccess& seq) {
  for (std::size_t index = 0; index < count_; ++index) {
    ValueReader* element = seq.next_element();
    if (element != nullptr) {
      read_field(index, *element);
    } else if (presence_of(index) != Presence::Defaulted) {
      seq.fail(msg::invalid_length(index, struct_length_text(name_, count_)));
    }
  }
}

}  // namespace detail

}  // namespace qm::core

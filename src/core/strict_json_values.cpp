// The value-level half of the strict reader: reading kinds, records and
// whole values, and passing over skipped values.
#include <algorithm>
#include <functional>
#include <limits>

#include "core/strict_json.h"
#include "core/strict_json_messages.h"
#include "core/text.h"

namespace qm::core {

using namespace strict_json_messages;

namespace msg = reader_messages;

// Each element is read from the reader itself. This object only checks the separators and tracks
// whether the element is the first. At ']' it returns nullptr without consuming the bracket,
// leaving it to in_container's closing step.
class StrictSeqAccess final : public SeqAccess {
 public:
  explicit StrictSeqAccess(StrictJsonReader& reader) : reader_(reader) {}

  ValueReader* next_element() override {
    int c = reader_.peek_whitespace();
    if (c == ']') return nullptr;
    // A comma is consumed only between elements. In "[1,]" the comma after 1 is consumed and ']'
    // follows, which is the trailing-comma case.
    if (c == ',' && !first_) {
      ++reader_.index_;
      c = reader_.peek_whitespace();
    } else if (c == -1) {
      reader_.peek_error(kEofList);
    } else if (!first_) {
      reader_.peek_error(kExpectedListCommaOrEnd);
    }
    first_ = false;
    // Only a ']' after a consumed comma can reach here, because a ']' seen first has already
    // returned.
    if (c == ']') reader_.peek_error(kTrailingComma);
    if (c == -1) reader_.peek_error(kEofValue);
    return &reader_;
  }

  void fail(std::string message) override { reader_.fail(std::move(message)); }

 private:
  StrictJsonReader& reader_;
  bool first_ = true;
};

// Does for object members what StrictSeqAccess does for elements. Each key is read here, and
// value() or skip_value() must follow it to consume the colon and the value.
class StrictMapAccess final : public MapAccess {
 public:
  explicit StrictMapAccess(StrictJsonReader& reader) : reader_(reader) {}

  std::optional<std::string> next_key() override {
    std::string key;
    if (!next_key_into(key)) return std::nullopt;
    return key;
  }

  // next_key into `key`, whose storage is reused; false after the last member.
  bool next_key_into(std::string& key) {
    // The same separator rules as next_element. In addition, each member must begin with a string
    // key.
    int c = reader_.peek_whitespace();
    if (c == '}') return false;
    if (c == ',' && !first_) {
      ++reader_.index_;
      c = reader_.peek_whitespace();
    } else if (c == -1) {
      reader_.peek_error(kEofObject);
    } else if (!first_) {
      reader_.peek_error(kExpectedObjectCommaOrEnd);
    }
    first_ = false;
    if (c == '"') {
      ++reader_.index_;
      reader_.parse_string(key);
      return true;
    }
    if (c == '}') reader_.peek_error(kTrailingComma);
    if (c == -1) reader_.peek_error(kEofValue);
    // Any other byte in key position fails here. In {1: 2} that is column 2.
    reader_.peek_error(kKeyMustBeString);
  }

  ValueReader& value() override {
    reader_.parse_colon();
    return reader_;
  }

  void skip_value() override {
    reader_.parse_colon();
    reader_.skip_value();
  }

  void fail(std::string message) override { reader_.fail(std::move(message)); }

 private:
  StrictJsonReader& reader_;
  bool first_ = true;
};

// Consumes a scalar of the wrong kind so that it can be named in the message, and so the error is
// placed after it. A '[' or '{' is named only by its kind and is not consumed. A byte that starts
// no value fails as "expected value". Example: "1" where u32 is expected becomes invalid type:
// string "1", placed at the closing quote.
void StrictJsonReader::peek_invalid_type(std::string_view expected) {
  std::string unexpected;
  int c = peek();
  if (c == 'n') {
    ++index_;
    parse_ident("ull");
    unexpected = "null";
  } else if (c == 't' || c == 'f') {
    ++index_;
    parse_ident(c == 't' ? "rue" : "alse");
    unexpected = msg::unexpected_bool(c == 't');
  } else if (c == '-' || is_ascii_digit(c)) {
    // The sign is consumed here, and parse_number is told whether the number was positive.
    if (c == '-') ++index_;
    Number number = parse_number(c != '-');
    switch (number.kind) {
      case Number::Kind::Unsigned: unexpected = msg::unexpected_unsigned(number.u); break;
      case Number::Kind::Signed: unexpected = msg::unexpected_signed(number.i); break;
      case Number::Kind::Float: unexpected = msg::unexpected_float(number.f); break;
    }
  } else if (c == '"') {
    ++index_;
    std::string text;
    parse_string(text);
    unexpected = msg::unexpected_string(text);
  } else if (c == '[') {
    unexpected = "sequence";
  } else if (c == '{') {
    unexpected = "map";
  } else {
    peek_error(kExpectedValue);
  }
  error(msg::invalid_type(unexpected, expected));
}

// Wraps reading one container. It raises the depth, steps past the opening bracket, runs body,
// lowers the depth and consumes the closing bracket. An UnplacedError from body, such as a missing
// field, first has the closing bracket looked for and is then given to fix. That is why "missing
// field" is placed at the record's '}'.
template <typename Body>
void StrictJsonReader::in_container(bool is_array, Body&& body) {
  enter();
  ++index_;
  try {
    body();
  } catch (const UnplacedError& failure) {
    // The closing bracket is still looked for (its own fault is not
    // reported) before the failure is placed.
    try {
      is_array ? end_seq() : end_map();
    } catch (const RecordError&) {
    }
    fix(failure);
  }
  leave();
  is_array ? end_seq() : end_map();
}

// value selects the "invalid value" wording, used when the kind fits but the number does not, as
// with integer `-1` for u32. Otherwise the wording is "invalid type".
void StrictJsonReader::invalid_number_kind(const Number& number, std::string_view expected, bool value) {
  std::string unexpected =
      number.kind == Number::Kind::Unsigned ? msg::unexpected_unsigned(number.u) : msg::unexpected_signed(number.i);
  error(value ? msg::invalid_value(unexpected, expected) : msg::invalid_type(unexpected, expected));
}

bool StrictJsonReader::read_bool() {
  int c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  if (c != 't' && c != 'f') peek_invalid_type("a boolean");
  ++index_;
  parse_ident(c == 't' ? "rue" : "alse");
  return c == 't';
}

// Returns an integer from 0 to max. A float is a type error, for example "floating point `1.5`". A
// negative number or one above max is a value error, for example "integer `-1`".
std::uint64_t StrictJsonReader::read_unsigned(std::uint64_t max, std::string_view expected) {
  int c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  if (c != '-' && !is_ascii_digit(c)) peek_invalid_type(expected);
  if (c == '-') ++index_;
  Number number = parse_number(c != '-');
  if (number.kind == Number::Kind::Float) {
    error(msg::invalid_type(msg::unexpected_float(number.f), expected));
  }
  if (number.kind == Number::Kind::Signed || number.u > max) {
    invalid_number_kind(number, expected, true);
  }
  return number.u;
}

// A negative integer is returned as it stands. A non-negative one must fit in int64_t, so
// 9223372036854775808 is reported as an invalid value.
std::int64_t StrictJsonReader::read_signed(std::string_view expected) {
  int c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  if (c != '-' && !is_ascii_digit(c)) peek_invalid_type(expected);
  if (c == '-') ++index_;
  Number number = parse_number(c != '-');
  if (number.kind == Number::Kind::Float) {
    error(msg::invalid_type(msg::unexpected_float(number.f), expected));
  }
  if (number.kind == Number::Kind::Signed) return number.i;
  if (number.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    invalid_number_kind(number, expected, true);
  }
  return static_cast<std::int64_t>(number.u);
}

// Accepts every kind of number and converts integers, so 3 becomes 3.0. Only a non-number is
// refused, as a type error.
double StrictJsonReader::read_double(std::string_view expected) {
  int c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  if (c != '-' && !is_ascii_digit(c)) peek_invalid_type(expected);
  if (c == '-') ++index_;
  Number number = parse_number(c != '-');
  switch (number.kind) {
    case Number::Kind::Unsigned: return static_cast<double>(number.u);
    case Number::Kind::Signed: return static_cast<double>(number.i);
    case Number::Kind::Float: return number.f;
  }
  return number.f;
}

std::string StrictJsonReader::read_string() {
  int c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  if (c != '"') peek_invalid_type("a string");
  ++index_;
  std::string text;
  parse_string(text);
  return text;
}

// Returns true only after consuming "null". On any other byte nothing is consumed, so the caller
// reads the value itself.
bool StrictJsonReader::read_null_option() {
  if (peek_whitespace() != 'n') return false;
  ++index_;
  parse_ident("ull");
  return true;
}

void StrictJsonReader::read_seq(std::string_view expected, const std::function<void(SeqAccess&)>& visit) {
  int c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  if (c != '[') peek_invalid_type(expected);
  in_container(true, [&] {
    StrictSeqAccess seq(*this);
    visit(seq);
  });
}

void StrictJsonReader::read_map(std::string_view expected, const std::function<void(MapAccess&)>& visit) {
  int c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  // An array is the wrong kind, reported as a record's fields are: after it.
  if (c == '[') in_container(true, [&] { fail(msg::invalid_type("sequence", expected)); });
  if (c != '{') peek_invalid_type(expected);
  in_container(false, [&] {
    StrictMapAccess map(*this);
    visit(map);
  });
}

// The object form goes to visit_map and the array form to visit_seq, which fills fields by
// position. Any other kind fails, for example 7 at column 1.
void StrictJsonReader::read_struct(std::string_view expected, StructVisitor& visitor) {
  int c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  if (c == '[') {
    in_container(true, [&] {
      StrictSeqAccess seq(*this);
      visitor.visit_seq(seq);
    });
  } else if (c == '{') {
    in_container(false, [&] {
      StrictMapAccess map(*this);
      visitor.visit_map(map);
    });
  } else {
    peek_invalid_type(expected);
  }
}

// Accepts a variant written as "name" or as {"name": null} and returns its index in variants. A
// name not in the list fails as an unknown variant.
std::size_t StrictJsonReader::read_unit_variant(std::span<const std::string_view> variants) {
  auto identifier = [&]() -> std::size_t {
    int c = peek_whitespace();
    if (c == -1) peek_error(kEofValue);
    if (c != '"') peek_invalid_type("variant identifier");
    ++index_;
    std::string name;
    parse_string(name);
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i] == name) return i;
    }
    error(msg::unknown_variant(name, variants));
  };
  int c = peek_whitespace();
  if (c == '"') return identifier();
  if (c == -1) peek_error(kEofValue);
  if (c != '{') peek_error(kExpectedValue);
  // The object form counts as one level of nesting while its single member is read.
  enter();
  ++index_;
  std::size_t variant = identifier();
  parse_colon();
  c = peek_whitespace();
  if (c == -1) peek_error(kEofValue);
  if (c != 'n') peek_invalid_type("unit");
  ++index_;
  parse_ident("ull");
  leave();
  c = peek_whitespace();
  if (c == '}') {
    ++index_;
    return variant;
  }
  // After the null only '}' may follow. A second member or any other byte fails here.
  error(c == -1 ? kEofObject : kExpectedValue);
}

Json StrictJsonReader::read_any() { return parse_value(); }

// Reads any value recursively, with in_container counting the depth. A key met twice keeps its
// last value, because insert_or_assign overwrites it.
Json StrictJsonReader::parse_value() {
  int c = peek_whitespace();
  switch (c) {
    case -1: peek_error(kEofValue);
    case 'n':
      ++index_;
      parse_ident("ull");
      return nullptr;
    case 't':
    case 'f':
      ++index_;
      parse_ident(c == 't' ? "rue" : "alse");
      return c == 't';
    case '"': {
      ++index_;
      std::string text;
      parse_string(text);
      return Json(std::move(text));
    }
    case '[': {
      Json array = Json::array();
      auto& items = array.get_ref<Json::array_t&>();
      in_container(true, [&] {
        StrictSeqAccess seq(*this);
        while (seq.next_element() != nullptr) items.push_back(parse_value());
      });
      return array;
    }
    case '{': {
      Json object = Json::object();
      auto& members = object.get_ref<Json::object_t&>();
      in_container(false, [&] {
        StrictMapAccess map(*this);
        while (std::optional<std::string> key = map.next_key()) {
          parse_colon();
          members.insert_or_assign(std::move(*key), parse_value());
        }
      });
      return object;
    }
    default: break;
  }
  // Only a '-' or a digit can still start a value here.
  if (c != '-' && !is_ascii_digit(c)) peek_error(kExpectedValue);
  if (c == '-') ++index_;
  Number number = parse_number(c != '-');
  switch (number.kind) {
    case Number::Kind::Unsigned: return Json(number.u);
    case Number::Kind::Signed: return Json(number.i);
    case Number::Kind::Float: break;
  }
  return Json(number.f);
}

// Reads into target and reuses what it already holds. A string keeps its buffer, array elements
// are read into in place, and objects go to read_object_into. Any other kind replaces target with
// parse_value's result.
void StrictJsonReader::read_any_into(Json& target) {
  switch (peek_whitespace()) {
    case '"':
      ++index_;
      if (!target.is_string()) target = std::string();
      parse_string(target.get_ref<std::string&>());
      return;
    case '[': {
      if (!target.is_array()) target = Json::array();
      auto& items = target.get_ref<Json::array_t&>();
      std::size_t count = 0;
      in_container(true, [&] {
        StrictSeqAccess seq(*this);
        while (seq.next_element() != nullptr) {
          // New elements are added only past the held ones. Example: a held ["a","b","c"] read
          // from [1] reuses element 0, and the resize below drops the other two.
          if (count == items.size()) items.emplace_back();
          read_any_into(items[count++]);
        }
      });
      items.resize(count);
      return;
    }
    case '{': read_object_into(target); return;
    default: target = parse_value(); return;
  }
}

// Members are matched by name and reused through try_emplace. met_ is shared across nesting
// levels, and each object pushes pointers to its members above `first`, then truncates back to
// `first`. Keeping pointers needs member addresses to stay put while further members are inserted.
void StrictJsonReader::read_object_into(Json& target) {
  if (!target.is_object()) target = Json::object();
  auto& members = target.get_ref<Json::object_t&>();
  // The members met in this object are those of met_ from `first`; a name
  // met twice keeps its last value, as in parse_value.
  const std::size_t first = met_.size();
  in_container(false, [&] {
    StrictMapAccess map(*this);
    // key_ is a reused buffer, so reading a key does not allocate a new string each time.
    while (map.next_key_into(key_)) {
      parse_colon();
      // A name met twice reaches the same member twice, so its last value stays. The duplicate
      // pointer is removed by the unique step below.
      Json& member = members.try_emplace(key_).first->second;
      met_.push_back(&member);
      read_any_into(member);
    }
  });
  // Members of the value held before that this one does not have go. The
  // members met, sorted, tell them apart in n log n however many there are.
  const auto met_here = met_.begin() + std::ptrdiff_t(first);
  // std::less gives a total order on pointers, which the sort and binary_search both need.
  const std::less<const Json*> before;
  std::sort(met_here, met_.end(), before);
  const auto met_end = std::unique(met_here, met_.end());
  // If as many distinct members were met as the object holds, every member was met and nothing is
  // erased. Example: a held id/labels/desired/tags read from id/labels/tags gives 3 < 4, so
  // "desired" is erased.
  if (static_cast<std::size_t>(met_end - met_here) < members.size()) {
    std::erase_if(members,
                  [&](const auto& member) { return !std::binary_search(met_here, met_end, &member.second, before); });
  }
  met_.resize(first);
}

// Passes over one value without building it, so nesting depth costs no call stack. `open` holds
// the bracket of each container still open. Each turn reads one token and then closes any brackets
// that end there. Inside an object it also reads the next key and colon before the next value.
void StrictJsonReader::skip_value() {
  // Iterative, with an explicit stack of the open brackets.
  std::string open;
  while (true) {
    int c = peek_whitespace();
    char frame = 0;
    switch (c) {
      case -1: peek_error(kEofValue);
      case 'n':
        ++index_;
        parse_ident("ull");
        break;
      case 't':
        ++index_;
        parse_ident("rue");
        break;
      case 'f':
        ++index_;
        parse_ident("alse");
        break;
      case '"':
        ++index_;
        skip_string();
        break;
      case '[':
      case '{':
        // The limit counts brackets opened in this skip on top of the reader's current depth. So a
        // skipped value nests exactly as deep as a value that is read.
        if (depth_ + open.size() >= max_depth_) peek_error(kRecursionLimit);
        ++index_;
        // A new container needs no comma before its first item. If it closes at once, as in "[]",
        // the inner loop below closes it.
        frame = static_cast<char>(c);
        break;
      default:
        if (c != '-' && !is_ascii_digit(c)) peek_error(kExpectedValue);
        if (c == '-') ++index_;
        skip_number();
    }
    bool accept_comma = false;
    if (frame == 0) {
      if (open.empty()) return;
      frame = open.back();
      open.pop_back();
      accept_comma = true;
    }
    // Close every bracket that ends here; stop at a comma or a new value.
    while (true) {
      c = peek_whitespace();
      // After a comma the loop breaks to read a value. In [1,] the next token is ']', which fails
      // as "expected value", as the tests show at column 28.
      if (c == ',' && accept_comma) {
        ++index_;
        break;
      }
      bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
      if (!closes) {
        if (c == -1) peek_error(frame == '[' ? kEofList : kEofObject);
        if (accept_comma) {
          peek_error(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
        }
        break;
      }
      ++index_;
      if (open.empty()) return;
      frame = open.back();
      open.pop_back();
      accept_comma = true;
    }
    // Inside an object each value is preceded by a string key and a colon. In {"q": 1,} the '}'
    // fails as "key must be a string".
    if (frame == '{') {
      c = peek_whitespace();
      if (c == -1) peek_error(kEofObject);
      if (c != '"') peek_error(kKeyMustBeString);
      ++index_;
      skip_string();
      c = peek_whitespace();
      if (c == -1) peek_error(kEofObject);
      if (c != ':') peek_error(kExpectedColon);
      ++index_;
    }
    open.push_back(frame);
  }
}

}  // namespace qm::core

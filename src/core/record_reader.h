#pragma once
// Reading typed records from JSON with fixed messages.
//
// Records are read from an already parsed JSON value (object form: keys
// matched exactly, unknown keys skipped or refused, missing required keys
// reported; or array form: the fields in declared order, trailing optional
// ones left off).
// Failures are `RecordError`s whose messages are the reader's own wording:
//   missing field `code`
//   duplicate field `code`
//   invalid type: string "x", expected u32
//   invalid length 3, expected struct Diagnostic with 11 elements
//   unknown variant `Syntax`, expected one of `syntax`, `spec`, `schema`, `sandbox`
//   unknown field `Name`, expected one of `name`, `owner`   (fields refused)
// When the record is read from text by the strict reader (strict_json.h)
// the message ends with " at line L column C"; read from a value, the
// failure also says where in the value it lies (`UnplacedError::path`).
//
// A record is declared once as a table of fields and read by the same code
// from a parsed value (`read_json_value`) or straight from text
// (`read_json_text`, strict_json.h):
//
//   constexpr std::array kFields{
//       field<&Label::message>("message", Presence::Required),
//       field<&Label::start>("start", Presence::Defaulted)};
//   void read_into(ValueReader& reader, Label& out) {
//     read_record(reader, "Label", kFields, out);
//   }
//
// Field types: bool, std::uint32_t, std::uint64_t, std::int64_t, double,
// std::string, Json, std::optional<T>, std::vector<T>, std::map<std::string,
// T> (an object; a repeated key keeps its last value), enumerations named by
// `EnumNames`, and any type with its own `read_into(ValueReader&, T&)`
// (records, other enumerations).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace qm::core {

class RecordError : public Error {
 public:
  using Error::Error;
};

// A reading failure whose place in the text is not known yet. Readers throw
// it from inside a value; the text reader catches it where the value ends
// and turns it into a RecordError with the position, and the value entry
// point turns it into a RecordError as it is.
struct UnplacedError {
  std::string message;
  // Where in a parsed value the failure lies, as the value reader names it:
  // "." for the value read itself; else its keys, each after a "." but the
  // first, and the positions of array elements in brackets:
  // "browser.allowHosts[2]", "stages[0].name", "[0]". Keys stand as they
  // are, unquoted. The text reader leaves it ".".
  std::string path = ".";
};

// The reader's message texts.
namespace reader_messages {
std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown field `k`, expected …" with every field of the record, or
// "unknown field `k`, there are no fields".
std::string unknown_field(std::string_view key, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

// How a string value is quoted where a message names it. Core records use
// the quoted form of unicode.h; the spec records' reader leaves combining
// marks as they are (quoted_form_keeping_marks).
enum class StringQuoting { QuotedForm, KeepingMarks };

// How an offending value is named: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`" (float_text.h's message form), "string \"x\"",
// "sequence", "map".
std::string unexpected_unsigned(std::uint64_t value);
std::string unexpected_signed(std::int64_t value);
std::string unexpected_float(double value);
std::string unexpected_bool(bool value);
std::string unexpected_string(std::string_view value, StringQuoting quoting = StringQuoting::QuotedForm);
std::string unexpected_of(const Json& value, StringQuoting quoting = StringQuoting::QuotedForm);
}  // namespace reader_messages

class ValueReader;

// The elements of an array, one after the other.
class SeqAccess {
 public:
  virtual ~SeqAccess() = default;
  // The reader of the next element, or nullptr after the last one.
  virtual ValueReader* next_element() = 0;
  // Fails at the array as a whole (a record's array too short).
  [[noreturn]] virtual void fail(std::string message) = 0;
};

// The members of an object, one after the other.
class MapAccess {
 public:
  virtual ~MapAccess() = default;
  // The next member's key, or nothing after the last member.
  virtual std::optional<std::string> next_key() = 0;
  // The reader of the value of the key just returned.
  virtual ValueReader& value() = 0;
  // Passes over the value of the key just returned.
  virtual void skip_value() = 0;
  // Fails at the object as a whole (a missing field).
  [[noreturn]] virtual void fail(std::string message) = 0;
};

// What a record does with the object or array it is read from.
class StructVisitor {
 public:
  virtual ~StructVisitor() = default;
  virtual void visit_map(MapAccess& map) = 0;
  virtual void visit_seq(SeqAccess& seq) = 0;
};

// One JSON value to be read as a given kind. `expected` texts name the kind
// in invalid-type messages ("u32", "a string", "struct Diagnostic").
class ValueReader {
 public:
  virtual ~ValueReader() = default;
  virtual bool read_bool() = 0;
  // A non-negative integer up to `max`.
  virtual std::uint64_t read_unsigned(std::uint64_t max, std::string_view expected) = 0;
  // A signed 64-bit integer.
  virtual std::int64_t read_signed(std::string_view expected) = 0;
  // Any number, integers converted.
  virtual double read_double(std::string_view expected) = 0;
  virtual std::string read_string() = 0;
  // Any JSON value, as it is.
  virtual Json read_any() = 0;
  // True (and the null consumed) when the value is null.
  virtual bool read_null_option() = 0;
  virtual void read_seq(std::string_view expected, const std::function<void(SeqAccess&)>& visit) = 0;
  // An object whose members are all kept (a map field).
  virtual void read_map(std::string_view expected, const std::function<void(MapAccess&)>& visit) = 0;
  virtual void read_struct(std::string_view expected, StructVisitor& visitor) = 0;
  // A string naming one of `variants` (or an object with that one key and a
  // null value); gives the variant's index.
  virtual std::size_t read_unit_variant(std::span<const std::string_view> variants) = 0;
  // Fails at this value with the caller's message: a value of the right
  // kind that its field refuses (a selector that does not read).
  [[noreturn]] virtual void fail(std::string message) = 0;
};

// Reads an already parsed value; messages carry no position, and every
// failure says where in the value it lies (UnplacedError::path).
class JsonValueReader final : public ValueReader {
 public:
  explicit JsonValueReader(const Json& value,
                           reader_messages::StringQuoting quoting = reader_messages::StringQuoting::QuotedForm)
      : value_(&value), quoting_(quoting) {}
  // The reader of a member (`key`) or an element (`index`) of `parent`'s
  // value. The key must outlive the reader.
  JsonValueReader(const Json& value, const JsonValueReader& parent, std::string_view key)
      : value_(&value), parent_(&parent), key_(key), quoting_(parent.quoting_) {}
  JsonValueReader(const Json& value, const JsonValueReader& parent, std::size_t index)
      : value_(&value), parent_(&parent), index_(index), is_index_(true), quoting_(parent.quoting_) {}

  bool read_bool() override;
  std::uint64_t read_unsigned(std::uint64_t max, std::string_view expected) override;
  std::int64_t read_signed(std::string_view expected) override;
  double read_double(std::string_view expected) override;
  std::string read_string() override;
  Json read_any() override;
  bool read_null_option() override;
  void read_seq(std::string_view expected, const std::function<void(SeqAccess&)>& visit) override;
  void read_map(std::string_view expected, const std::function<void(MapAccess&)>& visit) override;
  void read_struct(std::string_view expected, StructVisitor& visitor) override;
  std::size_t read_unit_variant(std::span<const std::string_view> variants) override;
  [[noreturn]] void fail(std::string message) override;

  // The path of this value below the value read first ("." for that one).
  std::string path_text() const;

 private:
  [[noreturn]] void fail_type(std::string_view expected);

  const Json* value_;
  const JsonValueReader* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;
  bool is_index_ = false;
  reader_messages::StringQuoting quoting_;
};

// Readers of the plain field types.
void read_into(ValueReader& reader, bool& out);
void read_into(ValueReader& reader, std::uint32_t& out);
void read_into(ValueReader& reader, std::uint64_t& out);
void read_into(ValueReader& reader, std::int64_t& out);
// Any number ("f64").
void read_into(ValueReader& reader, double& out);
void read_into(ValueReader& reader, std::string& out);
void read_into(ValueReader& reader, Json& out);

// The variant names of an enumeration read by name, indexed by the
// enumerator's value (a record's own namespace declares the specialization
// inside qm::core):
//   template <> struct EnumNames<Charset> {
//     static constexpr std::array<std::string_view, 2> names = {"any", "printable"};
//   };
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::names;
};

template <NamedEnum E>
void read_into(ValueReader& reader, E& out);
template <typename T>
void read_into(ValueReader& reader, std::optional<T>& out);
template <typename T>
void read_into(ValueReader& reader, std::vector<T>& out);
template <typename T>
void read_into(ValueReader& reader, std::map<std::string, T>& out);

// Reads an enumeration of named unit variants, in the order of `names`.
template <typename Enum, std::size_t N>
void read_unit_enum(ValueReader& reader, const std::array<std::string_view, N>& names, Enum& out) {
  out = static_cast<Enum>(reader.read_unit_variant(std::span<const std::string_view>(names)));
}

template <NamedEnum E>
void read_into(ValueReader& reader, E& out) {
  read_unit_enum(reader, EnumNames<E>::names, out);
}

template <typename T>
void read_into(ValueReader& reader, std::optional<T>& out) {
  if (reader.read_null_option()) {
    out.reset();
    return;
  }
  T value{};
  read_into(reader, value);
  out = std::move(value);
}

template <typename T>
void read_into(ValueReader& reader, std::vector<T>& out) {
  std::vector<T> items;
  reader.read_seq("a sequence", [&items](SeqAccess& seq) {
    while (ValueReader* element = seq.next_element()) {
      T value{};
      read_into(*element, value);
      items.push_back(std::move(value));
    }
  });
  out = std::move(items);
}

// A later member of the same key replaces the earlier one.
template <typename T>
void read_into(ValueReader& reader, std::map<std::string, T>& out) {
  std::map<std::string, T> items;
  reader.read_map("a map", [&items](MapAccess& map) {
    while (std::optional<std::string> key = map.next_key()) {
      T value{};
      read_into(map.value(), value);
      items.insert_or_assign(std::move(*key), std::move(value));
    }
  });
  out = std::move(items);
}

// How a field may be left out.
enum class Presence {
  Required,   // needed in both forms
  Optional,   // may be missing from an object (absent); needed in an array
  Defaulted,  // may be missing from an object and from the end of an array
};

template <typename Record>
struct FieldSpec {
  std::string_view key;
  Presence presence;
  void (*read)(ValueReader&, Record&);
};

namespace detail {
template <auto Member>
struct MemberOf;
template <typename R, typename T, T R::*M>
struct MemberOf<M> {
  using Record = R;
};
}  // namespace detail

// The record type of a data member pointer: RecordOf<&Sample::count> is Sample.
template <auto Member>
using RecordOf = typename detail::MemberOf<Member>::Record;

// One field of a record table, read with the `read_into` of its type.
template <auto Member>
constexpr FieldSpec<RecordOf<Member>> field(std::string_view key, Presence presence) {
  using Record = RecordOf<Member>;
  return {key, presence, [](ValueReader& reader, Record& record) { read_into(reader, record.*Member); }};
}

// "struct Name with N elements" ("1 element" for one field).
std::string struct_length_text(std::string_view name, std::size_t fields);

// What the object form does with a key the record does not have.
enum class UnknownFields {
  Skip,    // passed over with its value
  Refuse,  // "unknown field `k`, expected …" at that key
};

namespace detail {

// The record logic without the record's type: fields by index.
class RecordVisitorBase : public StructVisitor {
 public:
  RecordVisitorBase(std::string_view name, std::size_t count, UnknownFields unknown)
      : name_(name), count_(count), unknown_(unknown) {}
  void visit_map(MapAccess& map) override;
  void visit_seq(SeqAccess& seq) override;

 protected:
  virtual std::string_view key_of(std::size_t index) const = 0;
  virtual Presence presence_of(std::size_t index) const = 0;
  virtual void read_field(std::size_t index, ValueReader& reader) = 0;

 private:
  std::string unknown_field_message(std::string_view key) const;

  std::string_view name_;
  std::size_t count_;
  UnknownFields unknown_;
};

// `Field` has the members of FieldSpec<Record>: key, presence and read (a
// record's own field type may add more, such as how it is written).
template <typename Record, typename Field>
class RecordVisitor final : public RecordVisitorBase {
 public:
  RecordVisitor(std::string_view name, std::span<const Field> fields, UnknownFields unknown, Record& record)
      : RecordVisitorBase(name, fields.size(), unknown), fields_(fields), record_(record) {}

 protected:
  std::string_view key_of(std::size_t index) const override { return fields_[index].key; }
  Presence presence_of(std::size_t index) const override { return fields_[index].presence; }
  void read_field(std::size_t index, ValueReader& reader) override { fields_[index].read(reader, record_); }

 private:
  std::span<const Field> fields_;
  Record& record_;
};

}  // namespace detail

// Reads `out` as the record `name` with these fields. Fields that are left
// out keep the value `out` had (so start from a default record).
template <typename Record, typename Field, std::size_t N>
void read_record(ValueReader& reader, std::string_view name, const std::array<Field, N>& fields, Record& out,
                 UnknownFields unknown = UnknownFields::Skip) {
  detail::RecordVisitor<Record, Field> visitor(name, std::span<const Field>(fields), unknown, out);
  std::string expected = "struct ";
  expected += name;
  reader.read_struct(expected, visitor);
}

// Reads a T from an already parsed value; throws RecordError.
template <typename T>
T read_json_value(const Json& value) {
  JsonValueReader reader(value);
  T out{};
  try {
    read_into(reader, out);
  } catch (UnplacedError& error) {
    throw RecordError(std::move(error.message));
  }
  return out;
}

}  // namespace qm::core

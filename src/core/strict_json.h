#pragma once
// The strict JSON text reader.
//
// Reads one JSON document from bytes, value by value, straight into typed
// records (record_reader.h) or into a `Json` value. Errors are RecordErrors
// whose message ends with " at line L column C": L counts lines from 1 and
// C is the number of bytes read on that line when the fault was found (0
// at the start of a line). Syntax errors are reported at the byte that
// shows the fault ("expected value at line 1 column 1"); a value of the
// wrong kind after the value was read; a missing field after the closing
// brace of its object.
//
// Strings must be valid UTF-8 wherever they are kept (keys, read strings,
// `Json` values); skipped values are only checked for their syntax.
// Containers nest at most `max_depth` levels deep, the document's own value
// being the first level and skipped values included ("recursion limit
// exceeded" at the bracket that would open one level more), so no input can
// exhaust the stack. The limit is kMaxJsonDepth unless the caller's format
// sets a lower one; it is never above kMaxJsonDepth.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/record_reader.h"

namespace qm::core {

class StrictJsonReader final : public ValueReader {
 public:
  explicit StrictJsonReader(std::string_view text, std::size_t max_depth = kMaxJsonDepth)
      : text_(text), max_depth_(std::min(max_depth, kMaxJsonDepth)) {}

  // After the document: only white space may follow ("trailing characters").
  void finish();

  bool read_bool() override;
  std::uint64_t read_unsigned(std::uint64_t max, std::string_view expected) override;
  std::int64_t read_signed(std::string_view expected) override;
  double read_double(std::string_view expected) override;
  std::string read_string() override;
  Json read_any() override;
  // Reads one value as read_any does, into `target`, reusing what it holds:
  // strings, arrays and objects keep their storage wherever the new value
  // has the same shape (an object the same member names), so that the items
  // of a long list, read one after the other into one value, cost almost no
  // allocation. After a failure `target` holds some value of no meaning.
  void read_any_into(Json& target);
  bool read_null_option() override;
  void read_seq(std::string_view expected, const std::function<void(SeqAccess&)>& visit) override;
  void read_map(std::string_view expected, const std::function<void(MapAccess&)>& visit) override;
  void read_struct(std::string_view expected, StructVisitor& visitor) override;
  std::size_t read_unit_variant(std::span<const std::string_view> variants) override;
  // Placed where the reader stands when the failure reaches the end of
  // the enclosing container (or of the document).
  [[noreturn]] void fail(std::string message) override { throw UnplacedError{std::move(message)}; }

  // Passes over one value, checking its syntax.
  void skip_value();

  // Throws the error as found at the current position.
  [[noreturn]] void fail_here(const UnplacedError& error) const;

 private:
  friend class StrictSeqAccess;
  friend class StrictMapAccess;

  // A number as read: unsigned, negative integer or double.
  struct Number {
    enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };

  int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
  int peek_whitespace();
  [[noreturn]] void fail_at(std::size_t index, std::string_view message) const;
  [[noreturn]] void error(std::string_view message) const { fail_at(index_, message); }
  [[noreturn]] void peek_error(std::string_view message) const;
  [[noreturn]] void fix(const UnplacedError& error) const { fail_at(index_, error.message); }
  [[noreturn]] void peek_invalid_type(std::string_view expected);

  void enter();
  void leave() { --depth_; }
  void parse_ident(std::string_view rest);
  Number parse_number(bool positive);
  void skip_number();
  [[noreturn]] void invalid_number_kind(const Number& number, std::string_view expected, bool value);
  void parse_string(std::string& out);
  void skip_string();
  void parse_escape(std::string& out);
  std::uint16_t decode_hex_escape();
  void parse_colon();
  void end_seq();
  void end_map();
  // Runs `body` inside a container that starts at the current byte: the
  // nesting limit, and the closing bracket read even when `body` failed.
  template <typename Body>
  void in_container(bool is_array, Body&& body);
  Json parse_value();
  void read_object_into(Json& target);

  std::string_view text_;
  std::size_t index_ = 0;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  // read_any_into: the key being read, and the members of the objects being
  // read that were met so far (a stack, one range per open object).
  std::string key_;
  std::vector<const Json*> met_;
};

// Reads a whole document as a T (record_reader.h), nested at most
// `max_depth` levels; throws RecordError.
template <typename T>
T read_json_text(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  StrictJsonReader reader(text, max_depth);
  T out{};
  try {
    read_into(reader, out);
  } catch (const UnplacedError& error) {
    reader.fail_here(error);
  }
  reader.finish();
  return out;
}

}  // namespace qm::core

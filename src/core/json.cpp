/*
 * Serializes nlohmann JSON values to text with its own writer and reads text through the strict
 * reader. Writer walks a value recursively: numbers go through to_chars or the float_text forms,
 * strings through append_json_string, and containers carry a level that sets pretty indentation.
 * append_json_string relies on find_json_string_stop to copy clean runs of bytes whole.
 * to_pretty_json and to_compact_json first reserve a sampled size estimate so that large output is
 * allocated once. canonical_copy rebuilds objects in sorted name order at every depth.
 */
#include "core/json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/float_text.h"
#include "core/strict_json.h"

namespace qm::core {

namespace {

// Bytes that cannot stand as they are inside a JSON string literal.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  // Every byte below 0x20 is flagged, plus the quotation mark and the backslash; all other bytes,
  // 0x7f and non-ASCII ones included, pass through unescaped.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

}  // namespace

// Eight bytes at a time: the lowest byte flagged in a word is the first
// that stops the scan (a flag can be wrong only above a right one).
std::size_t find_json_string_stop(const char* data, std::size_t i, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // Sets the high bit of each byte of v that is zero. Multiplying kOnes by a byte repeats it in
  // all eight lanes, so an XOR with such a word turns bytes equal to '"' or '\' into zeros.
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    // Swapping bytes on big-endian machines makes the first byte in memory the least significant
    // one, so countr_zero below always finds the earliest stop.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    // Subtracting 0x20 from every lane borrows out of each byte below 0x20 and sets its high bit.
    // Masking with ~word drops bytes whose own high bit was already set, that is 0x80 and above.
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHigh;
    const std::uint64_t stops = below_space | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'));
    // countr_zero counts the zero bits below the lowest flag, and dividing by 8 gives its byte
    // index. For example, a flag on the third byte sits at bit 23 and gives i + 2.
    if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
  }
  // The last zero to seven bytes, too few for a word, go through the table one at a time.
  for (; i < size; ++i) {
    if (kNeedsEscape[static_cast<unsigned char>(data[i])]) return i;
  }
  return size;
}

namespace {

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  // 24 bytes hold the widest integer text: the twenty digits of the largest unsigned 64-bit value,
  // or a sign and nineteen digits of the most negative signed one.
  std::array<char, 24> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

class Writer {
 public:
  Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  void write(const Json& value, std::size_t level) {
    switch (value.type()) {
      case Json::value_t::null:
      // A discarded value prints as null, the same text as a real null.
      case Json::value_t::discarded: out_ += "null"; return;
      case Json::value_t::boolean: out_ += value.get_ref<const Json::boolean_t&>() ? "true" : "false"; return;
      case Json::value_t::number_unsigned:
        append_integer(out_, value.get_ref<const Json::number_unsigned_t&>());
        return;
      case Json::value_t::number_integer: append_integer(out_, value.get_ref<const Json::number_integer_t&>()); return;
      case Json::value_t::number_float: append_double(out_, value.get_ref<const Json::number_float_t&>()); return;
      case Json::value_t::string: append_json_string(out_, value.get_ref<const Json::string_t&>()); return;
      case Json::value_t::array: write_array(value.get_ref<const Json::array_t&>(), level); return;
      case Json::value_t::object: write_object(value.get_ref<const Json::object_t&>(), level); return;
      case Json::value_t::binary: write_binary(value.get_ref<const Json::binary_t&>()); return;
    }
  }

 private:
  void open_line(std::size_t level) {
    // Compact text gets no line breaks at all; pretty text starts each member on a new line
    // indented two spaces per level.
    if (!pretty_) return;
    out_.push_back('\n');
    out_.append(level * 2, ' ');
  }

  void write_array(const Json::array_t& array, std::size_t level) {
    // Empty containers stay on one line in both forms, as "[]" here and "{}" for objects.
    if (array.empty()) {
      out_ += "[]";
      return;
    }
    out_.push_back('[');
    bool first = true;
    for (const Json& element : array) {
      // The comma goes before the line break, so every pretty member line except the last ends
      // with ",".
      if (!first) out_.push_back(',');
      first = false;
      open_line(level + 1);
      write(element, level + 1);
    }
    open_line(level);
    out_.push_back(']');
  }

  void write_object(const Json::object_t& object, std::size_t level) {
    if (object.empty()) {
      out_ += "{}";
      return;
    }
    out_.push_back('{');
    bool first = true;
    for (const auto& [key, member] : object) {
      if (!first) out_.push_back(',');
      first = false;
      open_line(level + 1);
      append_json_string(out_, key);
      out_ += pretty_ ? ": " : ":";
      write(member, level + 1);
    }
    open_line(level);
    out_.push_back('}');
  }

  // Byte strings never come from the parser; written as arrays of numbers.
  void write_binary(const Json::binary_t& bytes) {
    Json array = Json::array();
    // Each byte becomes an unsigned number element, and the array is printed by the ordinary write
    // path.
    for (std::uint8_t byte : bytes) array.push_back(byte);
    write(array, 0);
  }

  std::string& out_;
  bool pretty_;
};

// A quick estimate of the text's size, so that the output of a large
// document is allocated once: strings and keys without their escapes,
// numbers at a typical width, indentation when the form is pretty. Long
// arrays and objects are estimated from members spread evenly over them,
// since later members often differ from the first ones (longer numbers in
// their names, say). The callers add a margin on top: reserved pages that are
// never written cost no memory.
constexpr std::size_t kSampledMembers = 16;

// Strings count their bytes plus two quotes and floats count 12. Every other scalar counts 6,
// whatever its real width.
std::size_t estimate_size(const Json& value, std::size_t level, bool pretty) {
  switch (value.type()) {
    case Json::value_t::string: return value.get_ref<const Json::string_t&>().size() + 2;
    case Json::value_t::array: {
      const auto& items = value.get_ref<const Json::array_t&>();
      const std::size_t sampled = std::min(items.size(), kSampledMembers);
      std::size_t size = 0;
      // Samples are spread evenly over the array. With 100 items and 16 samples, the indices are
      // i*100/16, that is 0, 6, 12 and so on up to 93, so late items weigh in as much as early
      // ones.
      for (std::size_t i = 0; i < sampled; ++i) {
        // pretty: line feed, indentation, comma; compact: comma
        size += estimate_size(items[i * items.size() / sampled], level + 1, pretty) + (pretty ? 2 * level + 4 : 1);
      }
      // The sampled total is averaged, then scaled to all items, and the division comes first.
      // With 3 samples totalling 100 and 10 items, the result is 100/3*10 = 330.
      if (sampled > 0) size = size / sampled * items.size();
      // Adds the two brackets, and in pretty form also the closing line's break and indent.
      return size + (pretty ? 2 * level + 3 : 2);
    }
    case Json::value_t::object: {
      const auto& members = value.get_ref<const Json::object_t&>();
      // Members can only be reached by iterating the map, hence the running index. Below 32
      // members the stride is 1 and the first 16 members are taken; with 40 members the stride is
      // 2 and members 0, 2 and so on up to 30 are taken.
      const std::size_t stride = std::max<std::size_t>(members.size() / kSampledMembers, 1);
      std::size_t sampled = 0;
      std::size_t size = 0;
      std::size_t index = 0;
      for (auto it = members.begin(); it != members.end(); ++it, ++index) {
        if (index % stride != 0 || sampled == kSampledMembers) continue;
        // the key's quotes, ": " or ":", and as for array items
        size += it->first.size() + (pretty ? 2 * level + 8 : 4) + estimate_size(it->second, level + 1, pretty);
        ++sampled;
      }
      if (sampled > 0) size = size / sampled * members.size();
      return size + (pretty ? 2 * level + 3 : 2);
    }
    case Json::value_t::number_float: return 12;
    default: return 6;
  }
}

// The estimate with room for what it misses: escapes, wider numbers.
std::size_t reserved_size(const Json& value, bool pretty) {
  // An estimate of 800 reserves 800 + 100 + 64 = 964 bytes; the fixed 64 covers small values whose
  // estimate is close to zero.
  const std::size_t estimate = estimate_size(value, 0, pretty);
  return estimate + estimate / 8 + 64;
}

Json canonical_copy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::array: {
      Json copy = Json::array();
      auto& items = copy.get_ref<Json::array_t&>();
      // Elements are copied in their order, each canonicalized recursively, so the recursion goes
      // as deep as the value nests.
      items.reserve(value.size());
      for (const Json& element : value) items.push_back(canonical_copy(element));
      return copy;
    }
    case Json::value_t::object: {
      // The object type already orders its members by byte order of the
      // names; inserting them in that order keeps the contract explicit.
      std::vector<const std::string*> names;
      names.reserve(value.size());
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) names.push_back(&key);
      // std::string's "<" compares characters as unsigned bytes, which gives byte order: "B"
      // before "a" before "a1" before "ab".
      std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
      Json copy = Json::object();
      auto& members = copy.get_ref<Json::object_t&>();
      for (const std::string* name : names) {
        // The names arrive in ascending order, so the hint at end() places each insert without a
        // search; value.at looks each member up again by its name.
        members.emplace_hint(members.end(), *name, canonical_copy(value.at(*name)));
      }
      return copy;
    }
    // Scalars come back as plain copies.
    default: return value;
  }
}

}  // namespace

std::optional<Json> parse_json(std::string_view text) {
  try {
    return parse_json_or_throw(text);
  } catch (const Error&) {
    return std::nullopt;
  }
}

Json parse_json_or_throw(std::string_view text) {
  StrictJsonReader reader(text);
  Json value = reader.read_any();
  // finish runs only after one whole value has been read and checks what follows it; "1 2" fails
  // there with trailing characters.
  reader.finish();
  return value;
}

const Json* find_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  // Looks the key up in the sorted member map; a member whose value is null still counts as found.
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const std::string* find_string_member(const Json& value, std::string_view key) {
  const Json* found = find_member(value, key);
  return found && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> as_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    std::uint64_t number = value.get<std::uint64_t>();
    // Unsigned values above INT64_MAX, such as 9223372036854775808, give no value rather than
    // wrapping to a negative number.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  // Floats fall through to no value even when they are whole, so 2.0 is not read as 2.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* data = text.data();
  std::size_t size = text.size();
  std::size_t run = 0;
  // Each pass restarts the scan one past the byte just escaped, and run marks where the next clean
  // stretch begins. Text with no stops therefore costs one scan and one final append.
  for (std::size_t i = find_json_string_stop(data, 0, size); i < size; i = find_json_string_stop(data, i + 1, size)) {
    auto byte = static_cast<unsigned char>(data[i]);
    out.append(data + run, i - run);
    run = i + 1;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(data + run, size - run);
  out.push_back('"');
}

// A temporary Writer holds only a reference to out and the form, so the text is appended after
// whatever out already holds.
void append_json(std::string& out, const Json& value, bool pretty) { Writer(out, pretty).write(value, 0); }

void append_pretty_json(std::string& out, const Json& value, std::size_t level) {
  // Starting at a level above 0 indents the nested lines as if the value were already that deep;
  // the first line itself gets no indent.
  Writer(out, true).write(value, level);
}

std::string to_pretty_json(const Json& value) {
  std::string out;
  // Reserving first lets a large text be written without regrowth; reserved space beyond the
  // written text is simply left unused.
  out.reserve(reserved_size(value, true));
  append_json(out, value, true);
  return out;
}

std::string to_compact_json(const Json& value) {
  std::string out;
  out.reserve(reserved_size(value, false));
  append_json(out, value, false);
  return out;
}

Json canonicalize_json(const Json& value) { return canonical_copy(value); }

}  // namespace qm::core

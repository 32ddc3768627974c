#include "importers/yaml_reader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "core/error.h"

namespace qm::importers {

namespace {

using core::Json;

constexpr std::string_view kStandardTagPrefix = "tag:yaml.org,2002:";

bool is_null_text(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

bool all_digits(std::string_view text, int base) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool digit =
        base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c < static_cast<char>('0' + base);
    if (!digit) return false;
  }
  return true;
}

// Digits in `base`, negated when `negative`: an integer when it fits 64
// bits, else a float of the same magnitude.
Json integer_value(std::string_view digits, int base, bool negative) {
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error == std::errc() && end == digits.data() + digits.size()) {
    if (!negative) return Json(magnitude);
    constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
    if (magnitude < kMostNegative) return Json(-static_cast<std::int64_t>(magnitude));
    if (magnitude == kMostNegative) return Json(std::numeric_limits<std::int64_t>::min());
  }
  double value = 0;
  for (char c : digits) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * base + digit;
  }
  return Json(negative ? -value : value);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_core_float(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t whole = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++whole;
  std::size_t fraction = 0;
  bool dot = false;
  if (i < text.size() && text[i] == '.') {
    dot = true;
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++fraction;
  }
  if (whole == 0 && (!dot || fraction == 0)) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == text.size();
}

// A plain scalar by the YAML 1.2 core schema.
Json resolve_plain(const std::string& text) {
  if (is_null_text(text)) return Json();
  if (text == "true" || text == "True" || text == "TRUE") return Json(true);
  if (text == "false" || text == "False" || text == "FALSE") return Json(false);
  std::string_view body = text;
  const bool negative = body.starts_with('-');
  if (negative || body.starts_with('+')) body.remove_prefix(1);
  if (all_digits(body, 10)) return integer_value(body, 10, negative);
  if (text.starts_with("0o") && all_digits(body.substr(2), 8)) return integer_value(body.substr(2), 8, false);
  if (text.starts_with("0x") && all_digits(body.substr(2), 16)) return integer_value(body.substr(2), 16, false);
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return Json(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return Json(std::numeric_limits<double>::quiet_NaN());
  if (is_core_float(text)) return Json(std::strtod(text.c_str(), nullptr));
  return Json(text);
}

Json resolve_scalar(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  const std::string& text = node.Scalar();
  if (tag == "?") return resolve_plain(text);
  if (tag.starts_with(kStandardTagPrefix)) {
    const std::string_view type = std::string_view(tag).substr(kStandardTagPrefix.size());
    if (type == "int" || type == "float" || type == "bool" || type == "null") {
      Json resolved = resolve_plain(text);
      return resolved.is_string() ? Json(text) : resolved;
    }
  }
  return Json(text);
}

class Converter {
 public:
  Converter(std::string_view source, std::size_t max_nodes) : source_(source), max_nodes_(max_nodes) {}

  Json convert(const YAML::Node& node, std::size_t depth) {
    if (depth > kMaxYamlDepth) throw core::Error(fmt::format("nesting deeper than {}", kMaxYamlDepth));
    if (++nodes_ > max_nodes_) {
      throw core::Error(fmt::format("more than {} values once aliases are expanded", max_nodes_));
    }
    switch (node.Type()) {
      case YAML::NodeType::Scalar: count_text(node.Scalar().size()); return resolve_scalar(node);
      case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const YAML::Node& element : node) out.push_back(convert(element, depth + 1));
        return out;
      }
      case YAML::NodeType::Map: {
        Json out = Json::object();
        // A repeated key: the later value replaces the earlier one.
        for (const auto& entry : node) out[key_text(entry.first, depth + 1)] = convert(entry.second, depth + 1);
        return out;
      }
      default: return Json();
    }
  }

 private:
  // A key that is a collection counts at its own depth, so that an alias
  // cycle through keys ends at the depth limit like one through values.
  std::string key_text(const YAML::Node& key, std::size_t depth) {
    switch (key.Type()) {
      case YAML::NodeType::Scalar: count_text(key.Scalar().size()); return key.Scalar();
      case YAML::NodeType::Sequence:
      case YAML::NodeType::Map: {
        // Counted like the values: an aliased key must not grow without bound.
        convert(key, depth);
        YAML::Emitter emitter;
        emitter.SetMapFormat(YAML::Flow);
        emitter.SetSeqFormat(YAML::Flow);
        emitter << key;
        return emitter.c_str();
      }
      default: return null_key_text(key.Mark());
    }
  }

  // A long scalar behind an alias would otherwise be copied up to the
  // value limit: the copies' text is bounded as well.
  void count_text(std::size_t bytes) {
    text_bytes_ += bytes;
    if (text_bytes_ > kMaxYamlTextBytes) {
      throw core::Error(fmt::format("more than {} bytes of text once aliases are expanded", kMaxYamlTextBytes));
    }
  }

  // The reader keeps no text for a null: the source tells ~ from null.
  std::string null_key_text(const YAML::Mark& mark) const {
    if (mark.pos < 0 || static_cast<std::size_t>(mark.pos) >= source_.size()) return {};
    const std::string_view rest = source_.substr(static_cast<std::size_t>(mark.pos));
    for (std::string_view word : {"null", "Null", "NULL", "~"}) {
      if (!rest.starts_with(word)) continue;
      const std::string_view after = rest.substr(word.size());
      if (after.empty() || !std::isalnum(static_cast<unsigned char>(after.front()))) return std::string(word);
    }
    return {};
  }

  std::string_view source_;
  std::size_t max_nodes_;
  std::size_t nodes_ = 0;
  std::size_t text_bytes_ = 0;
};

std::string reader_message(const YAML::Exception& error) {
  if (error.mark.is_null()) return error.msg;
  return fmt::format("line {}, column {}: {}", error.mark.line + 1, error.mark.column + 1, error.msg);
}

// Counts the documents of a text without building them. The reader's own
// LoadAll never ends on some malformed texts (", a \"b\r\0"): its parser
// reports an empty document at the same place again and again, and the list
// of documents grows until memory runs out. A document that starts where the
// one before it started is refused here instead.
class DocumentCounter : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark& mark) override {
    if (documents_ > 0 && mark.pos == last_start_.pos) {
      throw core::Error(
          fmt::format("line {}, column {}: the YAML reader makes no progress here", mark.line + 1, mark.column + 1));
    }
    last_start_ = mark;
    ++documents_;
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}

  std::size_t documents() const { return documents_; }

 private:
  YAML::Mark last_start_;
  std::size_t documents_ = 0;
};

}  // namespace

Json parse_yaml(std::string_view text, std::size_t max_nodes) {
  YAML::Node document;
  try {
    // Counted first, built second: only a text of one document is built.
    std::istringstream stream{std::string(text)};
    YAML::Parser parser(stream);
    DocumentCounter counter;
    while (parser.HandleNextDocument(counter)) {
    }
    if (counter.documents() == 0) return Json();
    if (counter.documents() > 1) throw core::Error(fmt::format("{} documents; one is expected", counter.documents()));
    document = YAML::Load(std::string(text));
  } catch (const YAML::Exception& error) {
    throw core::Error(reader_message(error));
  }
  return Converter(text, max_nodes).convert(document, 0);
}

}  // namespace qm::importers

/*
 * Reads the instance tables of layers, bundles and templates from parsed JSON into typed records,
 * and reads and writes the dotted key paths named by merge directives. Every failure throws
 * core::Error with a message naming the offending key. parse_instances applies the template-only
 * rules to every entry and strips forEach, then passes the rest to parse_instance. parse_instance
 * reads each entry through read_entry, which parses merge keys with parse_key_path.
 * format_key_path, through quote_toml_keys, writes the text that parse_key_path reads back.
 */
#include "spec/instances.h"

#include <array>

#include <fmt/format.h>

#include "core/error.h"
#include "core/toml_text.h"
#include "core/unicode.h"
#include "spec/read_error.h"
#include "spec/record_io.h"

namespace qm::spec {
namespace {

using core::Json;

// The only field names an entry may hold; read_entry rejects any other.
constexpr std::array<std::string_view, 5> kInstanceKeys = {"ensure", "options", "merge", "raw", "notes"};

bool is_instance_key(std::string_view key) {
  for (std::string_view known : kInstanceKeys) {
    if (known == key) return true;
  }
  return false;
}

[[noreturn]] void fail(std::string message) { throw core::Error(std::move(message)); }

// The base text of an entry that is no table or holds an unknown key, with
// the hint for an instance key written unquoted in a table header.
[[noreturn]] void fail_entry_shape(const std::string& key, const Json& entry, const std::string& base) {
  // The hint needs a dotless key whose first member is itself a table. That is the shape an
  // unquoted header like [spec.instances.inputs.cpu] produces: key "inputs" holding table "cpu".
  bool hint =
      entry.is_object() && !entry.empty() && key.find('.') == std::string::npos && entry.begin().value().is_object();
  if (!hint) fail(fmt::format("instances.{}: {}", core::quoted_form(key), base));
  const std::string& first = entry.begin().key();
  std::string hint_text = key + "." + first;
  // Adds the nested table's first non-instance field, so {"inputs": {"cpu": {"options": {}, "zz":
  // 1}}} suggests "inputs.cpu.zz".
  for (auto it = entry.begin().value().begin(); it != entry.begin().value().end(); ++it) {
    if (!is_instance_key(it.key())) {
      hint_text += "." + it.key();
      break;
    }
  }
  fail(fmt::format("instances.{}: {}; instance keys are one quoted key: [spec.instances.\"{}\"]",
                   core::quoted_form(key), base, hint_text));
}

Instance read_entry(const std::string& key, const Json& entry) {
  if (!entry.is_object()) fail_entry_shape(key, entry, "expected a table");
  // Every field name is checked before any value, so an unknown field wins over a bad value in a
  // known one.
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (!is_instance_key(it.key())) {
      fail_entry_shape(key, entry, "unknown field " + core::quoted_form(it.key()));
    }
  }
  const std::string quoted = core::quoted_form(key);
  Instance instance;
  // A missing ensure keeps the default Present, and matching is case-sensitive, so "Present"
  // fails.
  if (auto it = entry.find("ensure"); it != entry.end()) {
    if (it->is_string() && it->get_ref<const std::string&>() == "present") {
      instance.ensure = Ensure::Present;
    } else if (it->is_string() && it->get_ref<const std::string&>() == "absent") {
      instance.ensure = Ensure::Absent;
    } else {
      fail(fmt::format("instances.{}.ensure must be \"present\" or \"absent\"", quoted));
    }
  }
  if (auto it = entry.find("options"); it != entry.end()) {
    if (!it->is_object()) fail(fmt::format("instances.{}.options must be a table", quoted));
    instance.options = *it;
  }
  if (auto it = entry.find("merge"); it != entry.end()) {
    if (!it->is_object()) fail(fmt::format("instances.{}.merge must be a table", quoted));
    // The directive word is checked before its key is parsed, so a bad word on a bad key reports
    // the word.
    for (auto m = it->begin(); m != it->end(); ++m) {
      const Json& word = m.value();
      std::optional<MergeDirective> directive;
      if (word.is_string()) {
        const std::string& text = word.get_ref<const std::string&>();
        if (text == "append") directive = MergeDirective::Append;
        if (text == "replace") directive = MergeDirective::Replace;
        if (text == "remove") directive = MergeDirective::Remove;
      }
      if (!directive) {
        fail(fmt::format("instances.{}.merge.{}: directive must be append, replace or remove", quoted,
                         core::quoted_form(m.key())));
      }
      KeyPath path;
      try {
        // Different texts can name one path, such as "a.b" and "\"a\".b"; the assignment below
        // then keeps the directive of whichever key is iterated last.
        path = parse_key_path(m.key());
      } catch (const core::Error& e) {
        fail(fmt::format("instances.{}.merge: {}", quoted, e.message()));
      }
      instance.merge[std::move(path)] = *directive;
    }
  }
  for (const char* text_key : {"raw", "notes"}) {
    auto it = entry.find(text_key);
    if (it == entry.end()) continue;
    if (!it->is_string()) fail(fmt::format("instances.{}.{} must be a string", quoted, text_key));
    (std::string_view(text_key) == "raw" ? instance.raw : instance.notes) = it->get<std::string>();
  }
  return instance;
}

// The character at `pos` as messages show it (core::quoted_char); a byte
// that does not start a character stands as U+FFFD.
std::string quoted_char_at(std::string_view text, std::size_t pos) {
  return core::quoted_char(core::decode_utf8(text, pos).value_or(U'\uFFFD'));
}

}  // namespace

std::string_view ensure_name(Ensure ensure) { return ensure == Ensure::Present ? "present" : "absent"; }

std::string_view merge_directive_name(MergeDirective directive) {
  switch (directive) {
    case MergeDirective::Append: return "append";
    case MergeDirective::Replace: return "replace";
    case MergeDirective::Remove: return "remove";
  }
  // Reached only for a value outside the three enumerators.
  return "append";
}

Instances parse_instance(const Json* value) {
  Instances out;
  if (value == nullptr) return out;
  if (!value->is_object()) fail("instances must be a table");
  for (auto it = value->begin(); it != value->end(); ++it) {
    // Keys are stored as written; no key grammar is checked here.
    out.emplace(it.key(), read_entry(it.key(), it.value()));
  }
  return out;
}

TemplateInstances parse_instances(const Json* value) {
  TemplateInstances out;
  if (value == nullptr) return out;
  if (!value->is_object()) fail("instances must be a table");
  Json rest = Json::object();
  std::map<std::string, ForEach> for_each;
  for (auto it = value->begin(); it != value->end(); ++it) {
    const std::string& key = it.key();
    if (!it.value().is_object()) fail(fmt::format("instances.{} must be a table", core::quoted_form(key)));
    Json entry = it.value();
    // forEach is read on its own and erased from the copy, since read_entry would reject it as an
    // unknown field.
    if (auto f = entry.find("forEach"); f != entry.end()) {
      try {
        for_each.emplace(key, read_typed<ForEach>(*f));
      } catch (const ReadError& e) {
        fail(fmt::format("instances.{}.forEach: {}", core::quoted_form(key), e.message()));
      }
      entry.erase(f);
    }
    // Refused on presence alone, so even a valid ensure = "present" fails.
    for (const char* refused : {"ensure", "merge"}) {
      if (entry.contains(refused)) {
        fail(fmt::format("instances.{}: template instances take no {}", core::quoted_form(key), refused));
      }
    }
    rest[key] = std::move(entry);
  }
  // Runs only after every entry has passed the template checks, so a refused field in any entry is
  // reported before an unknown field in an earlier one.
  Instances instances = parse_instance(&rest);
  for (auto& [key, instance] : instances) {
    TemplateInstance joined{std::move(instance), std::nullopt};
    if (auto f = for_each.find(key); f != for_each.end()) joined.for_each = f->second;
    out.emplace(key, std::move(joined));
  }
  return out;
}

// For "\"a.b\".c" the quoted branch reads a.b up to the closing quote at index 4 and finds the dot
// at 5; the bare branch then reads c, giving ["a.b", "c"].
KeyPath parse_key_path(std::string_view text) {
  KeyPath path;
  std::size_t pos = 0;
  while (true) {
    std::string segment;
    // A segment is quoted only when it starts with a quote; a later quote in a bare segment is an
    // ordinary byte, so a"b stays one segment.
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      while (true) {
        if (pos >= text.size()) fail("unterminated quote in " + core::quoted_form(text));
        char c = text[pos];
        if (c == '"') break;
        if (c == '\\') {
          ++pos;
          if (pos >= text.size()) fail("dangling escape");
          // Whole UTF-8 sequence of the escaped character, taken literally.
          std::size_t end = pos;
          (void)core::decode_utf8(text, end);
          // decode_utf8 moves end past one character; when it does not move, one byte is taken so
          // the loop still advances.
          if (end == pos) end = pos + 1;
          segment.append(text.substr(pos, end - pos));
          pos = end;
          continue;
        }
        segment.push_back(c);
        ++pos;
      }
      ++pos;  // the closing quote
      // After the closing quote only a dot or the end may follow.
      if (pos < text.size() && text[pos] != '.') {
        fail(fmt::format("unexpected {} after quoted segment in {}", quoted_char_at(text, pos),
                         core::quoted_form(text)));
      }
    } else {
      while (pos < text.size() && text[pos] != '.') segment.push_back(text[pos++]);
      // Only bare segments can be empty here; a quoted "" yields an empty segment.
      if (segment.empty()) fail("empty segment in " + core::quoted_form(text));
    }
    path.push_back(std::move(segment));
    if (pos >= text.size()) break;
    ++pos;  // the dot
    // A trailing dot leaves nothing for the next segment, so "a." fails here.
    if (pos >= text.size()) fail("empty segment in " + core::quoted_form(text));
  }
  return path;
}

std::vector<std::string> quote_toml_keys(const std::vector<std::string>& segments) {
  std::vector<std::string> out;
  out.reserve(segments.size());
  for (const std::string& segment : segments) {
    if (core::is_bare_toml_key(segment)) {
      out.push_back(segment);
      continue;
    }
    std::string quoted = "\"";
    for (char c : segment) {
      // Only these two bytes are escaped, because parse_key_path takes the byte after a backslash
      // literally; writing \n would read back as n, so control characters stay raw.
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    quoted.push_back('"');
    out.push_back(std::move(quoted));
  }
  return out;
}

std::string format_key_path(const KeyPath& path) {
  std::string out;
  for (const std::string& segment : quote_toml_keys(path)) {
    // Every formatted segment is non-empty, bare ones by rule and quoted ones by their quotes, so
    // out.empty() holds only before the first.
    if (!out.empty()) out.push_back('.');
    out += segment;
  }
  return out;
}

}  // namespace qm::spec

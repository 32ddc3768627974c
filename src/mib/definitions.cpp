#include "mib/definitions.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"
#include "mib/roots.h"

namespace qm::mib {

namespace {

// "-5": a negative number, which no sub-identifier can be.
bool is_negative_number(std::string_view text) {
  return text.size() > 1 && text[0] == '-' && core::all_ascii_digits(text.substr(1));
}

// Decimal digits as an unsigned 32-bit number; nothing when out of range.
std::optional<std::uint32_t> to_u32(std::string_view digits) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void note_bad_sub_id(MibDefinition& def, std::string_view written) {
  if (def.bad_sub_id.empty()) def.bad_sub_id = written;
}

// Reads the tokens between "{" and "}" of an OID value.
void read_oid_value(const MibToken* value, std::size_t count, MibDefinition& def) {
  std::size_t k = 0;
  while (k < count) {
    const MibToken& token = value[k];
    if (token.kind != MibTokenKind::Word) {
      ++k;
      continue;
    }
    if (is_negative_number(token.text)) {
      note_bad_sub_id(def, token.text);
      ++k;
      continue;
    }
    if (core::all_ascii_digits(token.text)) {
      if (auto number = to_u32(token.text)) {
        def.sub_ids.push_back(*number);
      } else {
        note_bad_sub_id(def, token.text);
      }
      ++k;
      continue;
    }
    if (k + 1 < count && value[k + 1].is_punct("(")) {
      // name(number): the number is the arc, except that a built-in root
      // at the start names the parent instead.
      if (k + 2 < count && value[k + 2].kind == MibTokenKind::Word) {
        const std::string_view text = value[k + 2].text;
        if (auto number = core::all_ascii_digits(text) ? to_u32(text) : std::nullopt) {
          if (k == 0 && find_mib_root(token.text) != nullptr) {
            def.parent = std::string(token.text);
          } else {
            def.sub_ids.push_back(*number);
          }
        } else if (core::all_ascii_digits(text) || is_negative_number(text)) {
          note_bad_sub_id(def, text);
        }
      }
      k += 4;
      continue;
    }
    if (k == 0) def.parent = std::string(token.text);
    ++k;
  }
}

// The macro keyword's own fixed text, so that definitions do not refer to
// the source for it; empty when the word is no macro keyword.
std::string_view macro_keyword(std::string_view word) {
  const auto it = std::find(mib_macro_kinds.begin(), mib_macro_kinds.end(), word);
  return it == mib_macro_kinds.end() ? std::string_view() : *it;
}

bool starts_with_lower(std::string_view word) { return !word.empty() && word[0] >= 'a' && word[0] <= 'z'; }

}  // namespace

void scan_mib_tokens(std::string_view source_name, const std::vector<MibToken>& tokens, MibScan& scan) {
  const std::size_t n = tokens.size();
  std::string module(source_name);
  std::size_t i = 0;
  while (i < n) {
    const MibToken& token = tokens[i];
    if (token.kind == MibTokenKind::Word && i + 1 < n && tokens[i + 1].is_word("DEFINITIONS")) {
      module = std::string(token.text);
      scan.modules.push_back(module);
    }
    if (token.is_word("IMPORTS")) {
      // Names, then FROM and the module they come from, as many times as
      // there are modules, up to the ";".
      std::size_t j = i + 1;
      std::size_t names_start = j;
      while (j < n && !tokens[j].is_punct(";")) {
        if (tokens[j].is_word("FROM") && j + 1 < n && tokens[j + 1].kind == MibTokenKind::Word) {
          const std::string from(tokens[j + 1].text);
          for (std::size_t k = names_start; k < j; ++k) {
            if (tokens[k].kind == MibTokenKind::Word)
              scan.imports.push_back({module, std::string(tokens[k].text), from});
          }
          j += 2;
          names_start = j;
          continue;
        }
        ++j;
      }
      i = j;  // the ";" is examined like any other token
      continue;
    }
    const bool may_start = token.kind == MibTokenKind::Word && starts_with_lower(token.text) && i + 1 < n &&
                           tokens[i + 1].kind == MibTokenKind::Word;
    if (!may_start) {
      ++i;
      continue;
    }
    const std::string_view keyword = tokens[i + 1].text;
    std::string_view macro;
    std::size_t assign = 0;  // index of the "::="
    if (keyword == "OBJECT" && i + 3 < n && tokens[i + 2].is_word("IDENTIFIER") && tokens[i + 3].is_punct("::=")) {
      macro = kObjectIdentifierMacro;
      assign = i + 3;
    } else if (!macro_keyword(keyword).empty()) {
      macro = macro_keyword(keyword);
      assign = i + 2;
      while (assign < n && !tokens[assign].is_punct("::=")) ++assign;
      if (assign == n) return;  // a macro without "::=" ends the source
    } else {
      ++i;
      continue;
    }
    if (assign + 1 >= n || !tokens[assign + 1].is_punct("{")) {
      i = assign + 1;  // e.g. an SMIv1 trap number: nothing to record
      continue;
    }
    const std::size_t value_start = assign + 2;
    std::size_t value_end = value_start;
    while (value_end < n && !tokens[value_end].is_punct("}")) ++value_end;

    MibDefinition def;
    def.module = module;
    def.name = std::string(token.text);
    def.macro = macro;
    if (macro != kObjectIdentifierMacro) def.body = std::span<const MibToken>(tokens).subspan(i + 2, assign - (i + 2));
    read_oid_value(tokens.data() + std::min(value_start, n), value_end - std::min(value_start, n), def);
    scan.definitions.push_back(std::move(def));
    i = value_end + 1;
  }
}

}  // namespace qm::mib

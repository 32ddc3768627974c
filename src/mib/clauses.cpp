#include "mib/clauses.h"

#include <algorithm>
#include <array>

#include "mib/text.h"

namespace qm::mib {

namespace {

bool is_clause_keyword(const MibToken& token) {
  // Every keyword is upper case and at least five letters long: most words
  // are told apart without a comparison.
  if (token.kind != MibTokenKind::Word || token.text.size() < 5 || token.text[0] < 'A' || token.text[0] > 'V')
    return false;
  return std::find(mib_clause_keywords.begin(), mib_clause_keywords.end(), token.text) != mib_clause_keywords.end();
}

int depth_change(const MibToken& token) {
  if (token.kind != MibTokenKind::Punct) return 0;
  if (token.text == "(" || token.text == "{") return 1;
  if (token.text == ")" || token.text == "}") return -1;
  return 0;
}

// The first token's text when it is of the given kind.
std::optional<std::string_view> first_of_kind(const std::optional<std::span<const MibToken>>& clause,
                                              MibTokenKind kind) {
  if (!clause || clause->empty() || clause->front().kind != kind) return std::nullopt;
  return clause->front().text;
}

std::optional<std::string> copied(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::vector<std::string> words_of(const std::optional<std::span<const MibToken>>& clause) {
  std::vector<std::string> words;
  if (!clause) return words;
  for (const MibToken& token : *clause) {
    if (token.kind == MibTokenKind::Word && token.text != "IMPLIED") words.emplace_back(token.text);
  }
  return words;
}

// `segment` is where the text's last space-separated segment begins; it is
// kept up to date by the caller so that no piece rescans the text.
bool needs_space_before(const std::string& text, std::size_t segment, std::string_view piece) {
  if (text.empty()) return false;
  if (piece == ".." || piece == ")" || piece == ",") return false;
  if (piece == "(" && segment < text.size() && text[segment] >= 'a' && text[segment] <= 'z')
    return false;  // a named number: up(1)
  return !text.ends_with("(") && !text.ends_with("..");
}

}  // namespace

namespace {

// The clause whose keyword is body[at].
std::span<const MibToken> clause_at(std::span<const MibToken> body, std::size_t at) {
  const std::size_t start = at + 1;
  std::size_t end = start;
  long depth = 0;
  for (; end < body.size(); ++end) {
    // The first token always belongs to the clause; only its bracket counts.
    if (end > start && depth == 0 && is_clause_keyword(body[end])) break;
    depth += depth_change(body[end]);
  }
  return body.subspan(start, end - start);
}

}  // namespace

std::optional<std::span<const MibToken>> find_mib_clause(std::span<const MibToken> body, std::string_view keyword) {
  const auto it = std::find_if(body.begin(), body.end(), [&](const MibToken& token) { return token.is_word(keyword); });
  if (it == body.end()) return std::nullopt;
  return clause_at(body, static_cast<std::size_t>(it - body.begin()));
}

std::string syntax_text(std::span<const MibToken> clause) {
  std::string text;
  std::size_t segment = 0;
  std::string quoted;
  for (const MibToken& token : clause) {
    std::string_view piece = token.text;
    if (token.kind == MibTokenKind::Text) {
      quoted.assign(1, '"').append(token.text).push_back('"');
      piece = quoted;
    }
    if (needs_space_before(text, segment, piece)) {
      text += ' ';
      segment = text.size();
    }
    if (const std::size_t space = piece.rfind(' '); space != std::string_view::npos) segment = text.size() + space + 1;
    text += piece;
  }
  return text;
}

MibClauses read_mib_clauses(std::span<const MibToken> body, MibDescriptions descriptions) {
  // One pass finds the first word of each keyword read here; each clause is
  // then what find_mib_clause would give for it.
  enum Key { kSyntax, kMaxAccess, kAccess, kUnits, kDescription, kIndex, kAugments, kKeys };
  static constexpr std::array<std::string_view, kKeys> kWords = {"SYNTAX",      "MAX-ACCESS", "ACCESS",  "UNITS",
                                                                 "DESCRIPTION", "INDEX",      "AUGMENTS"};
  std::array<std::optional<std::size_t>, kKeys> first;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!is_clause_keyword(body[i])) continue;
    for (std::size_t k = 0; k < kKeys; ++k) {
      if (!first[k] && body[i].text == kWords[k]) first[k] = i;
    }
  }
  auto clause = [&](Key key) -> std::optional<std::span<const MibToken>> {
    if (!first[key]) return std::nullopt;
    return clause_at(body, *first[key]);
  };
  MibClauses values;
  if (auto syntax = clause(kSyntax)) values.syntax = syntax_text(*syntax);
  auto access = clause(kMaxAccess);
  if (!access) access = clause(kAccess);
  values.access = copied(first_of_kind(access, MibTokenKind::Word));
  values.units = copied(first_of_kind(clause(kUnits), MibTokenKind::Text));
  if (descriptions == MibDescriptions::Kept) {
    if (auto description = first_of_kind(clause(kDescription), MibTokenKind::Text))
      values.description = detail::collapse_white_space(*description);
  }
  values.index = words_of(clause(kIndex));
  values.augments = words_of(clause(kAugments));
  return values;
}

}  // namespace qm::mib

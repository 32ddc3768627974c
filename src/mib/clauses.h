#pragma once
// Clauses of a definition body (SYNTAX, MAX-ACCESS, INDEX, ...) and the
// text forms of their values.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mib/tokenizer.h"

namespace qm::mib {

// The words that end a clause when they stand outside brackets.
inline constexpr std::array<std::string_view, 21> mib_clause_keywords = {
    "ACCESS",       "AUGMENTS",     "CONTACT-INFO", "DEFVAL",     "DESCRIPTION", "DISPLAY-HINT",  "ENTERPRISE",
    "INDEX",        "LAST-UPDATED", "MAX-ACCESS",   "MIN-ACCESS", "MODULE",      "NOTIFICATIONS", "OBJECTS",
    "ORGANIZATION", "REFERENCE",    "REVISION",     "STATUS",     "SYNTAX",      "UNITS",         "VARIABLES"};

// The tokens after the first `keyword` word of the body up to the next
// clause keyword at bracket depth 0 (or the end); nothing when the body has
// no such word. The result views `body`.
std::optional<std::span<const MibToken>> find_mib_clause(std::span<const MibToken> body, std::string_view keyword);

// The clause tokens joined into one text with spaces where a reader would
// put them: "OCTET STRING (SIZE (0..255))", "INTEGER { up(1), down(2) }".
std::string syntax_text(std::span<const MibToken> clause);

// The clause values of one definition body.
struct MibClauses {
  std::optional<std::string> syntax;
  std::optional<std::string> access;
  std::optional<std::string> units;
  std::optional<std::string> description;
  std::vector<std::string> index;
  std::vector<std::string> augments;
};

// Whether descriptions are read: only some views show them, and collapsing
// their white space is a good part of reading a module.
enum class MibDescriptions { Kept, Dropped };

MibClauses read_mib_clauses(std::span<const MibToken> body, MibDescriptions descriptions = MibDescriptions::Kept);

}  // namespace qm::mib

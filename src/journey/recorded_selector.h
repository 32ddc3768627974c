#pragma once
// The recorded selectors of a Chrome Recorder step turned into the one
// element selector a journey script uses, the most robust kind first, with
// the other candidates kept as text for an alternatives comment.
//
// A step's `selectors` is an array of selectors; each is a string (one part)
// or an array of strings (a chain through shadow roots or frames). Other
// elements, and the non-string items of a chain, are skipped; a chain with
// no string gives nothing.
//
// Converting one recorded selector (prefixes are exact and case-sensitive):
//   rank 0  "aria/NAME[role=\"ROLE\"]"  -> { role, name }; the last marker
//           `[role="` counts, and only when the part ends with `"]`;
//           "aria/NAME" alone -> { name }; "aria/[role=\"x\"]" -> { role }
//   rank 1  "text/T"    -> { text: T }
//   rank 2  any other single part -> { css: part }
//   rank 3  "xpath/X"   -> { xpath: X };  "pierce/P" -> { pierce: P }
//   rank 4  a chain of two or more parts -> { pierce: last part without a
//           leading "pierce/" }
//   rank 5  exactly "aria/" -> { css: "aria/" }
// An aria part whose closing `"]` begins inside its last marker (it ends in
// `[role="]`) has no role: its whole rest is the name.
//
//   choose_recorded_selector([["aria/Sign in[role=\"button\"]"], ["#login"], ["text/Sign in"]])
//     -> { role: "button", name: "Sign in" }, alternatives "text/Sign in", "#login"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "journey/element_selector.h"

namespace qm::journey {

struct ConvertedSelector {
  ElementSelector selector;
  std::uint8_t rank = 0;  // 0 to 5, lower is better
  std::string recorded;   // the parts joined with " >> "

  bool operator==(const ConvertedSelector&) const = default;
};

struct ChosenSelector {
  ConvertedSelector chosen;
  std::vector<std::string> alternatives;  // `recorded` of the others, best first

  bool operator==(const ChosenSelector&) const = default;
};

// Recorded selector texts with `separator` between them, as a chain's parts
// (" >> ") and a step's alternatives (" | ") are shown; an empty text at the
// start takes no separator after it.
std::string join_recorded(const std::vector<std::string>& texts, std::string_view separator);

// The recorded selectors of a `selectors` value, in order; every list is
// non-empty. A value that is not an array gives none.
std::vector<std::vector<std::string>> collect_recorded_selectors(const core::Json& selectors);

// One recorded selector; `parts` must not be empty.
ConvertedSelector convert_recorded_selector(const std::vector<std::string>& parts);

// The best candidate (stable by rank: equal ranks keep their recorded order)
// and the others; nothing when the step has no usable selector.
std::optional<ChosenSelector> choose_recorded_selector(const core::Json& selectors);

}  // namespace qm::journey

/*
 * Runs the whole parser only to learn whether a text parses, discarding the tree and handing back
 * a ParseError's message.
 */
#include "spec/promql/check.h"

#include "spec/promql/parser.h"

namespace qm::spec::promql {

std::optional<std::string> check_promql(std::string_view text) {
  try {
    (void)parse_promql(text);
    return std::nullopt;
  } catch (const ParseError& error) {
    return error.message();
  }
}

std::string too_long_message() { return ParseError({}, 0, too_long_reason()).message(); }

}  // namespace qm::spec::promql

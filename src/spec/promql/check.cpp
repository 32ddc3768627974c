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

}  // namespace qm::spec::promql

// Reads arbitrary bytes as a PromQL expression. A text that parses must
// print in a form that parses back to a tree printing the same; a text that
// fails must give a message with a position inside the text, the same
// that check_promql gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "spec/promql/check.h"
#include "spec/promql/parser.h"
#include "spec/promql/printer.h"

namespace {

using qm::spec::promql::parse_promql;
using qm::spec::promql::ParseError;
using qm::spec::promql::to_parenthesized_string;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string printed;
  try {
    const auto ast = parse_promql(input);
    // The printer recurses over the tree; a short text keeps the tree low.
    if (size > 4096) return 0;
    printed = to_parenthesized_string(ast.root());
  } catch (const ParseError& error) {
    if (error.offset() > size || error.message().find(": parse error: ") == std::string::npos) std::abort();
    if (qm::spec::promql::check_promql(input) != error.message()) std::abort();
    return 0;
  }
  try {
    const auto again = parse_promql(printed);
    if (to_parenthesized_string(again.root()) != printed) std::abort();
  } catch (const ParseError& error) {
    // The printed form must parse, save that its parentheses may nest
    // deeper than the limit where the source nested close to it.
    if (error.reason().find("nests too deeply") == std::string::npos) std::abort();
  }
  return 0;
}

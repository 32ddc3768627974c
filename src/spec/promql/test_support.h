#pragma once
// Helpers shared by the parser's tests.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "spec/promql/parser.h"
#include "spec/promql/printer.h"

namespace qm::spec::promql::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The fully parenthesised form of a valid text, or "error: " and the
// parser's message.
inline std::string parenthesized(std::string_view text) {
  try {
    return to_parenthesized_string(parse_promql(text).root());
  } catch (const ParseError& error) {
    return "error: " + error.message();
  }
}

}  // namespace qm::spec::promql::testing

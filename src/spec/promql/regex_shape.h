#pragma once
// How deep the server's engine nests a regular expression once it has
// expanded its repetitions.
//
// The server parses a matcher's pattern, expands every bounded repetition
// (x{2,5} becomes xx(x(x(x)?)?)?), writes the result back as text inside
// ^(?s:...)$ and parses that text again, refusing a tree higher than 1000
// nodes ("expression nests too deeply"). So a{0,500} is refused while
// a{0,1000} parses as written, and capture groups count towards the limit
// where non-capturing groups do not.
#include <cstddef>
#include <string_view>

namespace qm::spec::promql {

inline constexpr std::size_t kMaxRegexTreeHeight = 1000;

// The height of that second tree, for a pattern that is otherwise valid
// (RE2 accepted it). Reads the text once, without recursion.
std::size_t expanded_tree_height(std::string_view pattern);

}  // namespace qm::spec::promql

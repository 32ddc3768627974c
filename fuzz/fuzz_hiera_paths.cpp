// Hiera path patterns and data file paths: the text up to the first NUL is a
// pattern, the rest a path. Matching never crashes, and its captures, joined
// with the pattern's literal text, give back the path when it matches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "importers/hiera_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view path = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  const auto segments = qm::importers::parse_hiera_path(pattern);
  const auto captures = qm::importers::match_hiera_path(segments, path);
  if (!captures) return 0;
  std::size_t variables = 0;
  bool stars = false;
  for (const auto& segment : segments) {
    if (segment.kind == qm::importers::PathSegment::Kind::Variable) ++variables;
    if (segment.kind == qm::importers::PathSegment::Kind::Literal && segment.text.find('*') != std::string::npos) {
      stars = true;
    }
  }
  if (captures->size() != variables) std::abort();
  if (!stars) {
    std::string rebuilt;
    std::size_t next = 0;
    for (const auto& segment : segments) {
      rebuilt += segment.kind == qm::importers::PathSegment::Kind::Literal ? segment.text : (*captures)[next++].text;
    }
    if (rebuilt != path) std::abort();
  }
  return 0;
}

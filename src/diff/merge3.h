#pragma once
// The three-way merge of two texts derived from one base: ours (the local
// side) and theirs (the incoming side), line by line.
//
// Texts are cut after every line feed (a carriage return is an ordinary
// byte). Each side's changes against the base are hunks; hunks of the two
// sides that overlap or touch form one region. A region changed by one side
// takes that side's lines; a region both sides turned into the same lines
// takes them once; any other region becomes a conflict block:
//
//   <<<<<<< {ours label}
//   ours' lines of the region
//   =======
//   theirs' lines of the region
//   >>>>>>> {theirs label}
//
// Every line of the result ends with a line feed, but for a clean merge of
// three texts none of which ends with one. Identical sides, or a side equal
// to the base, return the other side byte for byte.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::diff {

// One change of a side: base lines [base_start, base_end) become `lines`
// (views into the side's text). A pure insertion has base_start ==
// base_end and goes before base line base_start.
struct Hunk {
  std::vector<std::string_view> lines;
  std::size_t base_start = 0;
  std::size_t base_end = 0;

  bool operator==(const Hunk&) const = default;
};

struct MergeResult {
  std::string text;
  std::size_t conflicts = 0;  // conflict blocks written into `text`
};

// Never fails: conflicts are part of the result.
MergeResult merge3(std::string_view base, std::string_view ours, std::string_view theirs, std::string_view ours_label,
                   std::string_view theirs_label);

// The hunks that turn the base's lines into the side's lines, in base
// order; changes with no equal line between them are one hunk.
std::vector<Hunk> change_hunks(const std::vector<std::string_view>& base, const std::vector<std::string_view>& side);

// A side's lines for base region [start, end), given its hunks inside the
// region in order: the base lines between and around them, and theirs.
std::vector<std::string_view> region_lines(const std::vector<std::string_view>& base, std::size_t start,
                                           std::size_t end, const std::vector<const Hunk*>& hunks);

}  // namespace qm::diff

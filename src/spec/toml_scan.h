#pragma once
// A quick pass over TOML text, before the TOML reader sees it, that finds
// keys nested too deep. The reader builds one table per segment of a dotted
// key or table header and recurses over them, so a key of some hundred
// thousand segments would exhaust its stack; this pass refuses such texts
// without recursion of its own beyond the limit.
#include <cstddef>
#include <string_view>

namespace qm::spec {

// The reader refuses values nested deeper than this (a key's value counts
// 1, each array element or inline table member one more) and stops there,
// so the scan need not look further.
inline constexpr std::size_t kScannedValueNesting = 256;

// True when some key or table header of the text lies deeper than
// `max_depth`, counting the document's table as depth 0, one level per
// segment of a table header or a key, one more for the tables of an array of
// tables, and one per enclosing array or inline table. The count never
// exceeds a key's true depth, so a true answer means the document would be
// refused for its nesting anyway. Arrays nested too deep without a key inside
// are not refused here: the conversion refuses them in its own order.
// Text that is not TOML is skipped line by line; the reader reports it.
bool nests_deeper_than(std::string_view text, std::size_t max_depth);

}  // namespace qm::spec

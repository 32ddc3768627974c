#pragma once
// A quick pass over TOML text, before the TOML reader sees it, that finds
// values nested too deep. The reader builds one table per segment of a dotted
// key or table header and recurses over them, so a key of some hundred
// thousand segments would exhaust its stack; this pass refuses such texts
// without recursion of its own beyond the limit.
#include <cstddef>
#include <string_view>

namespace qm::spec {

// True when some value of the text lies deeper than `max_depth`, counting the
// document's table as depth 0, one level per segment of a table header or a
// key, one more for the tables of an array of tables, and one per enclosing
// array or inline table. The count never exceeds a value's true depth, so a
// true answer means the document would be refused for its nesting anyway.
// Text that is not TOML is skipped line by line; the reader reports it.
bool nests_deeper_than(std::string_view text, std::size_t max_depth);

}  // namespace qm::spec

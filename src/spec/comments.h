#pragma once
// The comments of a spec file's text, each with the place of the document it
// belongs to, so that the canonical text can write them back there.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::spec {

// Keys from the root down, with the decimal position of an array-of-tables
// element after the array's key: {"spec", "stages", "1", "bakeTime"}.
using EntryPath = std::vector<std::string>;

struct DocumentComments {
  std::map<EntryPath, std::vector<std::string>> before;  // lines above a key or header
  std::map<EntryPath, std::string> after;                // the comment after a value
  std::vector<std::string> trailing;                     // lines after the last item

  bool empty() const { return before.empty() && after.empty() && trailing.empty(); }
  bool operator==(const DocumentComments&) const = default;
};

// Collects the comments of a text that the spec TOML reader accepted. Text
// it cannot follow gives an empty collection; it never fails.
DocumentComments collect_document_comments(std::string_view text);

}  // namespace qm::spec

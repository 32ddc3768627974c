#pragma once
// The pages of a list endpoint, walked one at a time: each page's items are
// handed on as they are read, so that a listing of any length never holds
// more than one page of replies (get_all_pages, which joins them, is built
// on it).
//
// A page is the reply to GET {path}?limit=1000 (then &cursor={next_cursor}
// of the page before, encoded as a path segment): an object whose "items"
// is an array and whose "next_cursor", when present, is a string (the next
// page's cursor, even when empty) or null (the last page). A page that is
// not JSON, or not of that shape, ends the walk with an error naming its
// request, as a failed request does; so does a cursor met twice.
#include <string_view>

#include "api/senders.h"
#include "core/json.h"

namespace qm::api {

class PageVisitor {
 public:
  virtual ~PageVisitor() = default;
  // The items of the page being read begin. A page that names "items" twice
  // is read as its last one says: the items handed on before in the same
  // page are void.
  virtual void begin_items() = 0;
  // The next item of the page. The walk reads the next one into the same
  // value once the call returns (the visitor may move it away).
  virtual void item(core::Json& item) = 0;
  // The page is read whole: `others` is an object of its members besides
  // "items" and "next_cursor"; `last` when no page follows.
  virtual void end_page(core::Json& others, bool last) = 0;
};

void walk_pages(Client client, std::string_view path, PageVisitor& visitor);

}  // namespace qm::api

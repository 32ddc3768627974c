#pragma once
// Lists of items, the way every listing of the program prints them: a
// table of one row per item in table mode, the reply in JSON mode.
//
// A list endpoint's pages are printed as they come (print_list_pages): a
// page is read item by item and nothing of it is kept but what the output
// needs (a table row's cells, an item's JSON text), so that a listing of
// any length costs about one page of memory and its output. Nothing is
// printed until the last page is in, so that a failure on any page prints
// nothing; JSON text beyond a few MiB waits in a scratch file (Spool).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/context.h"
#include "commands/output/table.h"
#include "core/json.h"

namespace qm::commands {

// How the items of a list show as a table: its headers, and the cells of
// one item (as many as headers).
struct ListView {
  std::vector<std::string> headers;
  std::function<TableRow(const core::Json& item)> row;
};

// The view whose columns are `columns` (cells by column_cells).
ListView column_view(const std::vector<Column>& columns);

// Which items a listing shows (in both modes); all of them when empty.
using ItemFilter = std::function<bool(const core::Json& item)>;

// JSON mode: the reply (print_json). Table mode: the view's table of the
// reply's "items" (no rows when it is not an array), in one write.
void print_list_reply(CommandContext& ctx, const core::Json& reply, const ListView& view);

// Every page of the list at `path` (api::walk_pages), in table mode as the
// view's table of all their items, in JSON mode as print_json prints the
// pages joined by api::get_all_pages (the last page with "items" all the
// items and "next_cursor" null), byte for byte.
void print_list_pages(CommandContext& ctx, std::string_view path, const ListView& view, const ItemFilter& keep = {});

}  // namespace qm::commands

#include "commands/output/listing.h"

#include <utility>

#include "api/pages.h"
#include "commands/output/spool.h"
#include "commands/output/streams.h"
#include "commands/output/table_rows.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// JSON mode. The joined object's pretty text puts its members in key
// order, and its members besides "items" and "next_cursor" are the last
// page's: they are known only at the end. Each item's text (as it stands
// inside "items", two levels deep) is made as the item is read and spooled;
// the object is put together around them at the end.
class JsonPages : public api::PageVisitor {
 public:
  JsonPages(CommandContext& ctx, const ItemFilter& keep) : ctx_(ctx), keep_(keep), items_(*ctx.system.files) {}

  void begin_items() override {
    page_.clear();
    page_items_ = 0;
  }

  void item(Json& item) override {
    if (keep_ && !keep_(item)) return;
    page_ += items_count_ + page_items_ == 0 ? "\n    " : ",\n    ";
    core::append_pretty_json(page_, item, 2);
    ++page_items_;
  }

  void end_page(Json& others, bool last) override {
    items_.append(page_);
    items_count_ += page_items_;
    begin_items();
    if (last) last_others_ = std::move(others);
  }

  // The joined object's text, the way print_json writes it.
  void write() {
    const auto write = [this](std::string_view piece) { write_stdout(ctx_, piece); };
    const Json::object_t& others = last_others_.get_ref<const Json::object_t&>();
    auto member = others.begin();
    std::string text = "{";
    bool first = true;
    auto open_member = [&](std::string_view key) {
      text += first ? "\n  " : ",\n  ";
      first = false;
      core::append_json_string(text, key);
      text += ": ";
    };
    auto others_before = [&](std::string_view key) {
      for (; member != others.end() && member->first < key; ++member) {
        open_member(member->first);
        core::append_pretty_json(text, member->second, 1);
      }
    };
    others_before("items");
    open_member("items");
    if (items_count_ == 0) {
      text += "[]";
    } else {
      text += '[';
      write(text);
      text.clear();
      items_.write_to(write);
      text += "\n  ]";
    }
    others_before("next_cursor");
    open_member("next_cursor");
    text += "null";
    for (; member != others.end(); ++member) {
      open_member(member->first);
      core::append_pretty_json(text, member->second, 1);
    }
    text += "\n}\n";
    write(text);
  }

 private:
  CommandContext& ctx_;
  const ItemFilter& keep_;
  Spool items_;
  std::size_t items_count_ = 0;
  std::string page_;  // the items of the page being read
  std::size_t page_items_ = 0;
  Json last_others_ = Json::object();
};

// Table mode: each item's cells, in one text for all rows.
class TablePages : public api::PageVisitor {
 public:
  TablePages(const ListView& view, const ItemFilter& keep) : view_(view), keep_(keep), rows_(view.headers) {}

  void begin_items() override { rows_.keep_first(page_start_); }
  void item(Json& item) override {
    if (!keep_ || keep_(item)) rows_.add(view_.row(item));
  }
  void end_page(Json&, bool) override { page_start_ = rows_.size(); }

  void write(CommandContext& ctx) {
    rows_.write([&](std::string_view piece) { write_stdout(ctx, piece); });
  }

 private:
  const ListView& view_;
  const ItemFilter& keep_;
  TableRows rows_;
  std::size_t page_start_ = 0;
};

}  // namespace

ListView column_view(const std::vector<Column>& columns) {
  ListView view;
  for (const Column& column : columns) view.headers.emplace_back(column.header);
  view.row = [columns](const Json& item) { return column_cells(item, columns); };
  return view;
}

void print_list_reply(CommandContext& ctx, const Json& reply, const ListView& view) {
  show_view(ctx, reply, [&] {
    TableRows rows(view.headers);
    if (const Json* items = find_member(reply, "items"); items && items->is_array()) {
      for (const Json& item : *items) rows.add(view.row(item));
    }
    return rows.text();
  });
}

void print_list_pages(CommandContext& ctx, std::string_view path, const ListView& view, const ItemFilter& keep) {
  if (ctx.json) {
    JsonPages pages(ctx, keep);
    api::walk_pages(ctx.api(), path, pages);
    pages.write();
  } else {
    TablePages pages(view, keep);
    api::walk_pages(ctx.api(), path, pages);
    pages.write(ctx);
  }
}

}  // namespace qm::commands

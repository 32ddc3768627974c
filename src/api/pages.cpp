#include "api/pages.h"

#include <exception>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/error.h"
#include "core/strict_json.h"

namespace qm::api {

using core::Json;

namespace {

constexpr std::string_view kPageSize = "limit=1000";

// A failure of the visitor while a page is read, carried through the reader
// untouched (only the reader's own failures send a page the long way).
struct VisitorFailure {
  std::exception_ptr error;
};

// A page of another shape than a page's, met while it is read.
struct NotAPage {};

template <typename Fn>
void visit(Fn&& fn) {
  try {
    std::forward<Fn>(fn)();
  } catch (...) {
    throw VisitorFailure{std::current_exception()};
  }
}

// The next page's cursor: a string, even empty; null or no member ends the
// walk; anything else is not a page's.
std::optional<std::string> next_cursor_of(const Json* cursor) {
  if (!cursor || cursor->is_null()) return std::nullopt;
  if (!cursor->is_string()) throw NotAPage{};
  return cursor->get<std::string>();
}

// Reads the page in `body` as it stands, handing on each item as soon as it
// is read (into `item`, whose storage serves item after item). Throws
// NotAPage or the reader's error when the body is not a page.
std::optional<std::string> read_page(std::string_view body, Json& item, PageVisitor& visitor) {
  core::StrictJsonReader reader(body);
  Json others = Json::object();
  Json cursor;
  bool has_items = false;
  reader.read_map("a page", [&](core::MapAccess& map) {
    while (std::optional<std::string> key = map.next_key()) {
      if (*key == "items") {
        has_items = true;
        core::ValueReader& items = map.value();
        visit([&] { visitor.begin_items(); });
        items.read_seq("an array", [&](core::SeqAccess& seq) {
          while (seq.next_element() != nullptr) {
            reader.read_any_into(item);
            visit([&] { visitor.item(item); });
          }
        });
      } else if (*key == "next_cursor") {
        cursor = map.value().read_any();
      } else {
        others[*key] = map.value().read_any();
      }
    }
  });
  reader.finish();
  if (!has_items) throw NotAPage{};
  std::optional<std::string> next = next_cursor_of(&cursor);
  visit([&] { visitor.end_page(others, !next); });
  return next;
}

// The same, from the page parsed whole: the reasons why a body is not a
// page, in the words of the errors.
std::optional<std::string> read_parsed_page(std::string_view page_path, std::string_view body, PageVisitor& visitor) {
  Json page = decode_success_body(HttpMethod::Get, page_path, body);
  auto refuse = [&](std::string why) {
    return core::Error(request_name(HttpMethod::Get, page_path), {std::move(why)});
  };
  if (!page.is_object()) throw refuse("the server's reply is not a JSON object");
  Json* items = &page["items"];
  if (!items->is_array()) throw refuse("the server's reply has no \"items\" array");
  std::optional<std::string> next;
  try {
    next = next_cursor_of(core::find_member(page, "next_cursor"));
  } catch (const NotAPage&) {
    throw refuse("the server's reply has a \"next_cursor\" that is neither a string nor null");
  }
  visitor.begin_items();
  for (Json& item : *items) visitor.item(item);
  page.erase("items");
  page.erase("next_cursor");
  visitor.end_page(page, !next);
  return next;
}

}  // namespace

void walk_pages(Client client, std::string_view path, PageVisitor& visitor) {
  const char separator = path.find('?') == std::string_view::npos ? '?' : '&';
  std::set<std::string> seen_cursors;
  std::optional<std::string> cursor;
  Json item;
  for (;;) {
    std::string page_path = fmt::format("{}{}{}", path, separator, kPageSize);
    if (cursor) page_path += "&cursor=" + encode_path_segment(*cursor);
    const std::string body = send_checked(client, new_request(HttpMethod::Get, page_path)).body;
    try {
      cursor = read_page(body, item, visitor);
    } catch (const VisitorFailure& failure) {
      std::rethrow_exception(failure.error);
    } catch (const NotAPage&) {
      cursor = read_parsed_page(page_path, body, visitor);
    } catch (const core::Error&) {
      cursor = read_parsed_page(page_path, body, visitor);
    }
    if (!cursor) return;
    // A server that hands out a cursor twice would page forever.
    if (!seen_cursors.insert(*cursor).second) {
      throw core::Error(fmt::format("the server repeated the page cursor \"{}\" of {}", *cursor, path));
    }
  }
}

namespace {

// Every page's items in one array, and the last page's other members.
class JoinedPages : public PageVisitor {
 public:
  void begin_items() override { items_.erase(items_.begin() + std::ptrdiff_t(page_start_), items_.end()); }
  void item(Json& item) override { items_.push_back(std::move(item)); }
  void end_page(Json& others, bool last) override {
    page_start_ = items_.size();
    if (last) last_others_ = std::move(others);
  }

  Json joined() && {
    Json result = std::move(last_others_);
    result["items"] = std::move(items_);
    result["next_cursor"] = nullptr;
    return result;
  }

 private:
  Json::array_t items_;
  std::size_t page_start_ = 0;
  Json last_others_ = Json::object();
};

}  // namespace

Json get_all_pages(Client client, std::string_view path) {
  JoinedPages pages;
  walk_pages(client, path, pages);
  return std::move(pages).joined();
}

}  // namespace qm::api

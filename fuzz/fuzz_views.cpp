// Every view of a server reply in text mode, on any reply: the input read as
// JSON by the strict reader (what the senders take from a server), as it is
// and with a hostile text put into each of its strings and member names.
// Whatever a view prints holds no raw control character (C0 other than line
// feed and tab, DEL, C1, bytes that are not UTF-8), and no view throws.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/context.h"
#include "commands/root/testing/reply_views.h"
#include "commands/testing/hostile_replies.h"
#include "core/json.h"
#include "platform/io.h"

namespace {

namespace testing = qm::commands::testing;
using qm::core::Json;

class TextWriter : public qm::platform::Writer {
 public:
  void write_all(std::string_view bytes) override { text.append(bytes); }
  void flush() override {}
  std::string text;
};

void check(std::string_view view, std::string_view stream, const std::string& text) {
  if (std::optional<std::size_t> at = testing::raw_control_at(text)) {
    std::fprintf(stderr, "%.*s wrote a raw control character to %.*s at %zu\n", static_cast<int>(view.size()),
                 view.data(), static_cast<int>(stream.size()), stream.data(), *at);
    std::abort();
  }
}

void show(const testing::ReplyView& view, const Json& reply) {
  qm::commands::CommandContext ctx;
  auto out = std::make_unique<TextWriter>();
  auto err = std::make_unique<TextWriter>();
  TextWriter* out_text = out.get();
  TextWriter* err_text = err.get();
  ctx.out = std::move(out);
  ctx.err = std::move(err);
  view.show(ctx, reply);
  check(view.name, "standard output", out_text->text);
  check(view.name, "standard error", err_text->text);
}

// How deep objects nest in the value: each level doubles what the copy under
// hostile member names holds, so that copy is made of shallow inputs only.
std::size_t object_depth(const Json& value) {
  std::size_t deepest = 0;
  if (value.is_array() || value.is_object()) {
    for (const Json& element : value) deepest = std::max(deepest, object_depth(element));
  }
  return deepest + (value.is_object() ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<testing::ReplyView> views = testing::reply_views();
  std::optional<Json> reply = qm::core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply) return 0;
  const std::string hostile = std::string(testing::kHostileText) + std::string(testing::kHostileByte);
  std::vector<Json> replies = {*reply, testing::corrupted(*reply, {.text = hostile, .place = testing::Place::After})};
  if (object_depth(*reply) <= 6)
    replies.push_back(testing::corrupted(*reply, {.text = hostile, .name_suffix = hostile}));
  for (const testing::ReplyView& view : views) {
    for (const Json& shown : replies) show(view, shown);
  }
  return 0;
}

#include "commands/workcopy/changeset_submit.h"

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/framework/operations.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"
#include "commands/workcopy/changeset_views.h"
#include "commands/workcopy/spec_views.h"
#include "commands/workcopy/working_copy_notes.h"
#include "core/error.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_lock.h"
#include "working_copy/kept_request.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

using core::Json;
using working_copy::KeptRequest;
using working_copy::Overlay;
using working_copy::SpecTree;
using working_copy::WorkingCopy;

namespace {

bool is_string_equal(const Json& change_set, std::string_view key, std::string_view text) {
  const Json* value = find_member(change_set, key);
  return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

std::optional<std::string> optional_string(const Json& value, std::string_view key) {
  const Json* found = find_member(value, key);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The open change set recorded in the base record, or nothing when there is
// none to reuse (none recorded, unknown to the server, merged or closed).
std::optional<Json> open_change_set(CommandContext& ctx, const WorkingCopy& working_copy) {
  if (!working_copy.base.change_set) return std::nullopt;
  std::optional<Json> found = api::get_json_optional(ctx.api(), change_set_path(working_copy.base.change_set->id));
  if (!found) return std::nullopt;
  std::string_view state = raw_string_member(*found, "state");
  if (state == "merged" || state == "closed") return std::nullopt;
  return found;
}

// Brings the open change set onto the working copy: its base, its files,
// its title and reference. Returns the change set as fetched afterwards.
Json update_change_set(CommandContext& ctx, const Json& open, const WorkingCopy& working_copy, const Overlay& overlay,
                       const SpecTree& base, const std::string& title, const std::optional<std::string>& external_ref) {
  const std::string path = change_set_path(raw_string_member(open, "id"));
  if (as_int64(member_or_null(open, "base_revision")) != working_copy.base.revision) {
    api::post_json(ctx.api(), path + "/rebase", Json{{"onto", working_copy.base.revision}});
  }
  const Json listing = api::get_json(ctx.api(), path + "/files?include_content=false");
  std::vector<Json> changes = working_copy::files_to_json(overlay);
  if (const Json* items = find_member(listing, "items"); items && items->is_array()) {
    for (const Json& item : *items) {
      std::string item_path(raw_string_member(item, "path"));
      if (overlay.count(item_path)) continue;
      auto in_base = base.find(item_path);
      changes.push_back(
          Json{{"path", item_path}, {"content", in_base == base.end() ? Json(nullptr) : Json(in_base->second)}});
    }
  }
  if (!changes.empty()) api::update_json(ctx.api(), path + "/files", Json{{"changes", changes}});
  Json update = Json::object();
  if (!is_string_equal(open, "title", title)) update["title"] = title;
  if (external_ref && !is_string_equal(open, "external_ref", *external_ref)) update["external_ref"] = *external_ref;
  if (!update.empty()) api::update_json(ctx.api(), path, update);
  return api::get_json(ctx.api(), path);
}

// The reference to record for the change set of a create, update or
// fetch reply: only an object with a non-empty string "id" and an integer
// "number" is one; anything else fails before the base record is written.
core::ChangeSetRef change_set_reference(const Json& change_set) {
  const std::string* id = core::find_string_member(change_set, "id");
  std::optional<std::int64_t> number = as_int64(member_or_null(change_set, "number"));
  if (!id || id->empty() || !number) {
    throw core::Error(fmt::format("no change set in {}", core::to_compact_json(change_set)));
  }
  return core::ChangeSetRef{*id, *number, optional_string(change_set, "state")};
}

// The id of the change set the base record names, if any.
std::optional<std::string> recorded_id(const WorkingCopy& working_copy) {
  if (!working_copy.base.change_set) return std::nullopt;
  return working_copy.base.change_set->id;
}

// Whether a failed reply to the create says that the server refused the
// request as it stands, and so made no change set: a 4xx other than 408
// and 429. No other reply proves that. A 500 may come after the change set
// was made, and a gateway's 502 or 504 while the server goes on with the
// request. A 503, 408 or 429 may come from a proxy that passed the request
// on, or answer an attempt after an earlier one (of this run or of a run
// before it) made the change set and lost its reply.
bool refused_as_it_stands(const core::ApiError& error) {
  const std::uint16_t status = error.status();
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

// The line under the error of a run that leaves the create kept.
std::string kept_note(const WorkingCopy& working_copy) {
  return fmt::format(
      "the create is kept in {}: the next `quillctl changeset submit` sends it again, so that the server makes no "
      "second change set",
      working_copy::kept_request_path(working_copy.root).string());
}

// The same, where the server refused a create that an earlier sending of
// it (a retry's first attempt, or a run before this one) may have made: it
// stays kept, and the user is told how to let it go once sure.
std::string kept_refused_note(const WorkingCopy& working_copy) {
  return fmt::format(
      "the create is kept in {}, since an earlier sending of it may have made a change set: the next `quillctl "
      "changeset submit` sends it again; once `quillctl changeset list` shows that none was made, remove that file "
      "to send a new one",
      working_copy::kept_request_path(working_copy.root).string());
}

// The run's transport, counting what it sends: how many attempts one
// request took.
class CountingTransport : public api::ApiTransport {
 public:
  explicit CountingTransport(api::ApiTransport& inner) : inner_(inner) {}
  std::optional<std::string> server_url() const override { return inner_.server_url(); }
  api::Response send(api::Request request) override {
    ++sent;
    return inner_.send(std::move(request));
  }
  std::size_t sent = 0;

 private:
  api::ApiTransport& inner_;
};

// What a create answered: the change set as the server sent it, and the
// reference to record.
struct MadeChangeSet {
  Json reply;
  core::ChangeSetRef reference;
};

// The create request as kept, sent with its key: the senders' retries send
// that key on every attempt, and so does every later run that sends it
// again, so that the server makes one change set however often the reply
// is lost. Only a reply that refuses the request as it stands, to the
// first attempt of its first sending (`first_sending`), drops it, and its
// error ends the run. Anything else that fails (no reply, an error reply
// that does not say nothing was made, a reply that is no change set) keeps
// it for the next submit, and the error says so on a line under it.
MadeChangeSet send_kept_request(CommandContext& ctx, const WorkingCopy& working_copy, const KeptRequest& kept,
                                bool first_sending) {
  api::Request request = api::with_json_body(api::new_request(api::HttpMethod::Post, "/api/v1/change-sets"), kept.body);
  request.headers.emplace_back("idempotency-key", kept.idempotency_key);
  CountingTransport counted(*ctx.transport);
  try {
    Json reply = api::send_json(api::Client{counted, *ctx.system.sleeper}, std::move(request));
    core::ChangeSetRef reference = change_set_reference(reply);
    return MadeChangeSet{std::move(reply), std::move(reference)};
  } catch (core::ApiError& error) {
    // A refusal proves nothing made only where no sending came before it:
    // a retry's refusal may follow a first attempt that made the change
    // set and lost its reply (a server answers 409 while that one is still
    // under way).
    if (!refused_as_it_stands(error)) {
      error.add_note(kept_note(working_copy));
    } else if (!first_sending || counted.sent > 1) {
      error.add_note(kept_refused_note(working_copy));
    } else {
      working_copy::drop_kept_request(*ctx.system.files, working_copy.root);
    }
    throw;
  } catch (core::Error& error) {
    error.add_note(kept_note(working_copy));
    throw;
  }
}

// Records the change set that the kept request made, then drops the
// request. Until the record names the change set the request stays kept,
// and a record that cannot be written says that the change set exists.
void record_made_change_set(CommandContext& ctx, WorkingCopy& working_copy, const core::ChangeSetRef& made) {
  platform::FileSystem& files = *ctx.system.files;
  working_copy.base.change_set = made;
  try {
    working_copy::save_base_info(files, working_copy);
  } catch (const core::Error& error) {
    throw core::Error(
        fmt::format("CS-{} was made on the server, but not recorded in the working copy: {}\nthe next `quillctl "
                    "changeset submit` records it",
                    working_copy.base.change_set->number, error.chain()));
  }
  // Recorded: a request left behind now is stale, and the next submit
  // drops it unsent.
  try {
    working_copy::drop_kept_request(files, working_copy.root);
  } catch (const core::Error&) {
  }
}

// A create request that an earlier run kept: sent again as it was, and the
// change set the server answers (made then, or made now) recorded. One
// that the record has moved past (a run killed between recording its
// change set and dropping it) is dropped unsent: its change set is known,
// and the server may have forgotten its key.
void finish_kept_request(CommandContext& ctx, WorkingCopy& working_copy, const KeptRequest& kept) {
  platform::FileSystem& files = *ctx.system.files;
  const working_copy::CopyLock changing = change_working_files(ctx, working_copy.root);
  // A `.quillmesh` that cannot take the record (nor let go of the request)
  // is named before either is tried.
  working_copy::prepare_base_save(files, working_copy.root);
  if (kept.recorded_change_set != recorded_id(working_copy)) {
    working_copy::drop_kept_request(files, working_copy.root);
    return;
  }
  record_made_change_set(ctx, working_copy, send_kept_request(ctx, working_copy, kept, false).reference);
}

// The base record written, while the files lock keeps the reading
// commands out.
void save_base(CommandContext& ctx, const WorkingCopy& working_copy) {
  const working_copy::CopyLock changing = change_working_files(ctx, working_copy.root);
  working_copy::save_base_info(*ctx.system.files, working_copy);
}

}  // namespace

int run_changeset_submit(const ChangesetSubmit& args, CommandContext& ctx) {
  platform::FileSystem& files = *ctx.system.files;
  LockedWorkingCopy held = hold_working_copy(ctx);
  WorkingCopy& working_copy = held.copy;
  // Part of the changes would be the server's own text.
  refuse_unfinished_move(ctx, working_copy);
  // The change set is recorded in the base record: a link in its place is
  // refused before anything is created on the server, and a `.quillmesh`
  // that may not take the record before anything is sent that changes
  // the server (prepare_base_save).
  working_copy::check_base_links(files, working_copy.root);
  working_copy::refuse_linked_record(working_copy);
  const std::optional<KeptRequest> kept = working_copy::read_kept_request(files, working_copy.root);
  const SpecTree base = working_copy::read_base_tree(files, working_copy);
  const Overlay overlay = working_copy::diff_trees(base, working_copy::read_working_tree(files, working_copy.root));
  note_linked_deletions(ctx, working_copy, overlay);
  if (kept) finish_kept_request(ctx, working_copy, *kept);

  const std::optional<Json> open = open_change_set(ctx, working_copy);
  if (!open && overlay.empty()) throw core::UsageError("nothing to submit: the working copy has no changes");
  Json current;
  {
    // The change set made or changed on the server is recorded in the base
    // record, or the next submit makes another: what recording it needs
    // (the files lock, a `.quillmesh` that takes the record) is had first,
    // so that a copy where it cannot be recorded fails with nothing sent.
    // A create is kept before it is sent, so that a run that cannot record
    // its change set (or never hears of it) leaves the next one the means
    // to ask for that change set again.
    const working_copy::CopyLock changing = change_working_files(ctx, working_copy.root);
    working_copy::prepare_base_save(files, working_copy.root);
    if (open) {
      current = update_change_set(ctx, *open, working_copy, overlay, base, args.message, args.external_ref);
      working_copy.base.change_set = change_set_reference(current);
      working_copy::save_base_info(files, working_copy);
    } else {
      const KeptRequest create{api::new_uuid_v4(),
                               Json{{"title", args.message},
                                    {"external_ref", args.external_ref ? Json(*args.external_ref) : Json(nullptr)},
                                    {"base_revision", working_copy.base.revision},
                                    {"changes", working_copy::files_to_json(overlay)}},
                               recorded_id(working_copy)};
      working_copy::keep_request(files, working_copy.root, create);
      MadeChangeSet made = send_kept_request(ctx, working_copy, create, true);
      record_made_change_set(ctx, working_copy, made.reference);
      current = std::move(made.reply);
    }
  }
  const std::string id = working_copy.base.change_set->id;
  const std::int64_t number = working_copy.base.change_set->number;

  const Json& files_changed = member_or_null(current, "files_changed");
  eprint_line(ctx, fmt::format("CS-{}: {} file(s)", number, core::to_compact_json(files_changed)));
  if (as_int64(files_changed) == 0) {
    throw core::UsageError(
        fmt::format("nothing to submit: CS-{} has no changes against r{}", number, working_copy.base.revision));
  }

  const std::string path = change_set_path(id);
  const Json operation = api::post_json(ctx.api(), path + "/validate", Json::object());
  if (ctx.no_wait) {
    if (ctx.json) {
      print_json(ctx, Json{{"change_set", current}, {"operation", operation}});
    } else {
      print_line(ctx, fmt::format("CS-{}: validating, operation {}; submit again to submit", number,
                                  string_member(operation, "id")));
      print_line(ctx, change_set_link(ctx, member_or_null(current, "number")));
    }
    return 0;
  }
  const Json finished = follow_operation(ctx, operation);
  if (raw_string_member(finished, "state") == "failed") {
    throw validation_run_error(finished);
  }
  const Json validated = api::get_json(ctx.api(), path);
  if (!change_set_passed_validation(validated)) {
    if (ctx.json) {
      print_json(ctx, validated);
    } else {
      write_stdout(ctx, render_validation_result(validated, false));
    }
    return 3;
  }
  const Json submitted =
      api::post_json(ctx.api(), path + "/submit", Json{{"digest", member_or_null(validated, "digest")}});
  working_copy.base.change_set->state = optional_string(submitted, "state");
  save_base(ctx, working_copy);
  print_submit(ctx, submitted, change_set_link(ctx, member_or_null(submitted, "number")));
  return 0;
}

}  // namespace qm::commands

#include "working_copy/kept_request.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "core/error.h"
#include "core/record_reader.h"
#include "core/strict_json.h"
#include "core/unicode.h"
#include "working_copy/copy_folders.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

namespace fs = std::filesystem;

namespace {

// The form this release writes.
constexpr std::int64_t kKeptVersion = 1;

// The file as written, before it is checked.
struct WrittenRequest {
  std::int64_t version = 0;
  std::string idempotency_key;
  std::optional<std::string> recorded_change_set;
  core::Json body;
};

constexpr std::array kFields{
    core::field<&WrittenRequest::body>("body", core::Presence::Required),
    core::field<&WrittenRequest::idempotency_key>("idempotency_key", core::Presence::Required),
    core::field<&WrittenRequest::recorded_change_set>("recorded_change_set", core::Presence::Required),
    core::field<&WrittenRequest::version>("version", core::Presence::Required),
};

void read_into(core::ValueReader& reader, WrittenRequest& out) {
  core::read_record(reader, "KeptRequest", kFields, out, core::UnknownFields::Refuse);
}

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower-case hex, y one of 8, 9,
// a, b: the only keys the program makes. The key goes into a header as it
// is, so nothing else may pass.
bool is_uuid_v4(std::string_view key) {
  if (key.size() != 36) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return key[14] == '4' && std::string_view("89ab").find(key[19]) != std::string_view::npos;
}

KeptRequest checked_request(WrittenRequest written) {
  if (written.version != kKeptVersion) {
    throw core::Error(fmt::format("version {} is not one that this release reads", written.version));
  }
  if (!is_uuid_v4(written.idempotency_key)) {
    throw core::Error(fmt::format("{} is not an idempotency key", core::quoted_form(written.idempotency_key)));
  }
  if (written.recorded_change_set && written.recorded_change_set->empty()) {
    throw core::Error("the recorded change set has an empty id");
  }
  if (!written.body.is_object()) throw core::Error("the body is not an object");
  return KeptRequest{std::move(written.idempotency_key), std::move(written.body),
                     std::move(written.recorded_change_set)};
}

core::Error broken_request_error(const fs::path& root, std::string_view why) {
  // Without the request its key is lost: sent again with another, it
  // would make a second change set.
  return core::Error(fmt::format(
      "reading {}: {}\nremove it to go on: the next submit then makes a new change set, so close the one this "
      "request may have made (`quillctl changeset list`, `quillctl changeset close`)",
      kept_request_path(root).string(), why));
}

}  // namespace

fs::path kept_request_path(const fs::path& root) { return quillmesh_dir(root) / kKeptRequestName; }

void keep_request(platform::FileSystem& files, const fs::path& root, const KeptRequest& request) {
  const fs::path path = kept_request_path(root);
  platform::check_no_symlinks(files, root, path);
  const DirectoryHandle top = open_root(files, root);
  const DirectoryHandle quillmesh = make_quillmesh(*top);
  const core::Json json{{"body", request.body},
                        {"idempotency_key", request.idempotency_key},
                        {"recorded_change_set",
                         request.recorded_change_set ? core::Json(*request.recorded_change_set) : core::Json(nullptr)},
                        {"version", kKeptVersion}};
  std::string text = core::to_pretty_json(json);
  text += '\n';
  core::with_context(fmt::format("writing {}", path.string()), [&] {
    // What could not be read back is never written, nor sent.
    if (text.size() > kMaxKeptRequestBytes) throw platform::FileTooLarge(kMaxKeptRequestBytes);
    quillmesh->write_file(kKeptRequestName, text, platform::Access::Shared);
  });
}

std::optional<KeptRequest> read_kept_request(platform::FileSystem& files, const fs::path& root) {
  const fs::path path = kept_request_path(root);
  try {
    // Never read through a link: the request is the working copy's own,
    // read from its `.quillmesh` held open.
    const DirectoryHandle quillmesh = open_quillmesh(files, root);
    if (!quillmesh) return std::nullopt;
    std::optional<std::string> text = read_own_file(*quillmesh, kKeptRequestName, kMaxKeptRequestBytes);
    if (!text) return std::nullopt;
    return checked_request(core::read_json_text<WrittenRequest>(*text));
  } catch (const LinkSwappedIn&) {
    // The file is whole again: nothing to remove, only to run again.
    throw;
  } catch (const platform::LinkInTheWay&) {
    // Never the advice to remove it: another process may be swapping a
    // link in and out, and what the user finds there may be the request.
    throw;
  } catch (const core::Error& error) {
    // Another user's request (a run of root's kept it) is sent again once
    // it is this user's: never removed, which would lose its key.
    refuse_others_file(files, path, error, fmt::format("reading {}", path.string()));
    throw broken_request_error(root, error.chain());
  }
}

void drop_kept_request(platform::FileSystem& files, const fs::path& root) {
  const fs::path path = kept_request_path(root);
  platform::check_no_symlinks(files, root, path);
  const DirectoryHandle quillmesh = open_quillmesh(files, root);
  if (!quillmesh) return;
  core::with_context(fmt::format("removing {}", path.string()), [&] { quillmesh->remove_file(kKeptRequestName); });
}

}  // namespace qm::working_copy

#include "working_copy/move_record.h"

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/error.h"
#include "core/json.h"
#include "core/record_reader.h"
#include "core/strict_json.h"

namespace qm::working_copy {

namespace fs = std::filesystem;

namespace {

// The record holds the texts the move writes: as large as the trees that
// the run holds in memory anyway.
constexpr std::size_t kMaxRecordBytes = std::size_t{4} * 1024 * 1024 * 1024;

constexpr std::array kMoveChangeFields{
    core::field<&MoveChange::path>("path", core::Presence::Required),
    core::field<&MoveChange::before>("before", core::Presence::Required),
    core::field<&MoveChange::after>("after", core::Presence::Required),
};

constexpr std::array kMoveRecordFields{
    core::field<&MoveRecord::from>("from", core::Presence::Required),
    core::field<&MoveRecord::to>("to", core::Presence::Required),
    core::field<&MoveRecord::changes>("changes", core::Presence::Defaulted),
    core::field<&MoveRecord::conflicts>("conflicts", core::Presence::Defaulted),
};

std::string_view record_name(MoveKind kind) { return kind == MoveKind::Rebase ? kRebaseRecordName : kPullRecordName; }

core::Json text_or_null(const std::optional<std::string>& text) {
  return text ? core::Json(*text) : core::Json(nullptr);
}

// What the user can do about a record that does not read: without it the
// files the move wrote cannot be told from the user's own edits.
std::string broken_record_advice(MoveKind kind) {
  return fmt::format(
      "remove it to go on, then look over the local changes (`quillctl diff`) before you send them: a {} that stopped "
      "half-way may have left the server's text in working files",
      move_name(kind));
}

}  // namespace

void read_into(core::ValueReader& reader, MoveChange& out) {
  core::read_record(reader, "MoveChange", kMoveChangeFields, out);
}

void read_into(core::ValueReader& reader, MoveRecord& out) {
  core::read_record(reader, "MoveRecord", kMoveRecordFields, out);
}

std::string_view move_name(MoveKind kind) { return kind == MoveKind::Rebase ? "rebase" : "pull"; }

fs::path move_record_path(const fs::path& root, MoveKind kind) { return quillmesh_dir(root) / record_name(kind); }

std::string text_digest(std::string_view text) {
  const XXH128_hash_t hash = XXH3_128bits(text.data(), text.size());
  return fmt::format("{:016x}{:016x}", hash.high64, hash.low64);
}

void record_move(platform::FileSystem& files, const WorkingCopy& working_copy, MoveKind kind,
                 const MoveRecord& record) {
  const fs::path path = move_record_path(working_copy.root, kind);
  platform::check_no_symlinks(files, working_copy.root, path);
  files.create_directories(path.parent_path(), platform::Access::Shared);
  core::Json json{{"from", record.from}, {"to", record.to}, {"conflicts", core::Json::array()}};
  for (const std::string& conflict : record.conflicts) json["conflicts"].push_back(conflict);
  if (record.changes) {
    json["changes"] = core::Json::array();
    for (const MoveChange& change : *record.changes) {
      json["changes"].push_back(core::Json{
          {"path", change.path}, {"before", text_or_null(change.before)}, {"after", text_or_null(change.after)}});
    }
  }
  std::string text = core::to_pretty_json(json);
  text += '\n';
  core::with_context(fmt::format("writing {}", path.string()),
                     [&] { files.write_file(path, text, platform::Access::Shared); });
}

std::optional<MoveRecord> read_move_record(platform::FileSystem& files, const fs::path& root, MoveKind kind) {
  const fs::path path = move_record_path(root, kind);
  const std::string context = fmt::format("reading {}", path.string());
  // Never read through a link: the trace is the working copy's own.
  core::with_context(context, [&] { platform::check_no_symlinks(files, root, path); });
  try {
    return core::with_context(context, [&]() -> std::optional<MoveRecord> {
      std::optional<std::string> text = files.read_file_if_exists(path, kMaxRecordBytes);
      if (!text) return std::nullopt;
      MoveRecord record = core::read_json_text<MoveRecord>(*text);
      if (record.from < 0 || record.to < 0 || record.from == record.to) {
        throw core::Error(
            fmt::format("a {} from r{} to r{} is not one that a run makes", move_name(kind), record.from, record.to));
      }
      return record;
    });
  } catch (const core::Error& error) {
    throw core::Error(fmt::format("{}\n{}", error.chain(), broken_record_advice(kind)));
  }
}

std::optional<UnfinishedMove> unfinished_move(platform::FileSystem& files, const WorkingCopy& working_copy) {
  for (MoveKind kind : {MoveKind::Rebase, MoveKind::Pull}) {
    std::optional<MoveRecord> record = read_move_record(files, working_copy.root, kind);
    if (record && record->from == working_copy.base.revision) return UnfinishedMove{kind, std::move(*record)};
  }
  return std::nullopt;
}

void remove_move_records(platform::FileSystem& files, const fs::path& root) {
  for (MoveKind kind : {MoveKind::Rebase, MoveKind::Pull}) {
    const fs::path path = move_record_path(root, kind);
    platform::check_no_symlinks(files, root, path);
    files.remove_file(path);
  }
}

}  // namespace qm::working_copy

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
#include "core/unicode.h"
#include "spec/spec_text.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_folders.h"

namespace qm::working_copy {

namespace fs = std::filesystem;

namespace {

// The version of the records this release writes: texts staged beside
// the record, digests in it, the snapshot changed file by file; and that
// of the release before, which replaced the snapshot whole.
constexpr std::int64_t kRecordVersion = 3;
constexpr std::int64_t kWholeSnapshotVersion = 2;

// A record as written, before it is checked. Its changes are read by the
// form of their release: this one's hold digests, under names that an
// earlier release refuses rather than take a digest for a text.
struct WrittenRecord {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::optional<std::int64_t> version;
  std::optional<std::vector<core::Json>> changes;
  std::vector<std::string> conflicts;
  std::optional<std::vector<BaseChange>> base_changes;
};

struct WrittenChange {
  std::string path;
  std::optional<std::string> before;
  std::optional<std::string> after;  // a digest, or an earlier release's text
};

constexpr std::array kRecordFields{
    core::field<&WrittenRecord::from>("from", core::Presence::Required),
    core::field<&WrittenRecord::to>("to", core::Presence::Required),
    core::field<&WrittenRecord::version>("version", core::Presence::Defaulted),
    core::field<&WrittenRecord::changes>("changes", core::Presence::Defaulted),
    core::field<&WrittenRecord::conflicts>("conflicts", core::Presence::Defaulted),
    core::field<&WrittenRecord::base_changes>("base_changes", core::Presence::Defaulted),
};

constexpr std::array kBaseChangeFields{
    core::field<&BaseChange::path>("path", core::Presence::Required),
    core::field<&BaseChange::after>("after_digest", core::Presence::Required),
};

constexpr std::array kChangeFields{
    core::field<&WrittenChange::path>("path", core::Presence::Required),
    core::field<&WrittenChange::before>("before_digest", core::Presence::Required),
    core::field<&WrittenChange::after>("after_digest", core::Presence::Required),
};

constexpr std::array kEarlierChangeFields{
    core::field<&WrittenChange::path>("path", core::Presence::Required),
    core::field<&WrittenChange::before>("before", core::Presence::Required),
    core::field<&WrittenChange::after>("after", core::Presence::Required),
};

struct EarlierChange : WrittenChange {};

void read_into(core::ValueReader& reader, WrittenChange& out) {
  core::read_record(reader, "MoveChange", kChangeFields, out);
}

void read_into(core::ValueReader& reader, EarlierChange& out) {
  core::read_record(reader, "MoveChange", kEarlierChangeFields, static_cast<WrittenChange&>(out));
}

void read_into(core::ValueReader& reader, WrittenRecord& out) {
  core::read_record(reader, "MoveRecord", kRecordFields, out);
}

}  // namespace

void read_into(core::ValueReader& reader, BaseChange& out) {
  core::read_record(reader, "BaseChange", kBaseChangeFields, out);
}

namespace {

std::string_view record_name(MoveKind kind) { return kind == MoveKind::Rebase ? kRebaseRecordName : kPullRecordName; }

core::Json text_or_null(const std::optional<std::string>& text) {
  return text ? core::Json(*text) : core::Json(nullptr);
}

bool is_digest(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Tree paths as a record lists them: each one a spec path, once, in order.
void check_paths(const std::vector<std::string>& paths) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (!spec::is_valid_spec_path(path)) {
      throw core::Error(fmt::format("{} is not a spec file path", core::quoted_form(path)));
    }
    if (i > 0 && paths[i - 1] >= path) {
      throw core::Error(fmt::format("{} is {}", core::quoted_form(path),
                                    paths[i - 1] == path ? "listed twice" : "out of path order"));
    }
  }
}

void check_digest(const std::string& path, const std::optional<std::string>& digest) {
  if (digest && !is_digest(*digest)) {
    throw core::Error(fmt::format("{} of {} is no digest", core::quoted_form(*digest), core::quoted_form(path)));
  }
}

// The record as it reads, checked against everything a run writes.
MoveRecord checked_record(MoveKind kind, WrittenRecord written) {
  // A rebase goes to the latest revision, which may be lower than the base
  // (a server set back): down as well as up.
  if (written.from < 0 || written.to < 0 || written.from == written.to) {
    throw core::Error(
        fmt::format("a {} from r{} to r{} is not one that a run makes", move_name(kind), written.from, written.to));
  }
  if (written.version && *written.version != kRecordVersion && *written.version != kWholeSnapshotVersion) {
    throw core::Error(fmt::format("version {} is not one that this release reads", *written.version));
  }
  const bool by_file = written.version == kRecordVersion;
  if (by_file != written.base_changes.has_value()) {
    throw core::Error(by_file ? "missing field `base_changes`" : "unknown field `base_changes`");
  }
  MoveRecord record{written.from, written.to, std::nullopt, std::move(written.conflicts), std::nullopt, std::nullopt};
  check_paths(record.conflicts);
  if (kind == MoveKind::Pull && !record.conflicts.empty()) throw core::Error("a pull leaves no conflicts");
  if (written.base_changes) {
    std::vector<std::string> paths;
    paths.reserve(written.base_changes->size());
    for (const BaseChange& change : *written.base_changes) {
      paths.push_back(change.path);
      check_digest(change.path, change.after);
    }
    check_paths(paths);
    record.base_changes = std::move(written.base_changes);
  }
  if (!written.changes) {
    if (written.version) throw core::Error("missing field `changes`");
    return record;
  }
  // An earlier release held the texts in the record.
  const bool earlier = !written.version;
  std::vector<WrittenChange> listed;
  listed.reserve(written.changes->size());
  for (core::Json& json : *written.changes) {
    listed.push_back(earlier ? core::read_json_value<EarlierChange>(json) : core::read_json_value<WrittenChange>(json));
    json = nullptr;
  }
  written.changes.reset();
  std::vector<std::string> paths;
  paths.reserve(listed.size());
  for (const WrittenChange& change : listed) paths.push_back(change.path);
  check_paths(paths);
  if (earlier) record.texts.emplace();
  std::vector<MoveChange>& changes = record.changes.emplace();
  changes.reserve(listed.size());
  for (WrittenChange& change : listed) {
    check_digest(change.path, change.before);
    if (!earlier) {
      check_digest(change.path, change.after);
    } else if (change.after) {
      if (change.after->size() > kMaxTreeFileBytes) {
        throw core::Error(
            fmt::format("the text of {} is larger than {} bytes", core::quoted_form(change.path), kMaxTreeFileBytes));
      }
      std::string digest = text_digest(*change.after);
      record.texts->emplace(change.path, std::move(*change.after));
      change.after = std::move(digest);
    }
    changes.push_back(MoveChange{std::move(change.path), std::move(change.before), std::move(change.after)});
  }
  return record;
}

}  // namespace

std::string_view move_name(MoveKind kind) { return kind == MoveKind::Rebase ? "rebase" : "pull"; }

fs::path move_record_path(const fs::path& root, MoveKind kind) { return quillmesh_dir(root) / record_name(kind); }

fs::path move_writes_dir(const fs::path& root) { return quillmesh_dir(root) / kMoveWritesName; }
fs::path base_writes_dir(const fs::path& root) { return quillmesh_dir(root) / kBaseWritesName; }

std::string text_digest(std::string_view text) {
  const XXH128_hash_t hash = XXH3_128bits(text.data(), text.size());
  return fmt::format("{:016x}{:016x}", hash.high64, hash.low64);
}

void record_move(platform::Directory& quillmesh, MoveKind kind, const MoveRecord& record) {
  const std::string_view name = record_name(kind);
  const fs::path path = quillmesh.path_of(name);
  if (quillmesh.stat(name).type == platform::FileType::Symlink) {
    throw core::Error(fmt::format("{} is a symbolic link", path.string()));
  }
  core::Json json{{"from", record.from},
                  {"to", record.to},
                  {"version", kRecordVersion},
                  {"conflicts", core::Json::array()},
                  {"changes", core::Json::array()},
                  {"base_changes", core::Json::array()}};
  for (const std::string& conflict : record.conflicts) json["conflicts"].push_back(conflict);
  if (record.changes) {
    for (const MoveChange& change : *record.changes) {
      json["changes"].push_back(core::Json{{"path", change.path},
                                           {"before_digest", text_or_null(change.before)},
                                           {"after_digest", text_or_null(change.after)}});
    }
  }
  if (record.base_changes) {
    for (const BaseChange& change : *record.base_changes) {
      json["base_changes"].push_back(core::Json{{"path", change.path}, {"after_digest", text_or_null(change.after)}});
    }
  }
  std::string text = core::to_pretty_json(json);
  text += '\n';
  core::with_context(fmt::format("writing {}", path.string()), [&] {
    // What could not be read back is never written.
    if (text.size() > kMaxRecordBytes) throw platform::FileTooLarge(kMaxRecordBytes);
    quillmesh.write_file(name, text, platform::Access::Shared);
  });
}

core::Error broken_record_error(const fs::path& root, MoveKind kind, std::string_view why) {
  // Without the record the files the move wrote cannot be told from the
  // user's own edits.
  return core::Error(fmt::format(
      "reading {}: {}\nremove it to go on, then look over the local changes (`quillctl diff`) before you send them: "
      "a {} that stopped half-way may have left the server's text in working files",
      move_record_path(root, kind).string(), why, move_name(kind)));
}

std::optional<MoveRecord> read_move_record(platform::FileSystem& files, const fs::path& root, MoveKind kind) {
  const fs::path path = move_record_path(root, kind);
  try {
    const DirectoryHandle quillmesh = open_quillmesh(files, root);
    if (!quillmesh) return std::nullopt;
    // Never read through a link: the trace is the working copy's own.
    std::optional<std::string> text = read_own_file(*quillmesh, record_name(kind), kMaxRecordBytes);
    if (!text) return std::nullopt;
    return checked_record(kind, core::read_json_text<WrittenRecord>(*text));
  } catch (const LinkSwappedIn&) {
    // The record is whole again: nothing to remove, only to run again.
    throw;
  } catch (const platform::LinkInTheWay&) {
    // Never the advice to remove it: another process may be swapping a
    // link in and out, and what the user finds there may be the record.
    throw;
  } catch (const core::Error& error) {
    // One that another user's run left, and that this user may not read,
    // is named with its owner and the fix.
    refuse_others_file(files, path, error, fmt::format("reading {}", path.string()));
    throw broken_record_error(root, kind, error.chain());
  }
}

std::optional<MoveRecord> read_move_record(platform::Directory& quillmesh, const fs::path& root, MoveKind kind) {
  try {
    std::optional<std::string> text = read_own_file(quillmesh, record_name(kind), kMaxRecordBytes);
    if (!text) return std::nullopt;
    return checked_record(kind, core::read_json_text<WrittenRecord>(*text));
  } catch (const LinkSwappedIn&) {
    // The record is whole again: nothing to remove, only to run again.
    throw;
  } catch (const platform::LinkInTheWay&) {
    // Never the advice to remove it: another process may be swapping a
    // link in and out, and what the user finds there may be the record.
    throw;
  } catch (const core::Error& error) {
    throw broken_record_error(root, kind, error.chain());
  }
}

std::optional<UnfinishedMove> unfinished_move(platform::FileSystem& files, const WorkingCopy& working_copy) {
  for (MoveKind kind : {MoveKind::Rebase, MoveKind::Pull}) {
    std::optional<MoveRecord> record = read_move_record(files, working_copy.root, kind);
    if (record && record->from == working_copy.base.revision) return UnfinishedMove{kind, std::move(*record)};
  }
  return std::nullopt;
}

void remove_move_records(platform::Directory& quillmesh) {
  for (MoveKind kind : {MoveKind::Rebase, MoveKind::Pull}) {
    const std::string_view name = record_name(kind);
    core::with_context(fmt::format("removing {}", quillmesh.path_of(name).string()),
                       [&] { quillmesh.remove_file(name); });
  }
  for (std::string_view dir : {kMoveWritesName, kBaseWritesName}) remove_entry(quillmesh, dir);
}

}  // namespace qm::working_copy

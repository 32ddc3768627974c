#include "commands/tools/mib_command.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/output/streams.h"
#include "commands/output/terminal_text.h"
#include "commands/tools/mib_views.h"
#include "core/error.h"
#include "core/unicode.h"
#include "mib/mib.h"
#include "platform/files.h"

namespace qm::commands {

namespace {

namespace fs = std::filesystem;

// The file's bytes, at most kMaxMibSourceBytes of them: a module is a few
// hundred kilobytes at most, and a file past the limit is refused without
// being read whole; anything but a regular file (a FIFO, a device such as
// /dev/zero) is refused before any read. `budget` is what is left of the
// run's total: a file that would bring the run past it is refused at the
// first byte beyond, naming the total.
std::string read_bounded(platform::FileSystem& files, const fs::path& path, std::size_t budget) {
  const std::size_t limit = std::min(mib::kMaxMibSourceBytes, budget);
  try {
    return files.read_file(path, limit);
  } catch (const platform::FileTooLarge& error) {
    if (limit < mib::kMaxMibSourceBytes) {
      throw mib_file_error(
          path, fmt::format("brings the files past {} bytes together, the most one run reads", kMaxMibTotalBytes));
    }
    throw mib_file_error(path, fmt::format("larger than {} bytes, the most a MIB file may hold", error.limit()));
  } catch (const core::Error& error) {
    throw mib_file_error(path, error.message());
  }
}

// What the files hold together as far as their sizes tell, so that the
// translator can allocate its lists once. Only a hint: a file that cannot be
// looked at counts nothing here and fails when it is read.
std::size_t expected_bytes(platform::FileSystem& files, const fs::path& working_dir,
                           const std::vector<std::string>& names) {
  std::size_t sum = 0;
  for (const std::string& name : names) {
    try {
      const platform::FileInfo info = files.stat(working_dir / fs::path(name), true);
      if (info.type == platform::FileType::Regular) sum += std::min<std::uint64_t>(info.size, mib::kMaxMibSourceBytes);
    } catch (const core::Error&) {
    }
  }
  return std::min(sum, kMaxMibTotalBytes);
}

// The selection, with the translator's unknown-objects error turned into the
// command's usage error.
template <typename Fn>
auto with_unknown_objects_as_usage(Fn&& fn) {
  try {
    return fn();
  } catch (const mib::UnknownObjects& unknown) {
    throw mib_usage_error(mib::format_unknown_objects(unknown.names()));
  }
}

}  // namespace

mib::MibSource read_mib_source(platform::FileSystem& files, const fs::path& path, std::string name,
                               std::size_t budget) {
  return mib::MibSource{std::move(name), core::utf8_lossy(read_bounded(files, path, budget))};
}

int run_mib_command(MibArgs args, CommandContext& ctx) {
  // Each file is read whole and handed to the translator before the next is
  // read, so that only one text is held at a time; a file that cannot be
  // read still fails the run before any output. Only the JSON form shows
  // descriptions.
  mib::MibSetBuilder builder(ctx.json ? mib::MibDescriptions::Kept : mib::MibDescriptions::Dropped,
                             expected_bytes(*ctx.system.files, ctx.working_dir, args.files));
  std::size_t total = 0;
  for (const std::string& file : args.files) {
    // The name is shown as text (module of a file without a header, lines
    // on standard error, JSON), so bytes of the argument that are not UTF-8
    // are replaced there as in the file's contents.
    const mib::MibSource source =
        read_mib_source(*ctx.system.files, ctx.working_dir / fs::path(file), core::utf8_lossy(file),
                        total < kMaxMibTotalBytes ? kMaxMibTotalBytes - total : 0);
    // Replaced bytes make the text longer than the file, never shorter: the
    // sum overstates what was read, which only errs on the safe side.
    total += source.text.size();
    builder.add(source);
  }
  const mib::MibSet set = std::move(builder).finish();

  const std::vector<const mib::MibObject*> selected =
      with_unknown_objects_as_usage([&] { return mib::select_mib_objects(set, args.objects); });
  std::optional<std::string> telegraf;
  if (args.telegraf) {
    if (args.objects.empty()) throw core::UsageError("--telegraf needs --object NAME");
    telegraf =
        with_unknown_objects_as_usage([&] { return mib::render_telegraf_snmp_toml(set, args.objects, args.instance); });
  }

  for (const mib::UnresolvedObject& entry : set.unresolved) eprint_line(ctx, mib::format_unresolved(entry));

  if (ctx.json) {
    print_json(ctx, mib_document_json(set, selected, telegraf));
  } else if (telegraf) {
    write_stdout(ctx, file_text(*telegraf));
  } else {
    write_table(mib_object_headers(), build_mib_objects(selected),
                [&](std::string_view piece) { write_stdout(ctx, piece); });
  }
  return 0;
}

namespace {

ArgList<MibArgs> mib_args() {
  return {
      arg<&MibArgs::objects>(
          ArgSpec::option("objects", "object", "NAME",
                          "Only these objects and those below them; with --telegraf, the objects to poll")
              .append()),
      arg<&MibArgs::telegraf>(
          ArgSpec::flag("telegraf", "telegraf", "Print inputs.snmp options with numeric OIDs for the objects")),
      arg<&MibArgs::instance>(ArgSpec::option("instance", "instance", "KEY", "Instance key of the printed options")
                                  .default_to("inputs.snmp")),
      arg<&MibArgs::files>(
          ArgSpec::positional_arg("files", "FILE", "MIB files; names resolve across them and the SNMPv2-SMI roots")
              .path_value()
              .take_all()
              .require()),
  };
}

}  // namespace

constinit const CommandRecord kMibCommand{
    "mib", "Numeric OIDs of SNMP MIB files; inputs.snmp options for chosen objects", Server::NotCalled, Shape::Leaf,
    leaf<run_mib_command, Effect::LocalRead, mib_args>};

}  // namespace qm::commands

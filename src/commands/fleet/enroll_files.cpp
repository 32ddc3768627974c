/*
 * Turns an enrollment reply into what this machine keeps and what the command prints. The env text
 * comes either from the reply's own "env" string or from its "token" and "instance_id"; a Vector
 * enrollment uses the reply's "bootstrap" text instead. Both writers go through
 * write_credential_file and then report. report prints either the redacted reply in JSON mode or
 * one summary line, so once the credential is in the file it does not also appear on standard
 * output.
 */
#include "commands/fleet/enroll_files.h"

#include <fmt/format.h>

#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"
#include "core/error.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kRedacted = "<redacted>";

std::string summary_line(const Json& reply, std::string_view host_name, const std::filesystem::path& path) {
  std::string_view instance_id = raw_string_member(reply, "instance_id");
  return fmt::format(
      "enrolled {} as {}{}; wrote {}", host_name, instance_id.empty() ? std::string() : cell_text(Json(instance_id)),
      is_true_member(reply, "pending_approval") ? " (pending approval)" : "", core::utf8_lossy(path.string()));
}

void report(CommandContext& ctx, const Json& reply, std::string_view host_name, const std::filesystem::path& path) {
  if (ctx.json) {
    print_json(ctx, redacted_enrollment_reply(reply));
  } else {
    print_line(ctx, summary_line(reply, host_name, path));
  }
}

}  // namespace

void write_credential_file(platform::FileSystem& files, const std::filesystem::path& path, std::string_view text) {
  // A bare file name has no parent path, so no directory is created. Parent directories get Shared
  // access while the file itself gets Private access.
  if (path.has_parent_path()) files.create_directories(path.parent_path(), platform::Access::Shared);
  files.write_file(path, text, platform::Access::Private);
}

std::string telegraf_env_text(const Json& reply) {
  // "env" wins only when it is a string. A null, numeric or object "env" falls back to the two
  // lines built from "token" and "instance_id".
  if (const Json* env = find_member(reply, "env"); env && env->is_string()) return env->get<std::string>();
  return fmt::format("TELEGRAF_CONTROLLER_TOKEN={}\nQUILLMESH_INSTANCE_ID={}\n", raw_string_member(reply, "token"),
                     raw_string_member(reply, "instance_id"));
}

std::string helper_env_text(const Json& reply, std::string_view agent_url) {
  return fmt::format("QUILLMESH_SERVER_URL={}\nQUILLMESH_HELPER_TOKEN={}\nQUILLMESH_INSTANCE_ID={}\n", agent_url,
                     raw_string_member(reply, "token"), raw_string_member(reply, "instance_id"));
}

Json redacted_enrollment_reply(const Json& reply) {
  Json copy = reply;
  if (copy.is_object()) {
    // Only keys that are present and not null are replaced, so a null credential stays null and a
    // missing one is not added. A reply that is not an object comes back unchanged.
    for (const char* key : {"token", "env", "bootstrap"}) {
      if (auto it = copy.find(key); it != copy.end() && !it->is_null()) *it = kRedacted;
    }
  }
  return copy;
}

int write_env_enrollment(CommandContext& ctx, const std::optional<std::string>& out, std::string_view host_name,
                         std::string_view env_text, const Json& reply) {
  // Without --out nothing is written and report is not called: the text itself is the whole
  // output.
  if (!out) {
    // The file's text, for a terminal or a redirect: in text mode a control
    // character from the server shows escaped, as in any file shown whole.
    write_stdout(ctx, ctx.json ? std::string(env_text) : file_text(env_text));
    return 0;
  }
  // A relative --out is resolved against the working directory. An absolute one replaces it, by
  // the rule of std::filesystem::path's operator/.
  const std::filesystem::path path = ctx.working_dir / std::filesystem::path(*out);
  write_credential_file(*ctx.system.files, path, env_text);
  report(ctx, reply, host_name, path);
  return 0;
}

int write_vector_enrollment(CommandContext& ctx, const std::string& out, const Json& reply,
                            std::string_view host_name) {
  const Json* bootstrap = find_member(reply, "bootstrap");
  // The check comes before any write, so a reply without a string "bootstrap" throws and leaves
  // the target untouched.
  if (!bootstrap || !bootstrap->is_string()) throw core::Error("the enrollment response has no bootstrap");
  const std::filesystem::path path = ctx.working_dir / std::filesystem::path(out);
  write_credential_file(*ctx.system.files, path, bootstrap->get_ref<const std::string&>());
  report(ctx, reply, host_name, path);
  return 0;
}

}  // namespace qm::commands

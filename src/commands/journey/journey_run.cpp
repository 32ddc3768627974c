/*
 * Turns the server's journey run and try replies into terminal text, picks the exit status of a
 * run, and builds the file names that evidence parts are saved under. Members are read through
 * lookups that return nothing for a missing or wrongly typed member, which then prints as "-" or
 * is left out. Server text passes through one_line_text or block_text before printing, and kinds
 * used in file names pass through file_name_text.
 */
#include "commands/journey/journey_run.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

// The run-show evidence table: each column's heading and the member it shows.
const std::vector<Column> kEvidenceColumns = {
    {"IDX", "idx"}, {"STEP", "step"}, {"KIND", "kind"}, {"TYPE", "media_type"}, {"SIZE", "size"}};

// The member's integer as decimal text, when it is an integer.
std::optional<std::string> integer_text(const Json& value, std::string_view key) {
  // A duration given as a float or as text yields nothing, so the ms part is left out.
  const Json* found = find_member(value, key);
  if (!found || !found->is_number_integer()) return std::nullopt;
  return cell_text(*found);
}

std::string run_step_line(const Json& step) {
  std::string line = "  ";
  // The step's state comes from result, else outcome, else "-"; its detail comes from error, else
  // message.
  if (const std::string* result = find_string(step, "result")) {
    line += *result;
  } else if (const std::string* outcome = find_string(step, "outcome")) {
    line += *outcome;
  } else {
    line += '-';
  }
  line += ' ';
  if (const std::string* name = find_string(step, "name")) line += *name;
  if (std::optional<std::string> ms = integer_text(step, "duration_ms")) line += fmt::format(" ({} ms)", *ms);
  if (const std::string* error = find_string(step, "error")) {
    line += ": " + *error;
  } else if (const std::string* message = find_string(step, "message")) {
    line += ": " + *message;
  }
  // The whole assembled line, server text included, passes through one_line_text before the
  // newline is added.
  return one_line_text(line) + '\n';
}

std::string try_step_line(std::size_t number, const Json& step) {
  // The caller numbers steps from 1, and each number is padded to two digits, so step 3 prints as
  // "  03 ".
  std::string line = fmt::format("  {:02} ", number);
  const std::string* result = find_string(step, "result");
  line += result ? *result : "-";
  line += ' ';
  if (const std::string* name = find_string(step, "name")) line += *name;
  if (std::optional<std::string> at = integer_text(step, "line")) line += fmt::format(" (line {})", *at);
  if (const std::string* error = find_string(step, "error")) line += ": " + *error;
  return one_line_text(line) + '\n';
}

// "_" for what may not stand in a file name made from server data: path
// separators and every control character, C1 ones included.
std::string file_name_text(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    std::optional<char32_t> ch = core::decode_utf8(text, pos);
    // Bytes that fail to decode as UTF-8 count as control and also become "_"; a multi-byte
    // character is copied with all its bytes.
    const bool control = !ch || *ch < 0x20 || (*ch >= 0x7f && *ch <= 0x9f);
    // Only separators and control characters are replaced, so "../shot" becomes ".._shot", a
    // single name component that keeps its dots.
    if (control || *ch == '/' || *ch == '\\') {
      out += '_';
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::string_view evidence_extension(const Json& entry) {
  const std::string* media_type = find_string(entry, "media_type");
  // Any media type not listed here, or none at all, gives bin, so image/gif is saved with .bin.
  if (!media_type) return "bin";
  if (*media_type == "image/png") return "png";
  if (*media_type == "image/jpeg") return "jpg";
  if (*media_type == "text/html") return "html";
  if (*media_type == "text/plain") return "txt";
  if (*media_type == "application/json") return "json";
  return "bin";
}

}  // namespace

const std::string* find_string(const Json& value, std::string_view key) {
  // Returns nullptr for a missing member or one that is not a string; the pointer refers into
  // value.
  const Json* found = find_member(value, key);
  return found && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// Only a result equal to "passed" gives 0; anything else gives 3.
int run_result_exit_code(const Json& reply) { return raw_string_member(reply, "result") == "passed" ? 0 : 3; }

std::string render_journey_run(const Json& reply) {
  std::string result = cell(reply, "result");
  if (const std::string* message = find_string(reply, "message")) result += ": " + *message;
  std::optional<std::string> duration = integer_text(reply, "duration_ms");
  std::string text = render_fields({
      {"run", cell(reply, "id")},
      {"journey", cell(reply, "journey")},
      {"runner", cell(reply, "runner")},
      {"result", result},
      {"revision", cell(reply, "revision")},
      {"started", cell_time(reply, "started_at")},
      {"duration", duration ? *duration + " ms" : "-"},
  });
  // The steps and evidence sections appear only when the member has elements, each after a blank
  // line.
  if (has_elements(reply, "steps")) {
    text += "\nsteps:\n";
    for (const Json& step : member_or_null(reply, "steps")) text += run_step_line(step);
  }
  if (has_elements(reply, "evidence")) {
    text += "\nevidence:\n";
    text += indent_lines(render_list(member_or_null(reply, "evidence"), kEvidenceColumns));
  }
  return text;
}

std::string render_try_reply(const Json& reply) {
  std::string text = one_line_text(fmt::format("{}: {} in {} ms on {}", cell(reply, "journey"), cell(reply, "result"),
                                               int64_member_or_zero(reply, "duration_ms"),
                                               cell(member_or_null(reply, "runner"), "name")));
  text += '\n';
  // Steps that are not a list are skipped, and numbering counts every element in list order.
  if (const Json* steps = find_member(reply, "steps"); steps && steps->is_array()) {
    std::size_t number = 0;
    for (const Json& step : *steps) text += try_step_line(++number, step);
  }
  if (const std::string* message = find_string(reply, "message")) text += block_text(*message) + '\n';
  // An empty output prints no section. Trailing white space is trimmed, so the block ends with
  // exactly one newline.
  if (const std::string* output = find_string(reply, "output"); output && !output->empty()) {
    text += "--- output\n";
    text += block_text(core::trim_end_white_space(*output));
    text += '\n';
  }
  return text;
}

std::string run_evidence_file_name(const Json& entry) {
  // A missing idx gives 0. For example, idx 2 with no kind and text/plain gives "2-evidence.txt".
  const std::int64_t idx = int64_member_or_zero(entry, "idx");
  const std::string* kind = find_string(entry, "kind");
  return fmt::format("{}-{}.{}", idx, kind ? file_name_text(*kind) : "evidence", evidence_extension(entry));
}

}  // namespace qm::commands

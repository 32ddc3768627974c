/*
 * Checks, when the grammar is built, that each ArgSpec's declaration fits the way its member is
 * read, and throws std::logic_error naming the argument's id when it does not. It also builds
 * group rows, and at run time walks the matches down to the deepest subcommand reached and binds
 * that subcommand's handler.
 */
#include "commands/framework/command_row.h"

#include <stdexcept>

#include <fmt/format.h>

namespace qm::commands {

namespace row_detail {

namespace {

[[noreturn]] void misfit(const ArgSpec& spec, std::string_view why) {
  throw std::logic_error(fmt::format("argument '{}' {}", spec.id, why));
}

}  // namespace

void check_reading(const ArgSpec& spec, Reading reading) {
  switch (reading) {
    case Reading::Flag:
      if (spec.takes_value()) misfit(spec, "takes a value but fills a bool");
      return;
    case Reading::Optional:
      if (!spec.takes_value()) misfit(spec, "is a flag but fills a value");
      if (spec.multiple()) misfit(spec, "takes many values but fills one");
      return;
    case Reading::All:
      if (!spec.multiple()) misfit(spec, "takes one value but fills a list");
      return;
    // A plain std::string member has no empty state, so its argument must be required or have a
    // default; for example, an optional option bound to a string is refused here.
    case Reading::Required:
      if (!spec.takes_value()) misfit(spec, "is a flag but fills a value");
      if (spec.multiple()) misfit(spec, "takes many values but fills one");
      if (!spec.required && !spec.default_value) misfit(spec, "may be left out but fills a value that must be given");
      return;
  }
}

}  // namespace row_detail

CommandSpec group_row(std::string name, std::string about, std::vector<CommandSpec> rows) {
  CommandSpec group = subcommand_spec(std::move(name), std::move(about));
  group.group();
  for (CommandSpec& row : rows) group.add(std::move(row));
  return group;
}

BoundCommand bind_command(Matches& matches) {
  Matches* reached = &matches;
  while (!reached->subcommand.empty()) reached = &reached->subcommand.front();
  if (reached->spec != nullptr && reached->spec->bind) return reached->spec->bind(*reached);
  // A group reached without a subcommand has no bind; take_subcommand raises the parser's own
  // error, and the throw after it is reached only if that call returns.
  reached->take_subcommand();  // throws the missing-subcommand error
  throw reached->error("a subcommand is required but one was not provided");
}

}  // namespace qm::commands

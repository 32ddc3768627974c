#pragma once
// One definition per command. A row is a command of the grammar with its
// name, about text, effect and arguments, each argument bound to the member
// of the handler's arguments record that it fills, and the handler. The
// parser and the help read the row's grammar; the reader that fills the
// record is derived from the same arguments, so an argument is named once:
// its value is read under the id of the ArgSpec it was declared with, and a
// member that no argument fills stays as the record initialises it.
//
//   namespace team {
//   struct Create {
//     std::string slug;
//     std::optional<std::string> display_name;
//   };
//   }
//   int run_team_create(team::Create args, CommandContext& ctx);
//
//   command.add(command_row<run_team_create>("create", "Create a team", Effect::RemoteWrite, {
//       arg<&team::Create::slug>(ArgSpec::positional_arg("slug", "SLUG", "").require()),
//       arg<&team::Create::display_name>(ArgSpec::option("display_name", "display-name", "DISPLAY_NAME", "")),
//   }));
//
// The member's type says how its argument is read:
//   bool                        a flag: whether it was given
//   std::string                 the value; the argument is required or has a default
//   std::optional<std::string>  the value, or nothing
//   std::vector<std::string>    every value given, in order
// A member of another type T, std::optional<T> or std::vector<T> is read the
// same way through a conversion from each text: `arg<&X::limit>(spec,
// parse_int64_value)`; a conversion that takes the ArgValues as well can
// refuse a value as the parser would (`values.invalid(text, reason)`).
// `arg_read_by` gives a member its own reading, and `part` binds the
// arguments of a record kept inside the handler's (a host and agent kind
// shared by several commands).
//
// An argument whose declaration does not fit its member (a flag read into a
// string, a repeated option into one value, an optional one into a member
// that must have a value) throws std::logic_error when the row is built, so
// the first test that builds the grammar fails.
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
#include "commands/framework/context.h"
#include "commands/framework/effect.h"

namespace qm::commands {

// The values that one argument of a command received. Reading takes them.
class ArgValues {
 public:
  ArgValues(Matches& matches, std::string_view id) : matches_(matches), id_(id) {}
  std::string_view id() const { return id_; }
  bool flag() const { return matches_.flag(id_); }
  std::optional<std::string> one() { return matches_.take_one(id_); }
  std::vector<std::string> all() { return matches_.take_all(id_); }
  // The value, or the parser's missing-argument error.
  std::string required() { return matches_.take_required(id_); }
  // The parser's error for an invalid value of this argument.
  CliParseError invalid(std::string_view value, std::string_view reason) const {
    return matches_.invalid_value(id_, value, reason);
  }
  // A parse error about the command: "error: {message}" with its usage.
  CliParseError error(const std::string& message) const { return matches_.error(message); }

 private:
  Matches& matches_;
  std::string_view id_;
};

// One argument bound to what it fills in `Args`: one ArgSpec, or the
// arguments of a part.
template <typename Args>
struct Arg {
  std::vector<ArgSpec> specs;
  std::function<void(Matches&, Args&)> read;
};

template <typename Args>
using ArgList = std::vector<Arg<Args>>;

namespace row_detail {

template <auto Member>
struct member_of;
template <typename Record, typename Value, Value Record::*Member>
struct member_of<Member> {
  using record = Record;
  using value = Value;
};

template <typename T>
struct optional_of {};
template <typename T>
struct optional_of<std::optional<T>> {
  using type = T;
};
template <typename T>
struct vector_of {};
template <typename T>
struct vector_of<std::vector<T>> {
  using type = T;
};

template <typename T>
concept Optional = requires {
  typename optional_of<T>::type;
};
template <typename T>
concept Vector = requires {
  typename vector_of<T>::type;
};

// How a member's argument is read.
enum class Reading { Flag, Required, Optional, All };

template <typename T>
constexpr Reading reading_of() {
  if constexpr (std::is_same_v<T, bool>)
    return Reading::Flag;
  else if constexpr (Optional<T>)
    return Reading::Optional;
  else if constexpr (Vector<T>)
    return Reading::All;
  else
    return Reading::Required;
}

// The single value type a conversion gives: T of T, std::optional<T> and
// std::vector<T>.
template <typename T>
struct element {
  using type = T;
};
template <Optional T>
struct element<T> {
  using type = typename optional_of<T>::type;
};
template <Vector T>
struct element<T> {
  using type = typename vector_of<T>::type;
};

// Throws std::logic_error when `spec` cannot be read that way.
void check_reading(const ArgSpec& spec, Reading reading);

template <typename Convert>
auto convert_text(const Convert& convert, std::string text, ArgValues& values) {
  if constexpr (std::is_invocable_v<const Convert&, std::string, ArgValues&>) {
    return convert(std::move(text), values);
  } else {
    return convert(std::move(text));
  }
}

template <typename T, typename Convert>
void read_value(ArgValues& values, const Convert& convert, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    out = values.flag();
  } else if constexpr (Optional<T>) {
    if (std::optional<std::string> text = values.one()) out = convert_text(convert, std::move(*text), values);
  } else if constexpr (Vector<T>) {
    out.clear();
    for (std::string& text : values.all()) out.push_back(convert_text(convert, std::move(text), values));
  } else {
    out = convert_text(convert, values.required(), values);
  }
}

inline std::string same_text(std::string text) { return text; }

template <typename F>
struct handler_of;
template <typename Args>
struct handler_of<int (*)(Args, CommandContext&)> {
  using args = std::decay_t<Args>;
};
template <>
struct handler_of<int (*)(CommandContext&)> {
  using args = std::monostate;
};

}  // namespace row_detail

// The record a handler takes: its first parameter, or std::monostate for a
// handler that takes the context alone.
template <auto Run>
using args_of = typename row_detail::handler_of<decltype(Run)>::args;

// An argument read into `Member` by the member's type (bool, std::string,
// std::optional<std::string>, std::vector<std::string>).
template <auto Member>
Arg<typename row_detail::member_of<Member>::record> arg(ArgSpec spec);

// An argument read into `Member` through `convert`, which turns one text
// into the member's value type.
template <auto Member, typename Convert>
Arg<typename row_detail::member_of<Member>::record> arg(ArgSpec spec, Convert convert) {
  using Record = typename row_detail::member_of<Member>::record;
  using Value = typename row_detail::member_of<Member>::value;
  row_detail::check_reading(spec, row_detail::reading_of<Value>());
  Arg<Record> bound;
  bound.read = [id = spec.id, convert = std::move(convert)](Matches& matches, Record& record) {
    ArgValues values(matches, id);
    row_detail::read_value(values, convert, record.*Member);
  };
  bound.specs.push_back(std::move(spec));
  return bound;
}

template <auto Member>
Arg<typename row_detail::member_of<Member>::record> arg(ArgSpec spec) {
  using Value = typename row_detail::member_of<Member>::value;
  static_assert(std::is_same_v<typename row_detail::element<Value>::type, bool> ||
                    std::is_same_v<typename row_detail::element<Value>::type, std::string>,
                "a member of another type needs a conversion: arg<&X::m>(spec, convert)");
  return arg<Member>(std::move(spec), &row_detail::same_text);
}

// An argument with a reading of its own: `read` takes the argument's values
// and gives the member's value.
template <auto Member, typename Read>
Arg<typename row_detail::member_of<Member>::record> arg_read_by(ArgSpec spec, Read read) {
  using Record = typename row_detail::member_of<Member>::record;
  Arg<Record> bound;
  bound.read = [id = spec.id, read = std::move(read)](Matches& matches, Record& record) {
    ArgValues values(matches, id);
    record.*Member = read(values);
  };
  bound.specs.push_back(std::move(spec));
  return bound;
}

// The arguments of the record `Member` holds, read into it.
template <auto Member>
Arg<typename row_detail::member_of<Member>::record> part(ArgList<typename row_detail::member_of<Member>::value> args) {
  using Record = typename row_detail::member_of<Member>::record;
  Arg<Record> bound;
  for (const auto& inner : args) bound.specs.insert(bound.specs.end(), inner.specs.begin(), inner.specs.end());
  bound.read = [args = std::move(args)](Matches& matches, Record& record) {
    for (const auto& inner : args) inner.read(matches, record.*Member);
  };
  return bound;
}

// Adds the arguments to the command, in order.
template <typename Args>
CommandSpec with_args(CommandSpec command, const ArgList<Args>& args) {
  for (const Arg<Args>& bound : args) {
    for (const ArgSpec& spec : bound.specs) command.add(spec);
  }
  return command;
}

// Reads the arguments in the order they were declared, so that the first
// missing one in the grammar is the one reported.
template <typename Args>
Args read_args(const ArgList<Args>& args, Matches& matches) {
  Args record{};
  for (const Arg<Args>& bound : args) bound.read(matches, record);
  return record;
}

// `command` made runnable: its effect, its arguments, and the binding of
// what they receive to `Run`.
template <auto Run>
CommandSpec bind_row(CommandSpec command, Effect effect, ArgList<args_of<Run>> args = {}) {
  using Args = args_of<Run>;
  command = with_args(std::move(command), args);
  command.effect = effect;
  command.bind = [args = std::move(args)](Matches& matches) -> BoundCommand {
    if constexpr (std::is_same_v<Args, std::monostate>) {
      return [](CommandContext& ctx) { return Run(ctx); };
    } else {
      return [values = read_args(args, matches)](CommandContext& ctx) mutable { return Run(std::move(values), ctx); };
    }
  };
  return command;
}

// A runnable subcommand: its row.
template <auto Run>
CommandSpec command_row(std::string name, std::string about, Effect effect, ArgList<args_of<Run>> args = {}) {
  return bind_row<Run>(subcommand_spec(std::move(name), std::move(about)), effect, std::move(args));
}

// A group: it needs one of its subcommands and shows its help when called
// bare.
CommandSpec group_row(std::string name, std::string about, std::vector<CommandSpec> rows);

// The augmenter of a top-level command that runs by itself: `Args` gives
// its arguments (a function returning the ArgList), none when left out.
template <auto Run, Effect E, auto Args = nullptr>
CommandSpec leaf(CommandSpec command) {
  if constexpr (std::is_same_v<decltype(Args), std::nullptr_t>) {
    return bind_row<Run>(std::move(command), E);
  } else {
    return bind_row<Run>(std::move(command), E, Args());
  }
}

// Reads the values of the command the line reached (its deepest
// subcommand) and binds them to its handler. A group reached without a
// subcommand is the parser's missing-subcommand error.
BoundCommand bind_command(Matches& matches);

}  // namespace qm::commands

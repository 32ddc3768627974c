#pragma once
// Error values of the whole program.
//
// Every failure is an exception derived from `Error`: its own message, the
// context messages that callers wrapped around it on the way up (outermost
// first when printed), any cause messages below it, and notes: lines under
// it that a caller adds on the way up to say what the failure left behind
// and what comes next. The program's main prints `error: ` and `chain()`
// (an `ApiError` as its fields, the notes after the server's diagnostics),
// and picks the exit status by the error's kind (`UsageError`, `ApiError`,
// anything else).
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace qm::core {

class Error : public std::exception {
 public:
  explicit Error(std::string message, std::vector<std::string> causes = {});

  // The error's own message, without context or causes.
  const std::string& message() const noexcept { return message_; }
  // Context messages, innermost first (in the order they were added).
  const std::vector<std::string>& context() const noexcept { return context_; }
  // Cause messages below the error's own message, nearest first.
  const std::vector<std::string>& causes() const noexcept { return causes_; }
  // Lines under the error, in the order they were added.
  const std::vector<std::string>& notes() const noexcept { return notes_; }

  // Wraps the error in one more context message (it becomes the outermost).
  void add_context(std::string message);
  // Adds a line under the error (the last one).
  void add_note(std::string line);

  // "outer context: inner context: message: cause", then each note on a
  // line of its own.
  std::string chain() const;

  // The whole chain, as `chain()`.
  const char* what() const noexcept override;

 private:
  void refresh();

  std::string message_;
  std::vector<std::string> context_;
  std::vector<std::string> causes_;
  std::vector<std::string> notes_;
  std::string what_;
};

// Wrong use of the command line; ends the program with status 2. Its message
// is printed exactly as given.
class UsageError : public Error {
 public:
  explicit UsageError(std::string message) : Error(std::move(message)) {}
};

// Runs `fn`; an error that leaves it gets `message` as its outermost context.
// A std::exception that is not an `Error` becomes an `Error` whose cause is
// its what() text.
template <typename Fn>
decltype(auto) with_context(const std::string& message, Fn&& fn) {
  try {
    return std::forward<Fn>(fn)();
  } catch (Error& e) {
    e.add_context(message);
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    Error wrapped(message, {e.what()});
    throw wrapped;
  }
}

// The system's message for an errno value as errors show it:
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace qm::core

/*
 * Error keeps its message, context, causes and notes, and rebuilds the cached what_ text after
 * every change. chain() and what() therefore only read that string. A pointer from what() stays
 * valid until the next add_context or add_note.
 */
#include "core/error.h"

#include <cstring>

#include <fmt/format.h>

namespace qm::core {

Error::Error(std::string message, std::vector<std::string> causes)
    : message_(std::move(message)), causes_(std::move(causes)) {
  refresh();
}

void Error::add_context(std::string message) {
  context_.push_back(std::move(message));
  refresh();
}

void Error::add_note(std::string line) {
  notes_.push_back(std::move(line));
  refresh();
}

std::string Error::chain() const { return what_; }

const char* Error::what() const noexcept { return what_.c_str(); }

// Context is walked in reverse so the last one added prints first. For contexts ["a", "b"],
// message "m", cause "c" and note "n", the text is "b: a: m: c\nn".
void Error::refresh() {
  std::string text;
  for (auto it = context_.rbegin(); it != context_.rend(); ++it) {
    text += *it;
    text += ": ";
  }
  text += message_;
  for (const std::string& cause : causes_) {
    text += ": ";
    text += cause;
  }
  for (const std::string& note : notes_) {
    text += '\n';
    text += note;
  }
  what_ = std::move(text);
}

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

}  // namespace qm::core

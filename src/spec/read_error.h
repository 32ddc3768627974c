#pragma once
// The error of a spec record read, and where in the value it failed.
#include <string>

#include "core/error.h"

namespace qm::spec {

// The first failure of a typed read. message() is the error text of a
// path-tracked read: "{path}: {message}", or the reader's message alone
// when the failure is at the top of the value read.
class ReadError : public core::Error {
 public:
  ReadError(std::string reader_message, std::string path_text);

  // The reader's message without the path ("missing field `grant`").
  const std::string& reader_message() const noexcept { return reader_message_; }
  // The key path of the failing value: "." for the value read itself,
  // else "browser.allowHosts[2]", "stages[0].name", "[0]" (keys unquoted).
  const std::string& path_text() const noexcept { return path_text_; }

 private:
  std::string reader_message_;
  std::string path_text_;
};

}  // namespace qm::spec

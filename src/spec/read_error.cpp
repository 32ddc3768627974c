/*
 * Builds a ReadError whose message is "{path}: {message}", or the message alone when the path is
 * "." for the top value; both parts are also kept apart.
 */
#include "spec/read_error.h"

namespace qm::spec {
namespace {

std::string error_text(const std::string& message, const std::string& path) {
  if (path == ".") return message;
  return path + ": " + message;
}

}  // namespace

ReadError::ReadError(std::string reader_message, std::string path_text)
    : core::Error(error_text(reader_message, path_text)),
      reader_message_(std::move(reader_message)),
      path_text_(std::move(path_text)) {}

}  // namespace qm::spec

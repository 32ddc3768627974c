#pragma once
// Where a typed read failed, and the error it fails with.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace qm::spec {

// The key path of the value being read: named steps (keys, variant names)
// and index steps (array elements). Named steps refer to keys of the JSON
// value being read, which outlives the read.
class ReadPath {
 public:
  void push_key(std::string_view key) { steps_.push_back({key, 0, false}); }
  void push_index(std::size_t index) { steps_.push_back({{}, index, true}); }
  void pop() { steps_.pop_back(); }
  bool empty() const { return steps_.empty(); }

  // "." for the empty path; "browser.allowHosts[2]", "stages[0].name",
  // "[0]" otherwise. Keys are written as they are, without quoting.
  std::string text() const;

 private:
  struct Step {
    std::string_view key;
    std::size_t index;
    bool is_index;
  };
  std::vector<Step> steps_;
};

// Pushes one step for the lifetime of the guard.
class PathStep {
 public:
  PathStep(ReadPath& path, std::string_view key) : path_(path) { path_.push_key(key); }
  PathStep(ReadPath& path, std::size_t index) : path_(path) { path_.push_index(index); }
  ~PathStep() { path_.pop(); }
  PathStep(const PathStep&) = delete;
  PathStep& operator=(const PathStep&) = delete;

 private:
  ReadPath& path_;
};

// The first failure of a typed read. message() is the error text of a
// path-tracked read: "{path}: {message}", or the reader's message alone
// when the failure is at the top of the value read.
class ReadError : public core::Error {
 public:
  ReadError(std::string reader_message, std::string path_text);

  // The reader's message without the path ("missing field `grant`").
  const std::string& reader_message() const noexcept { return reader_message_; }
  // The path text: "." at the top of the value read.
  const std::string& path_text() const noexcept { return path_text_; }

 private:
  std::string reader_message_;
  std::string path_text_;
};

[[noreturn]] void fail_at(const ReadPath& path, std::string message);

// "invalid type: {description}, expected {expected}" at the path.
[[noreturn]] void fail_type(const ReadPath& path, const core::Json& value,
                            std::string_view expected);

// The description of a value in the reader's messages: "null",
// "boolean `true`", "integer `-1`", "floating point `1.5`", "string \"x\"",
// "sequence", "map".
std::string describe_value(const core::Json& value);

// A float in its shortest text that reads back as the same value, with
// ".0" on whole values and a bare exponent ("1.5", "1.0", "1e20", "1.5e-7").
std::string format_float(double value);

// The names of an unknown-field or unknown-variant message: "`a`",
// "`a` or `b`", "one of `a`, `b`, `c`".
std::string format_name_list(const std::vector<std::string_view>& names);

}  // namespace qm::spec

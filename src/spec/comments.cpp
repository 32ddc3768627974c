#include "spec/comments.h"

#include <optional>

#include "core/toml_text.h"
#include "core/unicode.h"
#include "spec/toml_cursor.h"

namespace qm::spec {
namespace {

// A lexer over text that the TOML reader has accepted: it follows keys,
// headers and values only far enough to find where comments stand. When it
// meets something it does not follow, the collection is abandoned.
struct Unfollowable {};

class CommentCollector {
 public:
  explicit CommentCollector(std::string_view text) : in_(text) {}

  DocumentComments run() {
    while (!in_.at_end()) line();
    out_.trailing = std::move(pending_);
    return std::move(out_);
  }

 private:
  static std::string trimmed(std::string_view text) { return std::string(core::trim_white_space(text)); }

  void line() {
    in_.skip_blanks();
    if (in_.at_end()) return;
    char c = in_.peek();
    if (c == '\n' || c == '\r') {
      in_.take_rest_of_line();
      return;
    }
    if (c == '#') {
      std::string comment = trimmed(in_.take_rest_of_line());
      if (!comment.empty() && comment.front() == '#') pending_.push_back(std::move(comment));
      return;
    }
    if (c == '[') {
      header();
      return;
    }
    key_value();
  }

  void header() {
    bool array = in_.starts_with("[[");
    in_.advance(array ? 2 : 1);
    std::vector<std::string> keys = key();
    in_.skip_blanks();
    if (!in_.starts_with(array ? "]]" : "]")) throw Unfollowable{};
    in_.advance(array ? 2 : 1);
    in_.take_rest_of_line();  // a comment on the header's own line is not kept
    table_ = resolve(keys, array);
    attach_pending(table_);
  }

  // The entry path of a header: each array of tables on the way stands for
  // its latest element; a new element of the array itself gets the next
  // position.
  EntryPath resolve(const std::vector<std::string>& keys, bool array) {
    EntryPath path;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      path.push_back(keys[i]);
      bool last = i + 1 == keys.size();
      if (last && array) {
        std::size_t index = array_counts_[path]++;
        path.push_back(std::to_string(index));
      } else if (auto it = array_counts_.find(path); it != array_counts_.end()) {
        path.push_back(std::to_string(it->second - 1));
      }
    }
    return path;
  }

  void key_value() {
    EntryPath path = table_;
    for (std::string& segment : key()) path.push_back(std::move(segment));
    in_.skip_blanks();
    if (in_.peek() != '=') throw Unfollowable{};
    in_.advance();
    in_.skip_blanks();
    skip_value();
    attach_pending(path);
    std::string after = trimmed(in_.take_rest_of_line());
    if (!after.empty() && after.front() == '#') out_.after[path] = std::move(after);
  }

  void attach_pending(const EntryPath& path) {
    if (pending_.empty()) return;
    std::vector<std::string>& lines = out_.before[path];
    for (std::string& line : pending_) lines.push_back(std::move(line));
    pending_.clear();
  }

  // A dotted key: bare, basic-string or literal-string segments.
  std::vector<std::string> key() {
    std::vector<std::string> segments;
    while (true) {
      in_.skip_blanks();
      char c = in_.peek();
      if (c == '"') {
        segments.push_back(basic_string());
      } else if (c == '\'') {
        std::size_t start = in_.pos() + 1;
        if (!in_.skip_one_line_string()) throw Unfollowable{};
        std::string_view quoted = in_.since(start);
        segments.emplace_back(quoted.substr(0, quoted.size() - 1));
      } else {
        std::string_view bare = in_.take_while(core::is_bare_toml_key_byte);
        if (bare.empty()) throw Unfollowable{};
        segments.emplace_back(bare);
      }
      in_.skip_blanks();
      if (in_.peek() != '.') return segments;
      in_.advance();
    }
  }

  // A one-line basic string, decoded (only keys need the decoded text).
  std::string basic_string() {
    in_.advance();
    std::string out;
    while (true) {
      if (in_.at_end() || in_.peek() == '\n') throw Unfollowable{};
      char c = in_.peek();
      in_.advance();
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (in_.at_end()) throw Unfollowable{};
      char e = in_.peek();
      in_.advance();
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'f': out.push_back('\f'); break;
        case 'r': out.push_back('\r'); break;
        case 'e': out.push_back('\x1b'); break;
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'x': append_code_point(out, 2); break;
        case 'u': append_code_point(out, 4); break;
        case 'U': append_code_point(out, 8); break;
        default: throw Unfollowable{};
      }
    }
  }

  void append_code_point(std::string& out, std::size_t digits) {
    char32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      char c = in_.peek();
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) throw Unfollowable{};
      value = value * 16 + static_cast<char32_t>(digit);
      in_.advance();
    }
    core::append_utf8(out, value);
  }

  void skip_string() {
    if (!in_.skip_string()) throw Unfollowable{};
  }

  void skip_value() {
    char c = in_.peek();
    if (c == '"' || c == '\'') {
      skip_string();
      return;
    }
    if (c == '[' || c == '{') {
      skip_bracketed();
      return;
    }
    std::string_view token = skip_token();
    // A date-time may have a blank between its date and its time.
    if (is_date(token) && in_.peek() == ' ' && in_.peek(1) >= '0' && in_.peek(1) <= '9') {
      in_.advance();
      skip_token();
    }
  }

  // A scalar up to a blank, a comment or the line end.
  std::string_view skip_token() {
    return in_.take_while([](char v) { return v != ' ' && v != '\t' && v != '\n' && v != '\r' && v != '#'; });
  }

  // YYYY-MM-DD.
  static bool is_date(std::string_view token) {
    if (token.size() != 10 || token[4] != '-' || token[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
      if (token[i] < '0' || token[i] > '9') return false;
    }
    return true;
  }

  // An array or inline table, with its strings and comments, up to the
  // bracket that closes it.
  void skip_bracketed() {
    std::size_t depth = 0;
    while (true) {
      if (in_.at_end()) throw Unfollowable{};
      char c = in_.peek();
      if (c == '"' || c == '\'') {
        skip_string();
        continue;
      }
      if (c == '#') {
        in_.take_rest_of_line();
        continue;
      }
      in_.advance();
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') {
        if (depth == 0) throw Unfollowable{};
        if (--depth == 0) return;
      }
    }
  }

  TomlCursor in_;
  EntryPath table_;
  std::vector<std::string> pending_;
  std::map<EntryPath, std::size_t> array_counts_;
  DocumentComments out_;
};

}  // namespace

DocumentComments collect_document_comments(std::string_view text) {
  try {
    return CommentCollector(text).run();
  } catch (const Unfollowable&) {
    return {};
  }
}

}  // namespace qm::spec

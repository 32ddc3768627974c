#include "spec/comments.h"

#include <optional>

#include "core/unicode.h"

namespace qm::spec {
namespace {

// A lexer over text that the TOML reader has accepted: it follows keys,
// headers and values only far enough to find where comments stand. When it
// meets something it does not follow, the collection is abandoned.
struct Unfollowable {};

class CommentCollector {
 public:
  explicit CommentCollector(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  DocumentComments run() {
    while (pos_ < text_.size()) line();
    out_.trailing = std::move(pending_);
    return std::move(out_);
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool starts_with(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }

  // The rest of the line, up to (not including) the LF; the LF is consumed.
  std::string_view rest_of_line() {
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view rest = text_.substr(pos_, end - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    return rest;
  }

  static std::string trimmed(std::string_view text) {
    return std::string(core::trim_white_space(text));
  }

  void line() {
    skip_blanks();
    if (at_end()) return;
    char c = peek();
    if (c == '\n' || c == '\r') {
      rest_of_line();
      return;
    }
    if (c == '#') {
      std::string comment = trimmed(rest_of_line());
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
    bool array = starts_with("[[");
    pos_ += array ? 2 : 1;
    std::vector<std::string> keys = key();
    skip_blanks();
    if (!starts_with(array ? "]]" : "]")) throw Unfollowable{};
    pos_ += array ? 2 : 1;
    rest_of_line();  // a comment on the header's own line is not kept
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
    skip_blanks();
    if (peek() != '=') throw Unfollowable{};
    ++pos_;
    skip_blanks();
    skip_value();
    attach_pending(path);
    std::string after = trimmed(rest_of_line());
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
      skip_blanks();
      char c = peek();
      if (c == '"') {
        segments.push_back(basic_string());
      } else if (c == '\'') {
        ++pos_;
        std::size_t end = text_.find('\'', pos_);
        if (end == std::string_view::npos) throw Unfollowable{};
        segments.emplace_back(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
      } else {
        std::size_t start = pos_;
        while (!at_end() && is_bare_char(peek())) ++pos_;
        if (pos_ == start) throw Unfollowable{};
        segments.emplace_back(text_.substr(start, pos_ - start));
      }
      skip_blanks();
      if (peek() != '.') return segments;
      ++pos_;
    }
  }

  static bool is_bare_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
  }

  // A one-line basic string, decoded (only keys need the decoded text).
  std::string basic_string() {
    ++pos_;
    std::string out;
    while (true) {
      if (at_end() || peek() == '\n') throw Unfollowable{};
      char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_end()) throw Unfollowable{};
      char e = text_[pos_++];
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
      char c = peek();
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) throw Unfollowable{};
      value = value * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    core::append_utf8(out, value);
  }

  // Skips a string of any of the four kinds starting at the current quote.
  void skip_string() {
    char quote = peek();
    bool triple = starts_with(quote == '"' ? "\"\"\"" : "'''");
    if (!triple) {
      ++pos_;
      while (true) {
        if (at_end() || peek() == '\n') throw Unfollowable{};
        char c = text_[pos_++];
        if (c == quote) return;
        if (c == '\\' && quote == '"') ++pos_;
      }
    }
    pos_ += 3;
    while (true) {
      if (at_end()) throw Unfollowable{};
      char c = peek();
      if (c == '\\' && quote == '"') {
        pos_ += 2;
        continue;
      }
      if (c == quote && peek(1) == quote && peek(2) == quote) {
        pos_ += 3;
        // Up to two more quotes belong to the string's text.
        for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++pos_;
        return;
      }
      ++pos_;
    }
  }

  void skip_value() {
    char c = peek();
    if (c == '"' || c == '\'') {
      skip_string();
      return;
    }
    if (c == '[' || c == '{') {
      skip_bracketed();
      return;
    }
    std::size_t start = skip_token();
    // A date-time may have a blank between its date and its time.
    if (is_date(text_.substr(start, pos_ - start)) && peek() == ' ' &&
        peek(1) >= '0' && peek(1) <= '9') {
      ++pos_;
      skip_token();
    }
  }

  // Skips a scalar up to a blank, a comment or the line end; gives its start.
  std::size_t skip_token() {
    std::size_t start = pos_;
    while (!at_end()) {
      char v = peek();
      if (v == ' ' || v == '\t' || v == '\n' || v == '\r' || v == '#') break;
      ++pos_;
    }
    return start;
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
      if (at_end()) throw Unfollowable{};
      char c = peek();
      if (c == '"' || c == '\'') {
        skip_string();
        continue;
      }
      if (c == '#') {
        rest_of_line();
        continue;
      }
      ++pos_;
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') {
        if (depth == 0) throw Unfollowable{};
        if (--depth == 0) return;
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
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

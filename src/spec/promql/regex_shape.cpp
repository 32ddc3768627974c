#include "spec/promql/regex_shape.h"

#include <algorithm>
#include <vector>

namespace qm::spec::promql {

namespace {

// One node of the tree as the engine builds it, by what matters for its
// height: its own height, and what a concatenation or an alternation around
// it makes of it (the engine merges adjacent literals into one, single
// characters and classes of an alternation into one class, and lifts the
// members of a nested concatenation or alternation into the outer one).
struct Node {
  enum class Kind { Empty, Literal, Class, Star, Plus, Quest, Concat, Alternate, Other };
  Kind kind = Kind::Empty;
  std::size_t height = 1;
  std::size_t members = 0;  // Concat, Alternate: the highest member's height
  bool lazy = false;        // Star, Plus, Quest: x*?, x+?, x??

  // Its height as a member of a concatenation (or alternation) of `outer`.
  std::size_t as_member_of(Kind outer) const { return kind == outer ? members : height; }
};

Node leaf(Node::Kind kind) { return Node{kind, 1, 0}; }

Node concat_of(std::size_t highest_member) { return Node{Node::Kind::Concat, 1 + highest_member, highest_member}; }

// x*, x+, x?: the empty match stays itself, and so does an operator
// applied to its own kind with the same greed.
Node repeated(const Node& x, Node::Kind op, bool lazy) {
  if (x.kind == Node::Kind::Empty || (x.kind == op && x.lazy == lazy)) return x;
  return Node{op, 1 + x.height, 0, lazy};
}

// x{min,max} as the engine expands it (max < 0: no upper bound).
Node repetition(const Node& x, long min, long max, bool lazy) {
  if (min == 0 && max == 0) return leaf(Node::Kind::Empty);
  if (min == 1 && max == 1) return x;
  const std::size_t flat = x.as_member_of(Node::Kind::Concat);
  if (max < 0) {
    if (min == 0) return repeated(x, Node::Kind::Star, lazy);
    if (min == 1) return repeated(x, Node::Kind::Plus, lazy);
    return concat_of(std::max(flat, repeated(x, Node::Kind::Plus, lazy).height));  // xxx+
  }
  // min copies, then (x(x(x)?)?)? for the rest.
  std::size_t suffix = 0;
  if (max > min) {
    const Node first = repeated(x, Node::Kind::Quest, lazy);
    // Each further copy is a concatenation inside a "?": two levels above
    // the one it holds (which is never lower than x itself).
    suffix = first.height + 2 * static_cast<std::size_t>(max - min - 1);
    if (min == 0) return max == min + 1 ? first : Node{Node::Kind::Quest, suffix, 0, lazy};
  }
  if (x.kind == Node::Kind::Literal && suffix == 0) return leaf(Node::Kind::Literal);  // "aaa"
  return concat_of(std::max(flat, suffix));
}

// A concatenation being read: its members so far, the last one apart (a
// repetition applies to it).
class Sequence {
 public:
  void add(const Node& node) {
    commit();
    last_ = node;
    has_last_ = true;
  }
  Node* last() { return has_last_ ? &last_ : nullptr; }

  Node finish() {
    commit();
    if (count_ == 0) return leaf(Node::Kind::Empty);
    if (count_ == 1) return only_;
    return concat_of(highest_);
  }

 private:
  void commit() {
    if (!has_last_) return;
    has_last_ = false;
    if (last_.kind == Node::Kind::Literal && previous_literal_) {  // merged into it
      if (count_ == 1) only_.members = 2;
      return;
    }
    previous_literal_ = last_.kind == Node::Kind::Literal;
    if (count_ == 0) only_ = last_;
    ++count_;
    highest_ = std::max(highest_, last_.as_member_of(Node::Kind::Concat));
  }

  Node last_;
  bool has_last_ = false;
  Node only_;
  std::size_t count_ = 0;
  std::size_t highest_ = 0;
  bool previous_literal_ = false;
};

// A group being read: the alternatives finished so far and the current one.
struct Group {
  bool capturing = false;
  std::vector<Node> alternatives;
  Sequence current;

  Node finish() {
    alternatives.push_back(current.finish());
    if (alternatives.size() == 1) return alternatives.front();
    // Single characters and classes merge into one class.
    const bool one_class = std::all_of(alternatives.begin(), alternatives.end(), [](const Node& n) {
      return n.kind == Node::Kind::Class || (n.kind == Node::Kind::Literal && n.members == 1);
    });
    if (one_class) return leaf(Node::Kind::Class);
    std::size_t highest = 0;
    for (const Node& n : alternatives) highest = std::max(highest, n.as_member_of(Node::Kind::Alternate));
    return Node{Node::Kind::Alternate, 1 + highest, highest};
  }
};

// A literal character; `members` 1 marks a single one (an alternation of
// single characters is a class).
Node character() { return Node{Node::Kind::Literal, 1, 1}; }

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// {min}, {min,} or {min,max} at p[i]; the index after it, or 0.
std::size_t read_counts(std::string_view p, std::size_t i, long& min, long& max) {
  auto number = [&](long& out) {
    const std::size_t start = i;
    out = 0;
    while (i < p.size() && is_digit(p[i])) {
      if (out < 100000000) out = out * 10 + (p[i] - '0');
      ++i;
    }
    return i > start;
  };
  ++i;
  if (!number(min)) return 0;
  max = min;
  if (i < p.size() && p[i] == ',') {
    ++i;
    if (!number(max)) max = -1;
  }
  if (i >= p.size() || p[i] != '}') return 0;
  return i + 1;
}

// Past a character class that starts at p[i] ("[").
std::size_t skip_class(std::string_view p, std::size_t i) {
  ++i;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;
  while (i < p.size() && p[i] != ']') {
    if (p[i] == '\\') {
      i += 2;
    } else if (p.substr(i, 2) == "[:" && p.find(":]", i + 2) != std::string_view::npos) {
      i = p.find(":]", i + 2) + 2;
    } else {
      ++i;
    }
  }
  return i + 1;
}

// Past an escape that starts at p[i] ("\"), telling whether it stands for
// a class of characters (\d, \pL, \p{Greek}) or for one.
std::size_t skip_escape(std::string_view p, std::size_t i, bool& is_class) {
  is_class = false;
  if (i + 1 >= p.size()) return p.size();
  const char c = p[i + 1];
  if (c == 'p' || c == 'P') {
    is_class = true;
    if (i + 2 < p.size() && p[i + 2] == '{') {
      const std::size_t end = p.find('}', i + 3);
      return end == std::string_view::npos ? p.size() : end + 1;
    }
    return std::min(p.size(), i + 3);
  }
  if (c == 'x') {
    if (i + 2 < p.size() && p[i + 2] == '{') {
      const std::size_t end = p.find('}', i + 3);
      return end == std::string_view::npos ? p.size() : end + 1;
    }
    return std::min(p.size(), i + 4);
  }
  is_class = std::string_view("dDsSwW").find(c) != std::string_view::npos;
  return i + 1 + utf8_length(static_cast<unsigned char>(c));
}

}  // namespace

std::size_t expanded_tree_height(std::string_view p) {
  std::vector<Group> groups(1);
  std::size_t i = 0;
  while (i < p.size()) {
    Sequence& seq = groups.back().current;
    const char c = p[i];
    switch (c) {
      case '\\': {
        if (p.substr(i, 2) == "\\Q") {
          const std::size_t end = p.find("\\E", i + 2);
          const std::size_t stop = end == std::string_view::npos ? p.size() : end;
          for (std::size_t k = i + 2; k < stop; k += utf8_length(static_cast<unsigned char>(p[k])))
            seq.add(character());
          i = end == std::string_view::npos ? p.size() : end + 2;
          break;
        }
        bool is_class = false;
        const std::size_t next = skip_escape(p, i, is_class);
        const char e = i + 1 < p.size() ? p[i + 1] : '\0';
        if (e == 'b' || e == 'B' || e == 'A' || e == 'z') {
          seq.add(leaf(Node::Kind::Other));
        } else {
          seq.add(is_class ? leaf(Node::Kind::Class) : character());
        }
        i = next;
        break;
      }
      case '[':
        seq.add(leaf(Node::Kind::Class));
        i = skip_class(p, i);
        break;
      case '.':
        seq.add(leaf(Node::Kind::Class));
        ++i;
        break;
      case '^':
      case '$':
        seq.add(leaf(Node::Kind::Other));
        ++i;
        break;
      case '(': {
        Group group;
        if (p.substr(i, 2) == "(?" && p.substr(i, 3) != "(?P" && p.substr(i, 3) != "(?<") {
          // Flags: "(?i)" changes them and makes no node; "(?i:" opens a
          // group that makes none either.
          const std::size_t end = p.find_first_of(":)", i + 2);
          if (end != std::string_view::npos && p[end] == ')') {
            i = end + 1;
            break;
          }
          i = end == std::string_view::npos ? p.size() : end + 1;
        } else {
          group.capturing = true;
          if (p.substr(i, 2) == "(?") {
            const std::size_t end = p.find('>', i);
            i = end == std::string_view::npos ? p.size() : end + 1;
          } else {
            ++i;
          }
        }
        groups.push_back(std::move(group));
        break;
      }
      case ')': {
        if (groups.size() == 1) {
          ++i;
          break;
        }
        const bool capturing = groups.back().capturing;
        Node node = groups.back().finish();
        groups.pop_back();
        if (capturing) node = Node{Node::Kind::Other, 1 + node.height, 0};
        groups.back().current.add(node);
        ++i;
        break;
      }
      case '|':
        groups.back().alternatives.push_back(seq.finish());
        seq = Sequence();
        ++i;
        break;
      case '*':
      case '+':
      case '?': {
        const Node::Kind op = c == '*' ? Node::Kind::Star : c == '+' ? Node::Kind::Plus : Node::Kind::Quest;
        ++i;
        const bool lazy = i < p.size() && p[i] == '?';
        if (lazy) ++i;
        if (Node* last = seq.last()) *last = repeated(*last, op, lazy);
        break;
      }
      case '{': {
        long min = 0;
        long max = 0;
        const std::size_t next = read_counts(p, i, min, max);
        if (next == 0) {
          seq.add(character());
          ++i;
          break;
        }
        i = next;
        const bool lazy = i < p.size() && p[i] == '?';
        if (lazy) ++i;
        if (Node* last = seq.last()) *last = repetition(*last, min, max, lazy);
        break;
      }
      default: seq.add(character()); i += utf8_length(static_cast<unsigned char>(c));
    }
  }
  while (groups.size() > 1) {
    Node node = groups.back().finish();
    groups.pop_back();
    groups.back().current.add(node);
  }
  // Inside ^(?s:...)$.
  const Node whole = groups.back().finish();
  return 1 + std::max<std::size_t>(1, whole.as_member_of(Node::Kind::Concat));
}

}  // namespace qm::spec::promql

/*
 * Derives the names importers use from their input. slugify_name decodes UTF-8, lower-cases ASCII
 * directly and other characters through the root-locale full mapping in lower_case, and collapses
 * each run of other characters into one "-". The path helpers split file names, make input paths
 * relative and "/"-separated, and build layer file paths, with separate_path asking the caller's
 * predicate until a path is free. The functions keep no state.
 */
#include "importers/names.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "core/text.h"
#include "core/unicode.h"

namespace qm::importers {

namespace {

// The full lower-case mapping of one character (the root locale's, so a
// capital I never becomes a dotless i).
std::u32string lower_case(char32_t ch) {
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(ch));
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(lowered, 8, source, source_length, "", &status);
  // On any failure, including a mapping longer than eight units, the character is kept unchanged
  // rather than dropped.
  if (U_FAILURE(status) || length > 8) return std::u32string(1, ch);
  std::u32string out;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(lowered, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

}  // namespace

std::string slugify_name(std::string_view text, std::string_view extra) {
  std::string out;
  const auto add = [&](char32_t ch) {
    const bool plain = (ch >= U'0' && ch <= U'9') || (ch >= U'a' && ch <= U'z');
    if (plain || (ch < 0x80 && extra.find(static_cast<char>(ch)) != std::string_view::npos)) {
      out.push_back(static_cast<char>(ch));
    } else if (out.empty() || out.back() != '-') {
      out.push_back('-');
    }
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> ch = core::decode_utf8(text, pos);
    if (!ch) {
      // The replacement character is not plain, so a byte that does not decode becomes a "-" like
      // punctuation: "a\xFF" "b" gives "a-b".
      add(U'\uFFFD');
      continue;
    }
    // ASCII needs no table.
    if (*ch < 0x80) {
      add(*ch >= U'A' && *ch <= U'Z' ? *ch + 32 : *ch);
      continue;
    }
    // One character may lower-case to several: İ gives i and a combining dot, which then adds
    // "i-".
    for (char32_t lowered : lower_case(*ch)) add(lowered);
  }
  const std::size_t first = out.find_first_not_of('-');
  // Empty input, or input of only "-" ("!!!" gives "-"), leaves nothing.
  if (first == std::string::npos) return {};
  // For "-a-b-", first is 1 and the last non-"-" is at 3, so the substring of length 3 is "a-b".
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

std::optional<std::string> file_name_text(const std::filesystem::path& path) {
  // The last component that says something: "a/b/" and "a/b/." name b.
  std::string name;
  for (const std::filesystem::path& component : path) {
    // A trailing "/" yields an empty final component, so "/etc/vector/" still gives vector; a lone
    // root "/" is kept here and rejected below.
    if (!component.empty() && component != ".") name = component.string();
  }
  if (name.empty() || name == ".." || name == "/") return std::nullopt;
  return core::utf8_lossy(name);
}

std::string_view file_stem(std::string_view name) {
  // rfind would find the second dot, giving the stem ".", so ".." is handled first.
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::optional<std::string_view> file_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string slash_path_text(const std::filesystem::path& path) {
  std::string text = core::utf8_lossy(path.string());
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

std::filesystem::path relative_or_whole(const std::filesystem::path& path, const std::filesystem::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    // A trailing "/" of the base is an empty last component.
    if (b->empty() && std::next(b) == base.end()) break;
    // A base longer than the path, or any differing component, leaves the path whole; for
    // /srv/a.conf against /etc/telegraf the second component already differs.
    if (p == path.end() || *p != *b) return path;
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

std::string layer_file_path(std::string_view prefix, std::string_view layer_name) {
  prefix = core::trim_trailing(prefix, '/');
  constexpr std::string_view kImported = "imported-";
  while (layer_name.starts_with(kImported)) layer_name.remove_prefix(kImported.size());
  std::string path(prefix);
  path += '/';
  path += layer_name;
  path += ".toml";
  return path;
}

std::string separate_path(std::string path, const std::function<bool(const std::string&)>& taken) {
  // Ends only once taken returns false for some candidate; each pass lengthens the path by two
  // characters.
  while (taken(path)) {
    const std::size_t at = path.find(".toml");
    // Every path of an import ends in ".toml"; one that does not cannot be
    // changed this way, so it stays as it is rather than loop.
    if (at == std::string::npos) break;
    path.replace(at, 5, "-2.toml");
  }
  return path;
}

}  // namespace qm::importers

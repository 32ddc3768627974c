/*
 * Table tests fix the naming helpers' results on ordinary, punctuation-only, empty, non-ASCII and
 * malformed input, and the path helpers' handling of trailing separators, hidden files and "..".
 * Each case streams its input on failure, so one run reports every mismatch.
 */
#include "importers/names.h"

#include <gtest/gtest.h>

#include <set>

namespace qm::importers {
namespace {

TEST(SlugifyName, Cases) {
  struct Case {
    const char* text;
    const char* extra;
    const char* slug;
  };
  // Each row holds the text, the extra characters to keep, and the expected slug; "a  --  b" shows
  // spaces and "-" collapsing into one "-", and the non-ASCII rows show that lower-casing happens
  // before the a-z test.
  const Case cases[] = {
      {"telegraf", ".", "telegraf"},
      {"Net Stats", ".", "net-stats"},
      {"cpu.old", ".", "cpu.old"},
      {"cpu.old", "", "cpu-old"},
      {"My Input!", "", "my-input"},
      {"--a__b--", "_", "a__b"},
      {"a  --  b", "", "a-b"},
      {"!!!", "", ""},
      {"", ".", ""},
      {"Microsoft-Windows-Sysmon/Operational", "", "microsoft-windows-sysmon-operational"},
      {"\xC3\x9C"
       "ber",
       "", "ber"},                           // Ü is lower-cased to ü, no a-z
      {"\xC4\xB0stanbul", "", "i-stanbul"},  // İ lower-cases to i and a combining dot
      {"\xE2\x84\xAA"
       "elvin",
       "", "kelvin"},  // the Kelvin sign lower-cases to k
      {"a\xFF"
       "b",
       "", "a-b"},  // a byte that is not UTF-8
      {"web", "_", "web"},
  };
  for (const Case& c : cases) EXPECT_EQ(slugify_name(c.text, c.extra), c.slug) << c.text;
}

TEST(FileNames, StemAndExtension) {
  struct Case {
    const char* name;
    const char* stem;
    std::optional<std::string> extension;
  };
  // ".a.yml" has the stem ".a": only a dot at index 0 belongs to a hidden name, not a later last
  // dot.
  const Case cases[] = {
      {"telegraf.conf", "telegraf", "conf"},
      {"my.conf.bak", "my.conf", "bak"},
      {".hidden", ".hidden", std::nullopt},
      {"a.", "a", ""},
      {"plain", "plain", std::nullopt},
      {"..", "..", std::nullopt},
      {".a.yml", ".a", "yml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_stem(c.name), c.stem) << c.name;
    const std::optional<std::string_view> extension = file_extension(c.name);
    // An absent extension must match an absent expectation, while "a." must give a present but
    // empty one.
    EXPECT_EQ(extension ? std::optional<std::string>(*extension) : std::nullopt, c.extension) << c.name;
  }
}

TEST(FileNames, FinalComponent) {
  EXPECT_EQ(file_name_text("/etc/telegraf/telegraf.conf"), "telegraf.conf");
  // A trailing "/" or "/." is passed over to the last named component.
  EXPECT_EQ(file_name_text("/etc/vector/"), "vector");
  EXPECT_EQ(file_name_text("/etc/vector/."), "vector");
  // ".." and "/" name no file, and an empty path has no components at all.
  EXPECT_EQ(file_name_text("/etc/.."), std::nullopt);
  EXPECT_EQ(file_name_text("/"), std::nullopt);
  EXPECT_EQ(file_name_text(""), std::nullopt);
}

TEST(FileNames, RelativeOrWhole) {
  EXPECT_EQ(relative_or_whole("/etc/telegraf/telegraf.d/cpu.conf", "/etc/telegraf"), "telegraf.d/cpu.conf");
  // The base's trailing "/" adds an empty last component that must not count as a mismatch.
  EXPECT_EQ(relative_or_whole("/etc/telegraf/telegraf.d/cpu.conf", "/etc/telegraf/"), "telegraf.d/cpu.conf");
  EXPECT_EQ(relative_or_whole("/srv/a.conf", "/etc/telegraf"), "/srv/a.conf");
  EXPECT_EQ(slash_path_text("a\\b/c"), "a/b/c");
}

TEST(LayerFilePath, PrefixAndName) {
  EXPECT_EQ(layer_file_path("layers/imported", "imported-telegraf"), "layers/imported/telegraf.toml");
  EXPECT_EQ(layer_file_path("layers/imported/", "imported-telegraf"), "layers/imported/telegraf.toml");
  // Both repeated slashes and a repeated prefix are removed.
  EXPECT_EQ(layer_file_path("layers/vector//", "imported-imported-app"), "layers/vector/app.toml");
  // Stripping can leave an empty name, giving the bare ".toml".
  EXPECT_EQ(layer_file_path("layers/imported", "imported-"), "layers/imported/.toml");
  // A name that does not start with "imported-" is kept whole.
  EXPECT_EQ(layer_file_path("layers/hiera/web", "hiera-web-common"), "layers/hiera/web/hiera-web-common.toml");
}

TEST(SeparatePath, AppendsTwoUntilFree) {
  const std::set<std::string> taken = {"l/a.toml", "l/a-2.toml"};
  const auto is_taken = [&](const std::string& path) { return taken.contains(path); };
  EXPECT_EQ(separate_path("l/b.toml", is_taken), "l/b.toml");
  // a.toml and a-2.toml are both taken, so the second pass yields a-2-2.toml.
  EXPECT_EQ(separate_path("l/a.toml", is_taken), "l/a-2-2.toml");
  // The first ".toml" changes, wherever it stands.
  EXPECT_EQ(separate_path("x.toml/a.toml", [](const std::string& p) { return p == "x.toml/a.toml"; }),
            "x-2.toml/a.toml");
}

}  // namespace
}  // namespace qm::importers

/*
 * Table-driven tests of the Hiera path helpers: splitting patterns into segments, matching paths
 * with their captures, the matcher staying fast on patterns with many variables, listing data
 * files through links on an in-memory file system, and mapping variables to label keys.
 */
#include "importers/hiera_paths.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_file_system.h"

namespace qm::importers {
namespace {

using platform::testing::MemoryFileSystem;
using Kind = PathSegment::Kind;

// "%{}" gives a variable with an empty name. An unclosed "%{" makes the rest of the pattern one
// literal. An empty pattern gives no segments at all.
TEST(HieraPattern, Segments) {
  EXPECT_EQ(parse_hiera_path("nodes/%{trusted.certname}.yaml"),
            (std::vector<PathSegment>{
                {Kind::Literal, "nodes/"}, {Kind::Variable, "trusted.certname"}, {Kind::Literal, ".yaml"}}));
  EXPECT_EQ(parse_hiera_path("%{a}%{}x"),
            (std::vector<PathSegment>{{Kind::Variable, "a"}, {Kind::Variable, ""}, {Kind::Literal, "x"}}));
  EXPECT_EQ(parse_hiera_path("os/%{facts.os.family"),
            (std::vector<PathSegment>{{Kind::Literal, "os/%{facts.os.family"}}));
  EXPECT_EQ(parse_hiera_path(""), std::vector<PathSegment>{});
}

// Shortest choice first: in "%{a}.%{b}.yaml" on x.y.z.yaml, a takes "x" and b is left with "y.z".
// "*" may match nothing ("os/.yaml" matches) while a variable may not. An unclosed "%{" matches
// only its own text.
TEST(HieraPattern, Matches) {
  struct Case {
    const char* pattern;
    const char* path;
    std::optional<std::vector<Capture>> captures;
  };
  const Case cases[] = {
      {"nodes/%{trusted.certname}.yaml", "nodes/web01.yaml", std::vector<Capture>{{"trusted.certname", "web01"}}},
      {"%{a}.%{b}.yaml", "x.y.z.yaml", std::vector<Capture>{{"a", "x"}, {"b", "y.z"}}},
      {"common.yaml", "common.yaml", std::vector<Capture>{}},
      {"common.yaml", "common.yml", std::nullopt},
      {"nodes/%{n}.yaml", "nodes/a/b.yaml", std::nullopt},  // a variable takes no "/"
      {"nodes/%{n}.yaml", "nodes/.yaml", std::nullopt},     // nor nothing
      {"os/*.yaml", "os/debian.yaml", std::vector<Capture>{}},
      {"os/*.yaml", "os/.yaml", std::vector<Capture>{}},
      {"os/*.yaml", "os/a/b.yaml", std::nullopt},
      {"*/%{x}.yaml", "a/b.yaml", std::vector<Capture>{{"x", "b"}}},
      {"os/%{facts.os.family", "os/%{facts.os.family", std::vector<Capture>{}},
      {"os/%{facts.os.family", "os/debian", std::nullopt},
      {"", "", std::nullopt},
      {"a?.yaml", "ab.yaml", std::nullopt},  // only * is special
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_hiera_path(parse_hiera_path(c.pattern), c.path), c.captures) << c.pattern << " " << c.path;
  }
}

// The pattern has 40 variables, 40 stars and one "z", which makes 81 tokens. That is under 2 * 200
// + 1 = 401, so the matcher does run. Failed (token, position) pairs are remembered, so it visits
// at most 81 * 201 states before reporting no match.
TEST(HieraPattern, ManyVariablesStayQuick) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "%{v}*";
  pattern += "z";
  EXPECT_EQ(match_hiera_path(parse_hiera_path(pattern), std::string(200, 'a')), std::nullopt);
}

// notes.txt is left out by its extension, while a dotted name like .hidden.yaml is kept.
// /data/linked is followed into /elsewhere. The loop link leads back to /data, whose device and
// inode were already visited, so the walk ends there. A missing directory gives an empty list
// rather than an error.
TEST(HieraDataFiles, ListedInOrderThroughLinksOnce) {
  MemoryFileSystem files;
  files.add_file("/data/common.yaml", "");
  files.add_file("/data/b.yml", "");
  files.add_file("/data/notes.txt", "");
  files.add_file("/data/nodes/web.yaml", "");
  files.add_file("/data/nodes/.hidden.yaml", "");
  files.add_file("/elsewhere/x.yaml", "");
  files.add_symlink("/data/linked", "/elsewhere");
  files.add_symlink("/data/nodes/loop", "/data");  // a loop back to the top
  EXPECT_EQ(list_data_files(files, "/data"), (std::vector<std::string>{"b.yml", "common.yaml", "linked/x.yaml",
                                                                       "nodes/.hidden.yaml", "nodes/web.yaml"}));
  EXPECT_EQ(list_data_files(files, "/missing"), std::vector<std::string>{});
}

// The surrounding white space is trimmed. The mapping is tried on the full name first and then on
// the shortened one. "::trusted.extensions.role" shortens to role, which facts maps to pp_role.
TEST(HieraLabelKeys, Variables) {
  const std::map<std::string, std::string> facts = {{"::datacenter", "dc"}, {"role", "pp_role"}};
  const std::map<std::string, std::string> datacenter = {{"datacenter", "dc"}};
  EXPECT_EQ(label_key_for_variable("::datacenter", facts), "dc");
  EXPECT_EQ(label_key_for_variable(" ::datacenter ", facts), "dc");
  EXPECT_EQ(label_key_for_variable("::datacenter", datacenter), "dc");
  EXPECT_EQ(label_key_for_variable("::datacenter", {}), "datacenter");
  EXPECT_EQ(label_key_for_variable("facts.networking.fqdn", {}), "host.name");
  EXPECT_EQ(label_key_for_variable("trusted.certname", {}), "host.name");
  EXPECT_EQ(label_key_for_variable("::fqdn", {}), "host.name");
  EXPECT_EQ(label_key_for_variable("facts.os.family", {}), "os.family");
  EXPECT_EQ(label_key_for_variable("trusted.extensions.pp_role", {}), "pp_role");
  EXPECT_EQ(label_key_for_variable("::trusted.extensions.role", facts), "pp_role");
}

}  // namespace
}  // namespace qm::importers

/*
 * Tests for the configuration file against real files in a TempDir and, for path selection, a
 * FakeEnvironment. They cover where the file and cache directory come from the environment, how
 * load_config reads contexts and which fault it reports first, how save_config writes a private
 * file and removes a leftover temporary name, how server, token and CA certificate are resolved,
 * and the normal form of default context names. Failures are checked through error.chain(), which
 * starts with the context that load_config or save_config adds, such as "reading {path}: ".
 */
#include "cli/config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/testing/fakes.h"

namespace qm::cli {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_file;
using platform::testing::TempDir;

// The map keeps its keys unique, so each case sets every variable at most once.
platform::testing::FakeEnvironment env_of(const std::map<std::string, std::string>& values) {
  return platform::testing::FakeEnvironment({values.begin(), values.end()});
}

TEST(ConfigPaths, FromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string config;
    std::string cache;
  };
  // QUILLCTL_CONFIG names the file as given, while the cache still follows HOME. An absolute XDG
  // directory wins over HOME, and with nothing set both paths are relative.
  const std::vector<Case> cases = {
      {{{"QUILLCTL_CONFIG", "/etc/q.cfg"}, {"HOME", "/h"}}, "/etc/q.cfg", "/h/.cache/quillctl"},
      {{{"XDG_CONFIG_HOME", "/x"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/x/quillctl/config.toml", "/c/quillctl"},
      {{{"HOME", "/h"}}, "/h/.config/quillctl/config.toml", "/h/.cache/quillctl"},
      {{}, ".config/quillctl/config.toml", ".cache/quillctl"},
      // An empty or relative base directory counts as unset: the file (and
      // its token) never lands under the directory a command runs in.
      {{{"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", ""}, {"HOME", "/h"}},
       "/h/.config/quillctl/config.toml",
       "/h/.cache/quillctl"},
      {{{"XDG_CONFIG_HOME", "rel"}, {"XDG_CACHE_HOME", "./c"}, {"HOME", "/h"}},
       "/h/.config/quillctl/config.toml",
       "/h/.cache/quillctl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config_file_path(env_of(c.env)), fs::path(c.config));
    EXPECT_EQ(cache_dir_path(env_of(c.env)), fs::path(c.cache));
  }
}

TEST(LoadConfig, ReadsContextsAndIgnoresUnknownKeys) {
  TempDir dir;
  // Unknown keys at the top level and inside a context are skipped. The quoted table name keeps
  // "web.example.com" as one context name instead of nested tables.
  fs::path path = dir.write("config.toml", R"(
current = "prod"
colour = "blue"
[contexts.prod]
server = "https://a.example"
token = "qmk_1"
extra = 5
[contexts."web.example.com"]
server = "https://web.example.com"
token = "qmk_2"
ca_cert = "/ca.pem"
)");
  Config config = load_config(path);
  EXPECT_EQ(config.current, "prod");
  ASSERT_EQ(config.contexts.size(), 2u);
  EXPECT_EQ(config.contexts["prod"], (Ctx{"https://a.example", "qmk_1", std::nullopt}));
  EXPECT_EQ(config.contexts["web.example.com"].ca_cert, "/ca.pem");

  // A missing file gives an empty Config rather than an error, and a file with only current gives
  // no contexts.
  EXPECT_EQ(load_config(dir.path() / "none.toml"), Config{});
  EXPECT_EQ(load_config(dir.write("only.toml", "current = \"x\"\n")).current, "x");
}

TEST(LoadConfig, FailuresNameTheFile) {
  TempDir dir;
  struct Case {
    std::string text;
    std::string message;
  };
  // In "token = 1\nserver = 2" token is reported because in_file_order sorts by source position,
  // not by key. Missing fields are checked only after every value of the context has been read.
  const std::vector<Case> cases = {
      {"[contexts.a]\nserver = \"s\"\n", "missing field `token`"},
      {"[contexts.a]\ntoken = \"t\"\n", "missing field `server`"},
      {"[contexts.a]\nserver = 5\ntoken = \"t\"\n", "invalid type: integer `5`, expected a string"},
      // A wrong type is met while reading; missing keys show only at the end.
      {"[contexts.a]\nserver = 5\n", "invalid type: integer `5`, expected a string"},
      {"[contexts.a]\ntoken = 1\nserver = 2\n", "invalid type: integer `1`, expected a string"},
      {"[contexts.a]\n", "missing field `server`"},
      // Of two faulty contexts, the one written first is reported.
      {"[contexts.b]\nserver = \"s\"\n[contexts.a]\ntoken = \"t\"\n", "missing field `token`"},
      {"[contexts.a]\nserver = \"s\"\ntoken = \"t\"\n[contexts.b]\nserver = 1\n",
       "invalid type: integer `1`, expected a string"},
      {"contexts = 5\ncurrent = 1\n", "invalid type: integer `5`, expected a map"},
      {"contexts = 5\n", "invalid type: integer `5`, expected a map"},
      {"[contexts]\na = \"x\"\n", "invalid type: string \"x\", expected struct Ctx"},
      {"current = true\n", "invalid type: boolean `true`, expected a string"},
      // A string is shown in its quoted form: a control character in the file
      // does not reach the terminal raw.
      {"[contexts]\na = \"\\u001b[2J\\\"\"\n", "invalid type: string \"\\u{1b}[2J\\\"\", expected struct Ctx"},
      {"current = 1.0\n", "invalid type: floating point `1.0`, expected a string"},
      {"current = 1e300\n", "invalid type: floating point `1e300`, expected a string"},
      {"current = [\n", "TOML parse error at line 1, column 13: "},
      // A character that ends a value where an array's first value stands.
      {"current = [\t}\n", "TOML parse error at line 1, column 13: "},
      {"a" + std::string(40, '.') + "\n", "a key has more than 32 segments"},
      {"[" +
           [] {
             // A header of 40001 segments would recurse that deeply in the TOML reader;
             // check_key_segments refuses it before parsing, at the 32nd dot.
             std::string s = "a";
             for (int i = 0; i < 40000; ++i) s += ".a";
             return s;
           }() +
           "]\n",
       "a key has more than 32 segments"},
  };
  for (const Case& c : cases) {
    fs::path path = dir.write("bad.toml", c.text);
    try {
      load_config(path);
      ADD_FAILURE() << c.text;
    } catch (const core::Error& error) {
      // Only a prefix is compared, because TOML parse errors continue with the reader's own
      // description, which the cases do not pin.
      std::string expected = "reading " + path.string() + ": " + c.message;
      EXPECT_EQ(error.chain().substr(0, expected.size()), expected);
    }
  }
  // A string cut after its escape character is refused, not read past its end.
  EXPECT_THROW(parse_config(std::string("\"WW\"\"T\x01\\", 8)), core::Error);
  // Dots inside strings and comments are no key segments.
  fs::path fine = dir.write("fine.toml", "current = \"" + std::string(50, '.') + "\" # " + std::string(50, '.') + "\n");
  // check_key_segments skips strings and comments, so 50 dots in each are accepted and the value
  // reads back unchanged.
  EXPECT_EQ(load_config(fine).current, std::string(50, '.'));

  // The lone 0xFF byte is not valid UTF-8; load_config rejects it before the text reaches the TOML
  // reader.
  fs::path binary = dir.write("binary.toml", "current = \"\xFF\"\n");
  try {
    load_config(binary);
    FAIL();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "reading " + binary.string() + ": stream did not contain valid UTF-8");
  }
  try {
    // Reading a directory fails with the system's message, shown with its errno as "(os error
    // 21)".
    load_config(dir.path());
    FAIL();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "reading " + dir.path().string() + ": Is a directory (os error 21)");
  }
}

TEST(SaveConfig, WritesPrivatelyThroughATemporaryFile) {
  TempDir dir;
  fs::path path = dir.path() / "new" / "deeper" / "settings.cfg";
  Config config;
  // upsert_context also sets current, so after both calls current is "a". The token's quote and
  // backslash must come back escaped.
  upsert_context(config, "web.example.com", Ctx{"https://web.example.com:8443", "qmk_\"x\\", "/ca.pem"});
  upsert_context(config, "a", Ctx{"https://a", "qmk_a", std::nullopt});
  save_config(config, path);
  // A leftover temporary file, even a link planted there, is replaced.
  fs::path temporary = dir.path() / "new" / "deeper" / "settings.toml.tmp";
  // replace_extension turns "settings.cfg" into "settings.toml.tmp", the name write_config
  // removes. The link is planted there and must vanish while its target is never created.
  fs::create_symlink(dir.path() / "victim", temporary);
  save_config(config, path);
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
  EXPECT_FALSE(fs::exists(dir.path() / "victim"));
  // Contexts are written in byte order of their names, "a" before "web.example.com", with a blank
  // line before each table. The dotted name is quoted as a key.
  EXPECT_EQ(read_file(path),
            "current = \"a\"\n\n"
            "[contexts.a]\nserver = \"https://a\"\ntoken = \"qmk_a\"\n\n"
            "[contexts.\"web.example.com\"]\nserver = \"https://web.example.com:8443\"\ntoken = \"qmk_\\\"x\\\\\"\n"
            "ca_cert = \"/ca.pem\"\n");
  EXPECT_EQ(load_config(path), config);
  // The file is readable by its owner alone (0600), and the newly created directory "new" is
  // private (0700).
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // An empty Config renders as an empty string, so saving it leaves an empty file.
  Config empty;
  save_config(empty, path);
  EXPECT_EQ(read_file(path), "");
}

// Control characters, DEL and C1 included, are escaped, and every value
// reads back unchanged.
TEST(SaveConfig, ControlCharactersAreEscapedAndReadBack) {
  TempDir dir;
  fs::path path = dir.path() / "config.toml";
  Config config;
  upsert_context(config, "a\x7f", Ctx{"https://a\tb", "qmk_\x01\x1b\x7f\xc2\x85", "/ca\n.pem"});
  save_config(config, path);
  EXPECT_EQ(read_file(path),
            "current = \"a\\u007F\"\n\n"
            "[contexts.\"a\\u007F\"]\nserver = \"https://a\\tb\"\ntoken = \"qmk_\\u0001\\u001B\\u007F\\u0085\"\n"
            "ca_cert = \"/ca\\n.pem\"\n");
  EXPECT_EQ(load_config(path), config);
}

TEST(SaveConfig, FailuresNameThePath) {
  TempDir dir;
  fs::path file = dir.write("plain", "x");
  struct Case {
    fs::path path;
    std::string message;
  };
  // create_directories fails with EEXIST when a file takes the directory's own name and ENOTDIR
  // when a file sits higher up. In the third case the parent exists, so the failure comes from
  // writing.
  const std::vector<Case> cases = {
      // The configuration directory's name is taken by a file.
      {file / "config.toml", "creating " + file.string() + ": File exists (os error 17)"},
      // So is a name further up.
      {file / "quillctl" / "config.toml",
       "creating " + (file / "quillctl").string() + ": Not a directory (os error 20)"},
      // The file's own name is taken by a directory.
      {dir.path(), "writing " + dir.path().string() + ": Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    try {
      save_config(Config{}, c.path);
      ADD_FAILURE() << c.path;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), c.message) << c.path;
    }
  }
}

TEST(Resolve, FlagsThenEnvironmentThenFile) {
  Config config;
  config.current = "prod";
  config.contexts["prod"] = Ctx{"https://prod", "qmk_p", "/prod-ca.pem"};
  config.contexts["dev"] = Ctx{"https://dev", "qmk_d", std::nullopt};

  ServerAndToken current = resolve_server_and_token(config, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(current.server, "https://prod");
  EXPECT_EQ(current.token, "qmk_p");
  ServerAndToken mixed = resolve_server_and_token(config, std::nullopt, "https://env", std::nullopt);
  EXPECT_EQ(mixed.server, "https://env");
  EXPECT_EQ(mixed.token, "qmk_p");
  EXPECT_EQ(resolve_server_and_token(config, "dev", std::nullopt, std::nullopt).server, "https://dev");
  // A named context that does not exist is an error even when both overrides are given. A dangling
  // current only leaves server and token unset.
  try {
    resolve_server_and_token(config, "nope", "https://env", "qmk_env");
    FAIL();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "no context nope");
  }
  Config dangling;
  dangling.current = "gone";
  ServerAndToken none = resolve_server_and_token(dangling, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(none.server, std::nullopt);
  EXPECT_EQ(none.token, std::nullopt);

  EXPECT_EQ(resolve_ca_cert(config, std::nullopt, std::nullopt), "/prod-ca.pem");
  EXPECT_EQ(resolve_ca_cert(config, "dev", std::nullopt), std::nullopt);
  // Unlike resolve_server_and_token, an unknown context name here yields no certificate rather
  // than an error.
  EXPECT_EQ(resolve_ca_cert(config, "nope", std::nullopt), std::nullopt);
  EXPECT_EQ(resolve_ca_cert(config, "dev", "/env-ca.pem"), "/env-ca.pem");
}

// "0x7f.1" reads as 127 followed by 1 filling the remaining three bytes, giving 127.0.0.1. A
// backslash ends the host of a special scheme, so "qm.example" is kept. Texts the URL reader
// refuses, or that have no host, come back unchanged.
TEST(DefaultContextName, TheHostInItsNormalForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://QM.Example.COM:8443/x", "qm.example.com"},
      {"https://b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"http://[::1]:8080", "[::1]"},
      {"http://[0:0:0:0:0:0:0:1]:8080", "[::1]"},
      {"https://ops:pw@QM.example", "qm.example"},
      {"https://%71m.example", "qm.example"},
      {"https://0x7f.1:8443", "127.0.0.1"},
      {"https://qm.example\\@evil.example", "qm.example"},
      {"not a url", "not a url"},
      {"https://exa mple", "https://exa mple"},
      {"mailto:ops@qm.example", "mailto:ops@qm.example"},
  };
  for (const auto& [server, name] : cases) EXPECT_EQ(default_context_name(server), name) << server;
}

}  // namespace
}  // namespace qm::cli

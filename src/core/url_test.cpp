#include "core/url.h"

#include <gtest/gtest.h>

#include "core/url_host.h"

namespace qm::core {
namespace {

struct UrlCase {
  const char* name;
  std::string input;
  std::optional<std::string> expected;  // serialised; nothing when it does not parse
};

std::optional<std::string> round_trip(std::string_view text) {
  std::optional<Url> url = parse_url(text);
  if (!url) return std::nullopt;
  return serialize_url(*url);
}

TEST(Url, ParsesAndWritesBack) {
  const std::vector<UrlCase> cases = {
      {"port kept", "https://qm.example:8443", "https://qm.example:8443/"},
      {"scheme and host lower-cased", "HTTPS://QM.Example:8443/", "https://qm.example:8443/"},
      {"default port dropped", "https://qm.example:443/", "https://qm.example/"},
      {"default port of http", "http://qm.example:80", "http://qm.example/"},
      {"leading zeros of a port", "https://qm.example:08443", "https://qm.example:8443/"},
      {"empty port", "https://qm.example:/a", "https://qm.example/a"},
      {"ends trimmed", "  https://qm.example/\t\n ", "https://qm.example/"},
      {"tab and newline dropped", "https://q\tm.exam\nple/", "https://qm.example/"},
      {"no slashes after the scheme", "https:qm.example", "https://qm.example/"},
      {"backslashes", "https:\\\\qm.example\\a\\b", "https://qm.example/a/b"},
      {"dot segments", "https://qm.example/a/./b/../c", "https://qm.example/a/c"},
      {"encoded dot segments", "https://qm.example/a/%2e%2E/c/%2e", "https://qm.example/c/"},
      {"dot-dot at the end", "https://qm.example/a/..", "https://qm.example/"},
      {"dot-dot above the root", "https://qm.example/../../a", "https://qm.example/a"},
      {"path encoding", "https://qm.example/a b/\xC3\xA9/^{}", "https://qm.example/a%20b/%C3%A9/%5E%7B%7D"},
      {"query and fragment", "https://qm.example/p?q=a b'&r=\"#f g`", "https://qm.example/p?q=a%20b%27&r=%22#f%20g%60"},
      {"query right after the host", "https://qm.example?x", "https://qm.example/?x"},
      {"empty query and fragment", "https://qm.example/?#", "https://qm.example/?#"},
      {"fragment before a question mark", "https://qm.example/#a?b", "https://qm.example/#a?b"},
      {"user information", "https://user:p@ss:w@qm.example:8443/x", "https://user:p%40ss%3Aw@qm.example:8443/x"},
      {"user without password", "https://ops@qm.example", "https://ops@qm.example/"},
      {"empty user information", "https://@qm.example", "https://qm.example/"},
      {"international domain",
       "https://B\xC3\xBC"
       "cher.Example/",
       "https://xn--bcher-kva.example/"},
      {"punycode domain kept", "https://XN--BCHER-KVA.example/", "https://xn--bcher-kva.example/"},
      {"percent-encoded domain", "https://%71m.example/", "https://qm.example/"},
      {"underscore and hyphens", "https://-a_b-.example/", "https://-a_b-.example/"},
      {"trailing dot", "https://qm.example./", "https://qm.example./"},
      {"short IPv4", "https://0x7f.1/", "https://127.0.0.1/"},
      {"IPv4 as one number", "https://4294967295/", "https://255.255.255.255/"},
      {"octal IPv4 part", "https://010.0.0.1/", "https://8.0.0.1/"},
      {"IPv6 shortened", "https://[2001:DB8:0:0:0:0:0:1]:8443/", "https://[2001:db8::1]:8443/"},
      {"IPv6 first longest run", "https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
      {"IPv6 single zero kept", "https://[1:0:2:3:4:5:6:7]/", "https://[1:0:2:3:4:5:6:7]/"},
      {"IPv6 with IPv4", "https://[::ffff:192.0.2.1]/", "https://[::ffff:c000:201]/"},
      {"IPv6 loopback", "wss://[::1]:443", "wss://[::1]/"},
      {"ftp", "ftp://files.example:21/pub", "ftp://files.example/pub"},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(round_trip(c.input), c.expected) << c.name;
}

TEST(Url, RefusesWhatIsNoUrlOrOutsideTheSubset) {
  const std::vector<UrlCase> cases = {
      {"empty", "", std::nullopt},
      {"no scheme", "qm.example:8443", std::nullopt},
      {"scheme starts with a digit", "1https://qm.example", std::nullopt},
      {"no host", "https://", std::nullopt},
      {"only a port", "https://:8443/", std::nullopt},
      {"user but no host", "https://user@/", std::nullopt},
      {"port too large", "https://qm.example:65536/", std::nullopt},
      {"port with a letter", "https://qm.example:84a3/", std::nullopt},
      {"two ports", "https://qm.example:84:43/", std::nullopt},
      {"space in the host", "https://qm example/", std::nullopt},
      {"forbidden character", "https://qm<example/", std::nullopt},
      {"encoded forbidden character", "https://qm%2Fexample/", std::nullopt},
      {"joiner out of context",
       "https://a\xE2\x80\x8D"
       "b.example/",
       std::nullopt},
      {"unclosed IPv6", "https://[::1/", std::nullopt},
      {"bad IPv6", "https://[1::2::3]/", std::nullopt},
      {"IPv6 too long", "https://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
      {"IPv4 part too large", "https://192.168.0.257/", std::nullopt},
      {"IPv4 number too large", "https://4294967296/", std::nullopt},
      {"five IPv4 parts", "https://1.2.3.4.5/", std::nullopt},
      {"domain ending in a number", "https://example.1/", std::nullopt},
      {"file scheme", "file:///etc/hosts", std::nullopt},
      {"non-special scheme", "mailto:ops@qm.example", std::nullopt},
      {"non-special authority", "foo://qm.example:8443/", std::nullopt},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(round_trip(c.input), c.expected) << c.name;
}

TEST(Url, PartsOfAParsedUrl) {
  std::optional<Url> url = parse_url("HTTPS://Ops:S%65cret@QM.example:8443/a/b?x=1#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "Ops");
  EXPECT_EQ(url->password, "S%65cret");
  EXPECT_EQ(url->host, "qm.example");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "top");

  std::optional<Url> bare = parse_url("http://qm.example");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->port, std::nullopt);
  EXPECT_EQ(bare->query, std::nullopt);
  EXPECT_EQ(bare->fragment, std::nullopt);
}

TEST(Url, ResolvesAReferenceAgainstABase) {
  struct ResolveCase {
    const char* name;
    std::string base;
    std::string reference;
    std::optional<std::string> expected;  // serialised; nothing when it does not resolve
  };
  const std::string base = "https://ops:pw@qm.example:8443/a/b/c?q=1#top";
  // clang-format off
  const std::vector<ResolveCase> cases = {
      {"sibling segment", base, "d", "https://ops:pw@qm.example:8443/a/b/d"},
      {"sibling with query and fragment", base, "d?x=1#f", "https://ops:pw@qm.example:8443/a/b/d?x=1#f"},
      {"parent", base, "../d", "https://ops:pw@qm.example:8443/a/d"},
      {"dot and dot-dot", base, "./x/../y/.", "https://ops:pw@qm.example:8443/a/b/y/"},
      {"encoded dot segments", base, "%2E%2e/d", "https://ops:pw@qm.example:8443/a/d"},
      {"above the root", base, "../../../../d", "https://ops:pw@qm.example:8443/d"},
      {"dot-dot alone", base, "..", "https://ops:pw@qm.example:8443/a/"},
      {"absolute path", base, "/z", "https://ops:pw@qm.example:8443/z"},
      {"absolute path with a backslash", base, "\\z\\y", "https://ops:pw@qm.example:8443/z/y"},
      {"query only", base, "?n=2", "https://ops:pw@qm.example:8443/a/b/c?n=2"},
      {"fragment only keeps the query", base, "#end", "https://ops:pw@qm.example:8443/a/b/c?q=1#end"},
      {"empty reference drops the fragment", base, "", "https://ops:pw@qm.example:8443/a/b/c?q=1"},
      {"blanks around are trimmed", base, " \t d \n", "https://ops:pw@qm.example:8443/a/b/d"},
      {"percent-encoding", base, "a b/\xC3\xA9?x=a b'#f g", "https://ops:pw@qm.example:8443/a/b/a%20b/%C3%A9?x=a%20b%27#f%20g"},
      {"another authority", base, "//Other.Example/z", "https://other.example/z"},
      {"another authority with backslashes", base, "\\\\other.example\\z", "https://other.example/z"},
      {"another authority, mixed slashes", base, "/\\other.example/z", "https://other.example/z"},
      {"another authority with user and IPv6", base, "//u@[0:0::1]:99/", "https://u@[::1]:99/"},
      {"absolute", base, "HTTP://Other.Example:80/z", "http://other.example/z"},
      {"absolute with the base's scheme", base, "https://other.example/z", "https://other.example/z"},
      {"the base's scheme without slashes is relative", base, "https:d", "https://ops:pw@qm.example:8443/a/b/d"},
      {"the base's scheme and a slash", base, "HTTPS:/z", "https://ops:pw@qm.example:8443/z"},
      {"another special scheme without slashes", base, "http:other.example", "http://other.example/"},
      {"ftp is read, not followed here", base, "ftp://files.example/f", "ftp://files.example/f"},
      {"user information in the reference", base, "https://qm.example@evil.example/", "https://qm.example@evil.example/"},
      {"a backslash ends the authority", base, "https://qm.example\\@evil.example/", "https://qm.example/@evil.example/"},
      {"base without a path", "https://qm.example", "d", "https://qm.example/d"},
      {"base ending in a slash", "https://qm.example/a/", "d", "https://qm.example/a/d"},
      {"non-special scheme", base, "mailto:ops@qm.example", std::nullopt},
      {"a colon after a letter names a scheme", base, "c:d", std::nullopt},
      {"another authority that does not parse", base, "//[::1/", std::nullopt},
      {"absolute that does not parse", base, "https://qm example/", std::nullopt},
      {"base outside the subset", "foo://h/a", "d", std::nullopt},
  };
  // clang-format on
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Url> base_url = parse_url_any_scheme(c.base);
    ASSERT_TRUE(base_url);
    std::optional<Url> url = parse_url(c.reference, *base_url);
    ASSERT_EQ(url.has_value(), c.expected.has_value());
    if (url) {
      EXPECT_EQ(serialize_url(*url), *c.expected);
    }
  }
}

TEST(Url, TheWrittenFormKeepsTheAuthorityAsGiven) {
  struct WrittenCase {
    const char* name;
    std::string input;
    std::string reference;  // read against the input when not empty
    std::string written;
  };
  // clang-format off
  const std::vector<WrittenCase> cases = {
      {"host letters and default port", "HTTPS://QM.Example:443/a b", "", "https://QM.Example:443/a%20b"},
      {"user information as given", "https://Ops:p%41ss@qm.example/", "", "https://Ops:p%41ss@qm.example/"},
      {"numeric host as given", "http://0x7F.1:8080", "", "http://0x7F.1:8080/"},
      {"IPv6 as given", "https://[0:0::1]/x", "", "https://[0:0::1]/x"},
      {"encoded host as given", "https://%71m.example/", "", "https://%71m.example/"},
      {"slashes after the scheme settled", "https:\\\\\\QM.example\\a\\..\\b", "", "https://QM.example/b"},
      {"no slashes after the scheme", "https:QM.example", "", "https://QM.example/"},
      {"relative reference keeps the base's", "https://QM.Example:443/a/b", "../c?x", "https://QM.Example:443/c?x"},
      {"a reference's own authority", "https://qm.example/a", "//Other:0443/z", "https://Other:0443/z"},
      {"the written authority ends at a backslash", "https://QM.Example\\@evil.example/", "", "https://QM.Example/@evil.example/"},
      {"other schemes", "foo://Host:8/x", "", "foo://Host:8/x"},
  };
  // clang-format on
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Url> url = parse_url_any_scheme(c.input);
    ASSERT_TRUE(url);
    if (!c.reference.empty()) url = parse_url(c.reference, *url);
    ASSERT_TRUE(url);
    EXPECT_EQ(serialize_url_as_written(*url), c.written);
    // The written form reads as the URL it was written from.
    std::optional<Url> again = parse_url_any_scheme(c.written);
    ASSERT_TRUE(again);
    EXPECT_EQ(serialize_url(*again), serialize_url(*url));
  }
}

TEST(Url, DefaultPorts) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("HTTPS"), std::nullopt);
}

TEST(Url, SpecialHosts) {
  EXPECT_EQ(parse_special_host("[0:0:0:0:0:0:0:0]"), "[::]");
  EXPECT_EQ(parse_special_host("[1::]"), "[1::]");
  EXPECT_EQ(parse_special_host("[::1.2.3.4]"), "[::102:304]");
  EXPECT_EQ(parse_special_host("[::1.2.3]"), std::nullopt);
  EXPECT_EQ(parse_special_host("[::01.2.3.4]"), std::nullopt);
  EXPECT_EQ(parse_special_host("0x"), "0.0.0.0");
  EXPECT_EQ(parse_special_host("1.2.3.4."), "1.2.3.4");
  EXPECT_EQ(parse_special_host("1..2"), std::nullopt);
  EXPECT_EQ(parse_special_host("09.1"), std::nullopt);
  EXPECT_EQ(parse_special_host("\xE2\x80\x8B"
                               "a.example"),
            "a.example");  // zero width space maps to nothing
  EXPECT_EQ(parse_special_host("%"), std::nullopt);
  EXPECT_EQ(parse_special_host("\xFF.example"), std::nullopt);  // not UTF-8: U+FFFD, disallowed
}

TEST(Url, DefaultAgentUrl) {
  const std::vector<UrlCase> cases = {
      {"8443 becomes 8444", "https://qm.example:8443", "https://qm.example:8444"},
      {"serialised form", "HTTPS://QM.Example:8443/", "https://qm.example:8444"},
      {"path kept", "https://qm.example:8443/base/", "https://qm.example:8444/base"},
      {"query kept", "http://qm.example:8443?x=1", "http://qm.example:8444/?x=1"},
      {"IPv6", "https://[::1]:8443", "https://[::1]:8444"},
      {"IPv4 written out", "https://127.1:8443", "https://127.0.0.1:8444"},
      {"no port", "https://qm.example", "https://qm.example"},
      {"no port, trailing slash", "https://qm.example/", "https://qm.example"},
      {"other port, text unchanged", "HTTPS://QM.example:9443///", "HTTPS://QM.example:9443"},
      {"not a URL", "not a url/", "not a url"},
      {"outside the subset", "foo://h:8443/", "foo://h:8443"},
      {"empty", "", ""},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(default_agent_url(c.input), *c.expected) << c.name;
}

TEST(Url, AnySchemeReadsFileAndOtherSchemes) {
  struct AnyCase {
    const char* name;
    std::string input;
    std::optional<std::string> serialised;
    std::string host;
    std::string path;
  };
  const std::vector<AnyCase> cases = {
      {"special schemes as parse_url", "HTTPS://Shop.Example:8443/a/../b?q#f", "https://shop.example:8443/b?q#f",
       "shop.example", "/b"},
      {"opaque path", "about:blank", "about:blank", "", "blank"},
      {"opaque path with query and fragment", "mailto:Ops@qm.example?subject=a b#x",
       "mailto:Ops@qm.example?subject=a%20b#x", "", "Ops@qm.example"},
      {"opaque path encoding", "data:text/plain,\xC3\xA9 x", "data:text/plain,%C3%A9 x", "", "text/plain,%C3%A9 x"},
      {"empty opaque path", "foo:", "foo:", "", ""},
      {"path without host", "foo:/a/./b/../c", "foo:/a/c", "", "/a/c"},
      {"path that looks like an authority", "foo:/.//a", "foo:/.//a", "", "//a"},
      {"opaque host kept as written", "chrome://Settings/a\\b?x", "chrome://Settings/a\\b?x", "Settings", "/a\\b"},
      {"authority with user and port", "foo://u:p@h%41st:99/x", "foo://u:p@h%41st:99/x", "h%41st", "/x"},
      {"empty path after the host", "foo://h", "foo://h", "h", ""},
      {"empty host", "foo:///x", "foo:///x", "", "/x"},
      {"IPv6 host", "foo://[0::1]:8/", "foo://[::1]:8/", "[::1]", "/"},
      {"file with an empty host", "file:///etc/hosts", "file:///etc/hosts", "", "/etc/hosts"},
      {"file with localhost", "file://LOCALHOST/a", "file:///a", "", "/a"},
      {"file with a host", "file://Server/share/x", "file://server/share/x", "server", "/share/x"},
      {"file with a drive letter", "file://C:/x", "file:///C:/x", "", "/C:/x"},
      {"file without slashes", "file:x\\y", "file:///x/y", "", "/x/y"},
      {"space in an opaque host", "foo://a b/", std::nullopt, "", ""},
      {"forbidden byte in an opaque host", "foo://a^b/", std::nullopt, "", ""},
      {"port without host", "foo://:80/", std::nullopt, "", ""},
      {"user without host", "foo://u@/", std::nullopt, "", ""},
      {"bad port", "foo://h:8x/", std::nullopt, "", ""},
      {"bad file host", "file://a b/", std::nullopt, "", ""},
      {"special scheme without host", "https://", std::nullopt, "", ""},
      {"relative reference", "/shop/cart", std::nullopt, "", ""},
      {"no scheme", "shop.example", std::nullopt, "", ""},
  };
  for (const AnyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Url> url = parse_url_any_scheme(c.input);
    ASSERT_EQ(url.has_value(), c.serialised.has_value());
    if (!url) continue;
    EXPECT_EQ(serialize_url(*url), *c.serialised);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
    std::optional<Url> again = parse_url_any_scheme(*c.serialised);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(serialize_url(*again), *c.serialised);
  }
  EXPECT_FALSE(parse_url_any_scheme("about:blank")->has_host);
  EXPECT_TRUE(parse_url_any_scheme("foo:///x")->has_host);
}

}  // namespace
}  // namespace qm::core

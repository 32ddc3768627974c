#include "core/printable_url.h"

#include <gtest/gtest.h>

#include "core/url.h"

namespace qm::core {
namespace {

TEST(PrintableUrl, ThePasswordIsHiddenAndTheRestKeptAsWritten) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"user and password", "https://ada:s3cretPW@qm.example/api/v1/me", "https://ada:***@qm.example/api/v1/me"},
      {"letters, port, query and fragment as written", "HTTPS://Ada:PW@QM.Example:0443/a b?x=a:b@c#f@g", "HTTPS://Ada:***@QM.Example:0443/a b?x=a:b@c#f@g"},
      {"a password without a user", "https://:pw@qm.example", "https://:***@qm.example"},
      {"the last @ ends the user information", "https://ada:p@ss:w@qm.example/", "https://ada:***@qm.example/"},
      {"the first : begins the password", "https://a@d:a:pw@qm.example/", "https://a@d:***@qm.example/"},
      {"an IPv6 host", "https://ada:pw@[::1]:8443/", "https://ada:***@[::1]:8443/"},
      {"no slashes after the scheme", "http:ada:pw@qm.example", "http:ada:***@qm.example"},
      {"backslashes after the scheme", "https:\\\\ada:pw@qm.example\\x", "https:\\\\ada:***@qm.example\\x"},
      {"blanks around", "  https://ada:pw@qm.example/ ", "  https://ada:***@qm.example/ "},
      {"a tab inside the password", "https://ada:p\tw@qm.example", "https://ada:***@qm.example"},
      {"a tab inside the scheme", "ht\ttps://ada:pw@qm.example/", "ht\ttps://ada:***@qm.example/"},
      {"a URL the reader refuses", "http://ada:pw@exa mple/ok", "http://ada:***@exa mple/ok"},
      {"a server URL and a path that is no URL", "https://ada:pw@qm.example:99999/x", "https://ada:***@qm.example:99999/x"},
      {"another scheme with an authority", "foo://ada:pw@host/x", "foo://ada:***@host/x"},
      {"another scheme: a backslash is no separator", "foo://ada:p\\w@host/x", "foo://ada:***@host/x"},
      {"a user alone", "https://ada@qm.example/", "https://ada@qm.example/"},
      {"an empty password", "https://ada:@qm.example/", "https://ada:@qm.example/"},
      {"an encoded colon is part of the user", "https://ada%3Apw@qm.example/", "https://ada%3Apw@qm.example/"},
      {"@ and : after the authority", "https://qm.example:8443/a:b@c", "https://qm.example:8443/a:b@c"},
      {"@ after a backslash", "https://qm.example:1\\a:b@c", "https://qm.example:1\\a:b@c"},
      {"@ in the query", "https://qm.example?u=a:b@c", "https://qm.example?u=a:b@c"},
      {"no authority", "mailto:ada:pw@qm.example", "mailto:ada:pw@qm.example"},
      {"a file URL's path", "file:/a:b@c", "file:/a:b@c"},
      {"a file URL's empty host", "file:///a:b@c", "file:///a:b@c"},
      {"no scheme", "ada:pw@qm.example", "ada:pw@qm.example"},
      {"no URL", "qm.example", "qm.example"},
      {"nothing", "", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(printable_url(c.text), c.shown) << c.name;
    // Whatever the URL reader takes for the password is hidden.
    if (std::optional<Url> read = parse_url_any_scheme(printable_url(c.text))) {
      EXPECT_TRUE(read->password.empty() || read->password == kHiddenPassword) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm::core

// open_url's scope: glob over the whole URL against the opener allow-list.
#include <gtest/gtest.h>

#include "host/base/glob.h"
#include "host/services/opener/open_url_rule.h"

namespace nb {
namespace {

const std::vector<std::string> kAllow = {"mailto:*", "tel:*", "http://*", "https://*"};

TEST(OpenUrlRule, AcceptsWebMailAndPhoneAddressesOnly) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://nebulark.example/settings", true},
           {"http://127.0.0.1:47800/", true},
           {"https://", true},
           {"mailto:pilot@nebulark.example", true},
           {"tel:+15551234", true},
           {"file:///etc/passwd", false},
           {"nebulark://localhost/index.html", false},
           {"javascript:alert(1)", false},
           {"steam://run/1", false},
           {"HTTPS://nebulark.example/", false},
           {" https://nebulark.example/", false},
           {"ftp://host/", false},
           {"", false},
       }) {
    auto allowed = check_open_url(c.url, kAllow);
    EXPECT_EQ(allowed.ok(), c.allowed) << c.url;
    if (!allowed) {
      // The refused URL is repeated unchanged at the end, so for the empty URL the text ends in a
      // space.
      EXPECT_EQ(allowed.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
}

TEST(Glob, MatchesTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"main", "main", true},
           {"main", "main2", false},
           {"main", "xmain", false},
           {"*", "", true},
           {"a*b*c", "axxbyyc", true},
           {"a*b*c", "axxbyy", false},
           {"a*c", "ac/cc/c", true},
           {"https://*.example/*", "https://a.b.example/x/y", true},
           {"https://*.example/*", "https://example/x", false},
           {"h?p", "hip", true},
           {"h?p", "hp", false},
           {"**x", "yyyx", true},
           {"", "", true},
           {"", "a", false},
           // A star in the text is text: the pattern's star still spans it.
           {"*a", "*ba", true},
       }) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
  // URL patterns take "?" literally.
  EXPECT_TRUE(glob_match("/a?b", "/a?b", Glob::StarOnly));
  EXPECT_FALSE(glob_match("/a?b", "/axb", Glob::StarOnly));
  // Many stars against a long miss finish quickly (no exponential backtracking).
  EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

}  // namespace
}  // namespace nb

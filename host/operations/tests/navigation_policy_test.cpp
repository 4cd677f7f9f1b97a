// Which navigations the web view may make: only to our own page; new windows
// never, with web addresses handed to the browser.
#include <gtest/gtest.h>

#include "host/operations/navigation_policy.h"

namespace nb {
namespace {

// Asks about each address twice, as a navigation in place and as a new window, because the
// verdicts differ: our own page loads in place but is refused a window, and a web address is the
// reverse.
TEST(NavigationPolicy, OnlyOurPageLoadsAndOnlyWebAddressesLeaveForTheBrowser) {
  using V = NavigationVerdict;
  struct Case {
    const char* url;
    V in_place;
    V new_window;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"nebulark://localhost/", V::Load, V::Refuse},
           {"nebulark://localhost", V::Load, V::Refuse},
           {"nebulark://localhost/index.html?x#y", V::Load, V::Refuse},
           {"nebulark://localhost.evil.example/", V::Refuse, V::Refuse},
           {"nebulark://localhost@evil.example/", V::Refuse, V::Refuse},
           {"nebulark://localhost:8080/", V::Refuse, V::Refuse},
           {"nebulark://other/", V::Refuse, V::Refuse},
           {"https://nebulark.example/login", V::Refuse, V::OpenInBrowser},
           {"http://127.0.0.1:47800/settings", V::Refuse, V::OpenInBrowser},
           {"about:blank", V::Refuse, V::Refuse},
           {"data:text/html,<p>x", V::Refuse, V::Refuse},
           {"file:///etc/passwd", V::Refuse, V::Refuse},
           {"javascript:alert(1)", V::Refuse, V::Refuse},
           {"mailto:crew@nebulark.example", V::Refuse, V::Refuse},
           {"", V::Refuse, V::Refuse},
       }) {
    EXPECT_EQ(decide_navigation(c.url, false, "nebulark://localhost"), c.in_place) << c.url;
    EXPECT_EQ(decide_navigation(c.url, true, "nebulark://localhost"), c.new_window) << c.url;
  }
}

}  // namespace
}  // namespace nb

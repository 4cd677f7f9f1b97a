// The permission set: its groups, its scopes and the derived allow-lists.
#include <gtest/gtest.h>

#include <map>

#include "host/operations/operation_table.h"
#include "host/operations/permission_set.h"

namespace nb {
namespace {

// Pins the group data, so an entry added, lost or moved between groups shows up as a changed
// count. Adjust the numbers here together with the data.
TEST(PermissionSet, HoldsTheGroupsWithTheirSizes) {
  const PermissionSet set = make_permission_set("https://nebulark.example");
  const std::map<std::string, std::size_t> expected = {
      {"main window, changes", 9}, {"main window, queries", 27}, {"web views", 4},
      {"application", 8},          {"events", 4},                {"images", 5},
      {"menus", 22},               {"paths", 8},                 {"resources", 1},
      {"tray", 12},                {"notifications", 16},        {"link opener", 2},
      {"process", 2},              {"updates", 4},               {"launch at login", 3},
      {"HTTP", 5},                 {"alarm attention", 1}};
  // Groups are keyed by name, so two with the same name would overwrite each other; the total at
  // the end would then still give the mismatch away.
  std::map<std::string, std::size_t> actual;
  std::set<std::string> names;
  for (const auto& group : set.groups) {
    actual[group.name] = group.entries.size();
    for (const auto& entry : group.entries) {
      // The set spans all groups, so an operation may appear once overall, not once per group.
      EXPECT_TRUE(names.insert(entry.operation).second) << "duplicate " << entry.operation;
      EXPECT_EQ(entry.window_pattern, "main");
      EXPECT_TRUE(entry.local_page_only);
    }
  }
  EXPECT_EQ(actual, expected);
  // The sum of the seventeen sizes above.
  EXPECT_EQ(set.entry_count(), 133u);
}

TEST(PermissionSet, PermitsEveryOperationOfTheTableItGuards) {
  // An operation the table leaves to the permission set without an entry
  // there could never be called.
  const PermissionSet set = make_permission_set("https://nebulark.example");
  for (const OperationSpec& op : program_operations()) {
    // Operations open to every page are skipped, as they need no entry.
    if (op.caller != Caller::kPermissionSet) continue;
    EXPECT_TRUE(set.permits(op.name, "main", "nebulark://localhost/")) << op.name;
  }
}

TEST(PermissionSet, ScopeIsTheMainWindowOfOurOwnPage) {
  const PermissionSet set = make_permission_set("https://nebulark.example");
  struct Case {
    const char* label;
    const char* url;
    bool permitted;
  };
  // The URL cases turn on what follows the origin: nothing, '/' and '?' are accepted, while '.',
  // ':' and a letter make it another host or port. "main2" shows that the window pattern must
  // cover the whole label.
  for (const Case& c : std::initializer_list<Case>{
           {"main", "nebulark://localhost", true},
           {"main", "nebulark://localhost/index.html?x=1#y", true},
           {"main", "nebulark://localhost?x", true},
           {"other", "nebulark://localhost/", false},
           {"main2", "nebulark://localhost/", false},
           {"main", "https://localhost/", false},
           {"main", "nebulark://localhost.evil.example/", false},
           {"main", "nebulark://localhost:8080/", false},
           {"main", "nebulark://localhostx/", false},
           {"main", "", false},
       }) {
    EXPECT_EQ(set.permits("hide_window", c.label, c.url), c.permitted) << c.label << " " << c.url;
  }
  // Right window and right page, but no entry for this name, so the answer is no.
  EXPECT_FALSE(set.permits("close_window", "main", "nebulark://localhost/"));
}

// Feeds in site URLs with ports, user info and an IPv6 address, and compares the complete lists,
// order included.
TEST(PermissionSet, AllowListsComeFromTheWebSiteHostAndPort) {
  struct Case {
    const char* website;
    const char* host;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://nebulark.example", "nebulark.example"},
           {"https://nebulark.example:8443/path?q", "nebulark.example:8443"},
           {"https://nebulark.example:443/", "nebulark.example"},
           {"https://localhost:47443", "localhost:47443"},
           {"https://[::1]:47443/", "[::1]:47443"},
           {"https://user:pw@nebulark.example/", "nebulark.example"},
           {"http://127.0.0.1:47800", "127.0.0.1:47800"},
       }) {
    // The site's own scheme affects just the default port: the last case is an http URL and still
    // gives https patterns.
    const PermissionSet set = make_permission_set(c.website);
    const std::string host = c.host;
    EXPECT_EQ(set.http_allow,
              (std::vector<std::string>{"http://localhost:*/*", "http://127.0.0.1:*/*",
                                        "http://192.168.*.*:*/*", "http://10.*.*.*:*/*",
                                        "https://" + host + "/*", "https://*." + host + "/*"}))
        << c.website;
    EXPECT_EQ(set.opener_allow,
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  }
  // Each URL fails at a different step: no "://", an empty authority, and a port that is not a
  // number. All three end as an empty host, which throws.
  EXPECT_THROW(make_permission_set("not a url"), std::runtime_error);
  EXPECT_THROW(make_permission_set("https:///path"), std::runtime_error);
  EXPECT_THROW(make_permission_set("https://nebulark.example:x/"), std::runtime_error);
}

}  // namespace
}  // namespace nb

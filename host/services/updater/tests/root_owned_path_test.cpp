// The rule for a file root is to run: the file and every folder up to "/"
// owned by root and writable by nobody else, tried on made-up chains.
#include <gtest/gtest.h>

#include <map>

#include "host/services/updater/root_owned_path.h"

using namespace nb;
using namespace nb::updater;
namespace fs = std::filesystem;

namespace {

using Kind = PathNode::Kind;

// Tries check_root_owned_path on invented folder chains, so the rule can be tested without being
// root or touching the disk. This map is a chain that passes; each case copies it, changes at most
// one node and hands it over through fake() as the function that looks nodes up. The check then
// has to succeed or give one exact message.
const std::map<std::string, PathNode> kTrusted = {
    {"/", {Kind::directory, 0, 0755}},
    {"/opt", {Kind::directory, 0, 0755}},
    {"/opt/app", {Kind::directory, 0, 0755}},
    {"/opt/app/helper", {Kind::regular, 0, 0755}},
};

StatNode fake(std::map<std::string, PathNode> chain) {
  // The lambda owns its copy of the chain, so the returned function does not depend on the
  // caller's map; an unlisted path fails as a missing file would.
  return [chain = std::move(chain)](const fs::path& p) -> Outcome<PathNode> {
    auto it = chain.find(p.string());
    if (it == chain.end()) return Failure{p.string() + ": No such file or directory"};
    return it->second;
  };
}

}  // namespace

TEST(RootOwnedPath, WholeChainMustBeRootsAlone) {
  // Some rows also fix the order of the tests: a link with mode 0777 must be reported as a link,
  // not as writable, and /opt/x/../app/helper is refused for its form although /opt/x is not in
  // the chain.
  struct Case {
    std::string name, path, changed;  // `changed` gets `node`
    // Kind, owner and mode. 0775 differs from 0755 just by the group's write bit 020, which is
    // enough for a refusal, while 0700 only takes rights away and passes.
    PathNode node;
    std::string error;  // empty: trusted
  } cases[] = {
      {"all root, 0755", "/opt/app/helper", "", {}, ""},
      {"private folders are fine", "/opt/app/helper", "/opt/app", {Kind::directory, 0, 0700}, ""},
      {"helper owned by the player", "/opt/app/helper", "/opt/app/helper",
       {Kind::regular, 1000, 0755}, "`/opt/app/helper` is not owned by root"},
      {"helper group-writable", "/opt/app/helper", "/opt/app/helper", {Kind::regular, 0, 0775},
       "`/opt/app/helper` is writable by others than root"},
      {"application folder owned by the player", "/opt/app/helper", "/opt/app",
       {Kind::directory, 1000, 0755}, "`/opt/app` is not owned by root"},
      {"parent writable by all, even sticky", "/opt/app/helper", "/opt",
       {Kind::directory, 0, 01777}, "`/opt` is writable by others than root"},
      {"root folder group-writable", "/opt/app/helper", "/", {Kind::directory, 0, 0775},
       "`/` is writable by others than root"},
      {"a folder on the way is a link", "/opt/app/helper", "/opt", {Kind::symlink, 0, 0777},
       "`/opt` is a symbolic link"},
      {"the helper is a link", "/opt/app/helper", "/opt/app/helper", {Kind::symlink, 0, 0777},
       "`/opt/app/helper` is a symbolic link"},
      {"the helper is a folder", "/opt/app/helper", "/opt/app/helper",
       {Kind::directory, 0, 0755}, "`/opt/app/helper` is not a regular file"},
      {"a file on the way", "/opt/app/helper", "/opt/app", {Kind::other, 0, 0755},
       "`/opt/app` is not a folder"},
      {"missing", "/opt/app/other", "", {}, "/opt/app/other: No such file or directory"},
      {"relative", "opt/app/helper", "", {}, "`opt/app/helper` is not a plain absolute path"},
      {"dot-dot", "/opt/x/../app/helper", "", {},
       "`/opt/x/../app/helper` is not a plain absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chain = kTrusted;
    // An empty changed leaves the good chain alone, for cases where the path itself is what
    // varies.
    if (!c.changed.empty()) chain[c.changed] = c.node;
    auto checked = check_root_owned_path(c.path, fake(chain));
    if (c.error.empty()) EXPECT_TRUE(checked) << checked.error();
    else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

// The desktop's default handler for a link, started through GIO: a handler
// registered in a private data folder records the environment it was given.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/services/opener/default_handler.h"
#include "host/shell/engine_switches.h"

namespace nb {
namespace {

// Gives an empty string when the file cannot be opened, so a record that never appeared fails the
// XDG_DATA_HOME check below.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(DefaultHandler, StartsTheHandlerWithoutTheWebEngineSwitches) {
  gchar* root = g_dir_make_tmp("nb-opener-XXXXXX", nullptr);
  ASSERT_NE(root, nullptr);
  const std::string dir = root;
  g_free(root);
  g_mkdir_with_parents((dir + "/data/applications").c_str(), 0700);
  g_mkdir_with_parents((dir + "/config").c_str(), 0700);
  const std::string record = dir + "/environment";
  write_file(dir + "/handler.sh", "#!/bin/sh\nenv > \"" + record + ".part\" && mv \"" + record +
                                      ".part\" \"" + record + "\"\n");
  g_chmod((dir + "/handler.sh").c_str(), 0700);
  write_file(dir + "/data/applications/nb-test-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + dir +
                 "/handler.sh %u\nMimeType=x-scheme-handler/https;\n");
  write_file(dir + "/config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/https=nb-test-browser.desktop\n");
  g_setenv("XDG_DATA_HOME", (dir + "/data").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), TRUE);
  g_unsetenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
  g_unsetenv("JSC_useDFGJIT");
  g_unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  g_unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  set_web_engine_switches();
  ASSERT_EQ(web_engine_switches_set().size(), 4u);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::string failure = "not answered";
  open_with_default_handler("https://nebulark.example/settings", [&](Outcome<Done> opened) {
    failure = opened ? "" : opened.error();
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  EXPECT_EQ(failure, "");
  for (int i = 0; i < 500 && !g_file_test(record.c_str(), G_FILE_TEST_EXISTS); ++i) g_usleep(10000);
  g_main_loop_unref(loop);

  const std::string environment = "\n" + read_file(record);
  EXPECT_NE(environment.find("\nXDG_DATA_HOME="), std::string::npos) << "the user's environment is passed on";
  EXPECT_EQ(environment.find("\nWEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR="), std::string::npos);
  EXPECT_EQ(environment.find("\nJSC_useDFGJIT="), std::string::npos);
  EXPECT_EQ(environment.find("\nWEBKIT_DISABLE_COMPOSITING_MODE="), std::string::npos);
  EXPECT_EQ(environment.find("\nWEBKIT_DISABLE_DMABUF_RENDERER="), std::string::npos);
  // This process keeps them for the web engine's own helpers.
  EXPECT_STREQ(g_getenv("JSC_useDFGJIT"), "0");

  gchar* argv[] = {const_cast<gchar*>("rm"), const_cast<gchar*>("-rf"), const_cast<gchar*>(dir.c_str()), nullptr};
  g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace nb

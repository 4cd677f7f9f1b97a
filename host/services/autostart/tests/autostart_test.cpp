// The autostart entry: its life cycle on disk, and an Exec line that a
// desktop-entry reader turns back into the exact program path.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/services/autostart/autostart_entry.h"

namespace nb {
namespace {

namespace fs = std::filesystem;

std::string error_of(const Outcome<Done>& done) { return done ? "" : done.error(); }

class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nb-autostart-XXXXXX";
    root_ = mkdtemp(pattern);
    config_ = root_ + "/config";
    program_ = root_ + "/nebulark-companion";
    std::ofstream(program_) << "#!/bin/sh\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  AutostartEntry entry() const { return AutostartEntry(config_, "com.example.app", "Nebulark Companion"); }
  std::string entry_path() const { return config_ + "/autostart/com.example.app.desktop"; }

  std::string root_, config_, program_;
};

TEST_F(Autostart, EnableDisableCycle) {
  struct Step {
    const char* op;
    bool enabled_after;
  };
  const Step steps[] = {{"enable", true}, {"enable", true}, {"disable", false}, {"disable", false}};
  EXPECT_FALSE(entry().is_enabled());
  for (const Step& s : steps) {
    auto done = std::string(s.op) == "enable" ? entry().enable(program_) : entry().disable();
    EXPECT_EQ(error_of(done), "") << s.op;
    EXPECT_EQ(entry().is_enabled(), s.enabled_after) << s.op;
    EXPECT_EQ(fs::exists(entry_path()), s.enabled_after) << s.op;
  }
}

TEST_F(Autostart, EntryIsAnApplicationNamedForTheProgram) {
  ASSERT_EQ(error_of(entry().enable(program_)), "");
  g_autoptr(GKeyFile) kf = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(kf, entry_path().c_str(), G_KEY_FILE_NONE, nullptr));
  g_autofree char* type = g_key_file_get_string(kf, "Desktop Entry", "Type", nullptr);
  g_autofree char* name = g_key_file_get_string(kf, "Desktop Entry", "Name", nullptr);
  EXPECT_STREQ(type, "Application");
  EXPECT_STREQ(name, "Nebulark Companion");
  EXPECT_TRUE(g_key_file_get_boolean(kf, "Desktop Entry", "X-GNOME-Autostart-enabled", nullptr));
}

TEST_F(Autostart, ForeignFileCountsAsEnabledAndIsReplacedOrRemoved) {
  fs::create_directories(config_ + "/autostart");
  std::ofstream(entry_path()) << "written by someone else";
  EXPECT_TRUE(entry().is_enabled());
  ASSERT_EQ(error_of(entry().enable(program_)), "");
  std::ifstream in(entry_path());
  std::string first_line;
  std::getline(in, first_line);
  EXPECT_EQ(first_line, "[Desktop Entry]");
  ASSERT_EQ(error_of(entry().disable()), "");
  EXPECT_FALSE(fs::exists(entry_path()));
}

TEST_F(Autostart, ErrorsNameThePathOrTheProblem) {
  EXPECT_EQ(error_of(entry().enable(root_ + "/missing")), "app path doesn't exist: " + root_ + "/missing");
  fs::current_path(root_);
  EXPECT_EQ(error_of(entry().enable("nebulark-companion")), "app path is not absolute: nebulark-companion");

  AutostartEntry homeless(std::nullopt, "com.example.app", "Nebulark Companion");
  EXPECT_FALSE(homeless.enable(program_));
  EXPECT_FALSE(homeless.is_enabled());

  // A file where the autostart folder should be: the file system's message.
  fs::create_directories(config_);
  std::ofstream(config_ + "/autostart") << "";
  EXPECT_EQ(error_of(entry().enable(program_)), "Not a directory");
  EXPECT_FALSE(entry().is_enabled());
}

// Exec as a launcher reads it: string escapes (GKeyFile), quoting
// (g_shell_parse_argv), then field codes ("%%" is a literal "%").
std::vector<std::string> parsed_exec(const std::string& path) {
  g_autoptr(GKeyFile) kf = g_key_file_new();
  if (!g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, nullptr)) return {};
  g_autofree char* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
  if (!exec) return {};
  int argc = 0;
  char** argv = nullptr;
  if (!g_shell_parse_argv(exec, &argc, &argv, nullptr)) return {};
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string arg;
    for (const char* p = argv[i]; *p; ++p) {
      if (p[0] == '%' && p[1] == '%') ++p;
      arg += *p;
    }
    args.push_back(arg);
  }
  g_strfreev(argv);
  return args;
}

TEST_F(Autostart, ExecRoundTripsUnusualPaths) {
  const char* folders[] = {
      "Nebulark Companion",  "rock & roll",       "100% \"done\"",   "it's $HOME `here`",
      "back\\slash\\\\two",  "semi;colon|pipe*?", "tab\there",       "new\nline",
      "#hash ~tilde (x) <y>",
  };
  for (const char* folder : folders) {
    std::string dir = root_ + "/" + folder;
    fs::create_directories(dir);
    std::string program = dir + "/nebulark companion";
    std::ofstream(program) << "";
    ASSERT_EQ(error_of(entry().enable(program)), "") << folder;
    EXPECT_EQ(parsed_exec(entry_path()), std::vector<std::string>{program}) << folder;
  }
}

}  // namespace
}  // namespace nb

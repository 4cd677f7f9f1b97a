// Drives the tray item from a test: runs it on a GTK main loop with a small
// test icon, prints each click and menu choice on stdout, and takes commands on
// stdin ("tooltip <C-escaped text>", "fallback?"). "Quit" ends it with 0.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/window_tray/tray_item.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::vector<std::uint8_t> test_icon() {
  // Opaque red with one marked corner pixel, so byte order shows.
  std::vector<std::uint8_t> rgba(32 * 32 * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 0xff, rgba[i + 3] = 0xff;
  rgba[0] = 0x11, rgba[1] = 0x22, rgba[2] = 0x33, rgba[3] = 0x44;
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const std::vector<std::uint8_t> icon = test_icon();
  nb::TrayItem item({"com.nebulark.companion", "Nebulark Companion", "Nebulark Companion", 32, 32, icon.data()},
                    {[] { say("activate"); },
                     [](std::string_view id) {
                       say("menu " + std::string(id));
                       if (id == "quit") gtk_main_quit();
                     }});

  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(
      in, GIOCondition(G_IO_IN | G_IO_HUP),
      +[](GIOChannel* channel, GIOCondition, gpointer user) -> gboolean {
        auto* item = static_cast<nb::TrayItem*>(user);
        gchar* raw = nullptr;
        if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
          gtk_main_quit();
          return FALSE;
        }
        std::string line(raw);
        g_free(raw);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("tooltip ", 0) == 0) {
          gchar* text = g_strcompress(line.c_str() + std::strlen("tooltip "));
          item->set_tooltip(text);
          g_free(text);
          say("tooltip set");
        } else if (line == "fallback?") {
          say(item->fallback_visible() ? "fallback on" : "fallback off");
        }
        return TRUE;
      },
      &item);
  say("ready");
  gtk_main();
  g_io_channel_unref(in);
  return 0;
}

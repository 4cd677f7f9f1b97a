// Drives the tray item from a test: runs it on a GTK main loop with test art
// (one solid colour per size), prints each click and menu choice on stdout, and takes commands on
// stdin ("tooltip <C-escaped text>", "fallback?"). "Quit" ends it with 0.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/window_tray/tray_item.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Opaque art of one colour for each size: 32 red, 48 green, 64 blue, 128
// yellow; the 32 px art marks its first pixel, so byte order shows.
std::vector<std::pair<int, std::string>> test_art() {
  const struct {
    int size;
    guint8 r, g, b;
  } colours[] = {{32, 0xff, 0, 0}, {48, 0, 0xff, 0}, {64, 0, 0, 0xff}, {128, 0xff, 0xff, 0}};
  std::vector<std::pair<int, std::string>> files;
  for (const auto& c : colours) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, c.size, c.size);
    gdk_pixbuf_fill(pixbuf, (guint32(c.r) << 24) | (guint32(c.g) << 16) | (guint32(c.b) << 8) | 0xff);
    if (c.size == 32) {
      guchar* first = gdk_pixbuf_get_pixels(pixbuf);
      first[0] = 0x11, first[1] = 0x22, first[2] = 0x33, first[3] = 0x44;
    }
    gchar* png = nullptr;
    gsize length = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &png, &length, "png", nullptr, nullptr);
    files.emplace_back(c.size, std::string(png, length));
    g_free(png);
    g_object_unref(pixbuf);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const auto files = test_art();
  std::vector<nb::IconArt> art;
  for (const auto& [size, file] : files)
    art.push_back({size, reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  nb::TrayItem item({"com.nebulark.companion", "Nebulark Companion", "Nebulark Companion", art},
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

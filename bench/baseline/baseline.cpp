// The floor the web engine allows: a bare GTK 3 + WebKitGTK window, shaped
// like the bar (400 x 40, undecorated, transparent, above others), showing
// the same embedded page from memory, with no services, tray or bridge.
// NB_BENCH_BASELINE_SOFTWARE=1 (the bench's default) makes it paint in
// software as the program does, for comparing with an equally configured view.
#include <cstdlib>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/assets/asset_scheme_webkit.h"
#include "host/assets/asset_table.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Nebulark Companion");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 40);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);

  WebKitWebContext* context = webkit_web_context_get_default();
  nb::register_asset_scheme(context, nb::embedded_assets());
  GtkWidget* view = webkit_web_view_new_with_context(context);
  if (const char* software = std::getenv("NB_BENCH_BASELINE_SOFTWARE"); software && *software == '1') {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "nebulark://localhost/");

  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

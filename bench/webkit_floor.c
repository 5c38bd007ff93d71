/* The floor the idle benchmark holds the program against: bare GTK and one WebKitGTK view with
 * a small page, in a window that is never shown. Built by bench/idle_bench.py. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body><p>floor</p></body></html>", NULL);
  gtk_main();
  return 0;
}

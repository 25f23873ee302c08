// The floor the lintel is measured against: one window like the lintel's (820 x 900 as the
// lintel's is made and kept, undecorated, transparent, above the others, top centre, taking the
// pointer only over its pill) with one web view showing a small static page from a custom
// scheme. Prints "LOADED <load event, epoch ms> <time origin> <first contentful paint>" once the
// page has loaded and first drawn.
// With --tick the pill shows the seconds, changing once a second: what one paint a second costs.
// With --poll the page asks the view's host what the collapsed lintel asks the core at rest, as
// often, and the host answers at once: what the round trips cost. Every 500 ms the volume, every
// second what plays, every 1.5 s the clipboard's counter and then its text and picture (an empty
// clipboard is read again each round), every 4 s the battery, every 5 s the network, every 30 s
// the memory.
// Usage: floor_view [width height] [--accelerated] [--tick] [--poll]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kPillWidth = 340, kPillHeight = 32;

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; background: transparent; overflow: hidden; }
.pill { margin: 0 auto; width: 340px; height: 32px; border-radius: 0 0 16px 16px; background: #0b0b0d;
        color: rgba(255,255,255,0.9); font: 600 13px sans-serif; display: flex; align-items: center;
        justify-content: center; }
</style></head><body><div class="pill">12:00</div>
<script>
const polls = location.search.includes('poll'), ticks = location.search.includes('tick');
const pill = document.querySelector('.pill');
const ask = (cmd) => webkit.messageHandlers.poll.postMessage({cmd, args: {}});
// On one grid of half seconds, as the lintel runs its polls and its clock.
let turn = Math.floor(Date.now() / 500);
const step = () => {
  turn += 1;
  if (ticks && turn % 2 === 0) pill.textContent = new Date().toTimeString().slice(0, 8);
  if (polls) {
    ask('get_audio_info');
    if (turn % 2 === 0) ask('get_media_info');
    if (turn % 3 === 0) ask('get_clipboard_sequence').then(() => (ask('get_clipboard_text'), ask('get_clipboard_image')));
    if (turn % 8 === 0) ask('get_battery_info');
    if (turn % 10 === 0) ask('get_network_status');
    if (turn % 60 === 0) ask('get_system_stats');
  }
  setTimeout(step, (turn + 1) * 500 + 5 - Date.now());
};
if (polls || ticks) setTimeout(step, (turn + 1) * 500 + 5 - Date.now());
addEventListener('load', () => setTimeout(() => {
  const loaded = Math.round(performance.timeOrigin + performance.now());
  new PerformanceObserver((list, observer) => {
    const paint = list.getEntriesByName('first-contentful-paint')[0];
    if (!paint) return;
    observer.disconnect();
    webkit.messageHandlers.floor.postMessage('LOADED ' + loaded + ' ' + Math.round(performance.timeOrigin) + ' ' +
      Math.round(performance.timeOrigin + paint.startTime));
  }).observe({ type: 'paint', buffered: true });
}));
</script></body></html>)";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, std::strlen(kPage), nullptr);
  webkit_uri_scheme_request_finish(request, stream, std::strlen(kPage), "text/html");
  g_object_unref(stream);
}

gboolean on_poll(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  char* asked = jsc_value_to_json(value, 0);
  g_free(asked);
  JSCValue* answer = jsc_value_new_from_json(jsc_value_get_context(value),
                                             R"({"ok":true,"value":{"volume":0.5,"muted":false}})");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int width = 820, height = 900;
  bool accelerated = false;
  bool tick = false;
  bool poll = false;
  int numbers = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--accelerated") == 0) {
      accelerated = true;
    } else if (std::strcmp(argv[i], "--tick") == 0) {
      tick = true;
    } else if (std::strcmp(argv[i], "--poll") == 0) {
      poll = true;
    } else if (numbers == 0) {
      width = std::atoi(argv[i]), ++numbers;
    } else {
      height = std::atoi(argv[i]), ++numbers;
    }
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, width, height};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  gtk_window_move(GTK_WINDOW(window), area.x + (area.width - width) / 2, area.y);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "poll", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::poll", G_CALLBACK(on_poll),
                   nullptr);
  WebKitSettings* settings = webkit_settings_new();
  if (!accelerated) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "settings", settings,
                                            nullptr));
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  gtk_container_add(GTK_CONTAINER(window), view);
  // The pill and the strip below it take the pointer; the rest lets it through, as the lintel's.
  const cairo_rectangle_int_t pill{(width - kPillWidth) / 2, 0, kPillWidth, kPillHeight + 14};
  cairo_region_t* input = cairo_region_create_rectangle(&pill);
  gtk_widget_input_shape_combine_region(window, input);
  cairo_region_destroy(input);
  std::string page = "floor://page/index.html?";
  if (tick) page += "tick,";
  if (poll) page += "poll";
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

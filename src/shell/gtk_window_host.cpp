#include "shell/gtk_window_host.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "app/assets.h"
#include "app/definition.h"
#include "log/log.h"
#include "shell/bounding_shape.h"
#include "shell/gtk_shell.h"
#include "shell/media_permission.h"
#include "shell/scale.h"
#include "shell/webkit_bridge.h"
#include "shell/webview_hardening.h"
#include "shell/x11_frame.h"

namespace tirvane_lib::shell {
namespace {

constexpr std::string_view kTarget = "tirvane_lib";

GdkMonitor* primary_gdk_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  // No primary named by the server: the monitor at the root origin stands for it.
  return gdk_display_get_monitor_at_point(display, 0, 0);
}

// Root coordinates of the virtual screen's origin: the primary monitor's top-left corner.
Point screen_origin(GdkDisplay* display) {
  GdkMonitor* monitor = primary_gdk_monitor(display);
  if (!monitor) return {};
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  return {area.x, area.y};
}

Monitor to_monitor(GdkMonitor* monitor, Point origin, double scale) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int factor = gdk_monitor_get_scale_factor(monitor);
  return {{area.x * factor - origin.x, area.y * factor - origin.y},
          {static_cast<std::uint32_t>(std::max(0, area.width * factor)),
           static_cast<std::uint32_t>(std::max(0, area.height * factor))},
          scale};
}

// GTK takes sizes as int; X11 windows end at 32767.
constexpr double kMaxWindowSide = 32767;

// One of the engine's switchable features, by its identifier; an engine without it is left as it
// is, with a warning.
void set_feature(WebKitSettings* settings, std::string_view identifier, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    found = identifier == webkit_feature_get_identifier(feature);
    if (found) webkit_settings_set_feature_enabled(settings, feature, enabled);
  }
  webkit_feature_list_unref(features);
  if (!found) logging::warn(kTarget, "the web view has no feature {}", identifier);
}

}  // namespace

namespace {

// The web view's settings and process events as the program steers them; its handlers are the
// window's.
class WebKitView final : public WebView {
 public:
  void attach(WebKitWebView* view) { view_ = view; }
  void detach() { view_ = nullptr; }

  void set_dev_tools_enabled(bool enabled) override {
    if (!view_) return;
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), enabled);
  }
  void set_default_context_menus_enabled(bool enabled) override { menus_ = enabled; }
  void set_browser_accelerator_keys_enabled(bool enabled) override { keys_ = enabled; }
  bool dev_tools_enabled() const override {
    return view_ &&
           webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view_));
  }
  bool default_context_menus_enabled() const override { return menus_; }
  bool browser_accelerator_keys_enabled() const override { return keys_; }
  void on_process_event(std::function<void(WebProcessEvent)> handler) override {
    process_event_ = std::move(handler);
  }

  // The browser's handling of a right click, and of a key, unless the page has taken it.
  bool refuses_menu() const { return !menus_; }
  bool refuses_key(const GdkEventKey& event) const {
    return !keys_ && is_browser_accelerator(keystroke(event));
  }
  void process_event(WebProcessEvent event) const {
    if (process_event_) process_event_(event);
  }

 private:
  WebKitWebView* view_ = nullptr;
  bool menus_ = true;
  bool keys_ = true;
  std::function<void(WebProcessEvent)> process_event_;
};

class WebViewWindow final : public GtkWindowHost {
 public:
  WebViewWindow(GtkShell& shell, const app::WindowDef& def, WebKitWebContext* context, double scale)
      : shell_(shell),
        label_(def.label),
        ends_program_on_close_(def.ends_program_on_close),
        grants_{.media = def.media_capture, .geolocation = def.geolocation},
        scale_(scale) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, std::string(def.title).c_str());
    gtk_window_set_default_size(window_, physical(def.width), physical(def.height));
    gtk_window_set_resizable(window_, def.resizable);
    gtk_window_set_decorated(window_, def.decorations);
    gtk_window_set_keep_above(window_, def.always_on_top);
    gtk_window_set_skip_taskbar_hint(window_, def.skip_taskbar);
    gtk_window_set_skip_pager_hint(window_, def.skip_taskbar);
    gtk_window_set_focus_on_map(window_, def.focus);
    if (def.centered) {
      gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    } else {
      gtk_window_move(window_, 0, 0);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (std::string_view script : app::injected_scripts()) {
      WebKitUserScript* user_script =
          webkit_user_script_new(std::string(script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user_script);
      webkit_user_script_unref(user_script);
    }
    const std::string handler(kMessageHandler);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                           nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&WebViewWindow::on_message), this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (!def.throttle_when_hidden) set_feature(settings, "HiddenPageDOMTimerThrottling", false);
    if (def.media_capture) {
      webkit_settings_set_enable_media_stream(settings, TRUE);
      if (mock_capture_devices()) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    }
    if (!def.accelerated) {
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content, "settings", settings,
                                         nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    web_.attach(view_);
    // CSS pixels are logical pixels.
    webkit_web_view_set_zoom_level(view_, scale_);

    if (def.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
        gtk_widget_set_visual(GTK_WIDGET(window_), visual);
      }
      gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view_, &clear);
      screen_ = screen;
      g_signal_connect(screen_, "composited-changed",
                       G_CALLBACK(&WebViewWindow::on_composited_changed), this);
    } else if (def.background) {
      GdkRGBA color{def.background->r / 255.0, def.background->g / 255.0, def.background->b / 255.0,
                    1.0};
      webkit_web_view_set_background_color(view_, &color);
    }

    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebViewWindow::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&WebViewWindow::on_create), nullptr);
    // Without a handler the engine refuses every request, which a window that allows none keeps.
    if (grants_.media || grants_.geolocation) {
      g_signal_connect(view_, "permission-request", G_CALLBACK(&on_permission_request), &grants_);
    }
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebViewWindow::on_load_changed), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&WebViewWindow::on_context_menu), this);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(&WebViewWindow::on_process_terminated), this);
    g_signal_connect(view_, "notify::is-web-process-responsive",
                     G_CALLBACK(&WebViewWindow::on_responsive_changed), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&WebViewWindow::on_key_press), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&WebViewWindow::on_destroy), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(&WebViewWindow::on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&WebViewWindow::on_state), this);
    g_signal_connect(window_, "unmap-event", G_CALLBACK(&WebViewWindow::on_unmap), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(&WebViewWindow::on_map), this);
    gtk_widget_add_events(GTK_WIDGET(window_), GDK_POINTER_MOTION_MASK | GDK_BUTTON_RELEASE_MASK |
                                                   GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(&WebViewWindow::on_drag_motion),
                     this);
    // The view takes the pointer's events before its window sees them; both tell where the
    // pointer is, and neither handler keeps an event from the page.
    for (GtkWidget* widget : {GTK_WIDGET(window_), GTK_WIDGET(view_)}) {
      g_signal_connect(widget, "enter-notify-event", G_CALLBACK(&WebViewWindow::on_crossing), this);
      g_signal_connect(widget, "leave-notify-event", G_CALLBACK(&WebViewWindow::on_crossing), this);
      g_signal_connect(widget, "motion-notify-event", G_CALLBACK(&WebViewWindow::on_pointer_motion),
                       this);
    }
    if (!def.focus) {
      g_signal_connect(view_, "button-release-event", G_CALLBACK(&WebViewWindow::on_click), this);
    }
    g_signal_connect(window_, "button-release-event", G_CALLBACK(&WebViewWindow::on_drag_end),
                     this);
    // Before WebKit's own handlers, which would load a dropped file as the page.
    g_signal_connect(view_, "drag-motion", G_CALLBACK(&WebViewWindow::on_file_motion), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(&WebViewWindow::on_file_leave), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(&WebViewWindow::on_file_drop_signal), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(&WebViewWindow::on_file_data),
                     this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, (std::string(app::kOrigin) + std::string(def.page)).c_str());
    if (def.visible) gtk_widget_show(GTK_WIDGET(window_));
  }

  ~WebViewWindow() override {
    if (screen_) g_signal_handlers_disconnect_by_data(screen_, this);
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      if (view_) g_signal_handlers_disconnect_by_data(view_, this);
      gtk_widget_destroy(GTK_WIDGET(window_));
      g_object_unref(window_);
    }
  }

  const std::string& label() const override { return label_; }
  void show() override {
    if (window_) gtk_widget_show(GTK_WIDGET(window_));
  }
  void hide() override {
    if (window_) gtk_widget_hide(GTK_WIDGET(window_));
  }
  bool is_visible() const override {
    return window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
  }
  void focus() override {
    if (!window_) return;
    gtk_widget_realize(GTK_WIDGET(window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // A request that came from no input event of ours (a second launch, a task) has no event
    // time; with the server's time the window manager lets the window take the focus.
    const guint32 time =
        gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window_, time);
  }
  void unminimize() override {
    if (window_) gtk_window_deiconify(window_);
  }
  void center() override {
    if (!window_) return;
    GdkDisplay* shown_on = display();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(shown_on, gdk) : nullptr;
    if (!monitor) monitor = primary_gdk_monitor(shown_on);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    gint w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    gtk_window_move(window_, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
  }
  void close() override {
    if (!window_) return;
    // The call may come from this window's own page, whose web view must outlive the call: the
    // window is hidden and let go of now, and destroyed with this host once the call is over.
    gtk_widget_hide(GTK_WIDGET(window_));
    if (ends_program_on_close_) shell_.exit(0);
    shell_.window_destroyed(label_, this);
  }
  Result<void> with_webview(const std::function<void(WebView&)>& fn) override {
    if (!view_) return fail("the window has no web view");
    fn(web_);
    return {};
  }
  void start_dragging() override {
    if (!window_) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = gdk_seat_get_pointer(seat);
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    if (gtk_window_get_type_hint(window_) != GDK_WINDOW_TYPE_HINT_DOCK) {
      gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
      return;
    }
    // Window managers do not move docks by the pointer, so the window follows it itself until
    // the button is released.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk || gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr,
                              nullptr, nullptr) != GDK_GRAB_SUCCESS) {
      return;
    }
    gint wx = 0, wy = 0;
    gtk_window_get_position(window_, &wx, &wy);
    drag_offset_ = Point{x - wx, y - wy};
  }

  void show_unraised() override {
    if (!window_) return;
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_window_deiconify(window_);
    gtk_widget_show(GTK_WIDGET(window_));
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_show_unraised(gdk);
  }

  double scale_factor() const override { return scale_; }

  Result<Point> outer_position() const override {
    if (!window_) return fail("the window is gone");
    gint x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    const Point origin = screen_origin(display());
    return Point{add_sat(x, -std::int64_t{origin.x}), add_sat(y, -std::int64_t{origin.y})};
  }

  Result<Size> outer_size() const override {
    if (!window_) return fail("the window is gone");
    if (asked_size_) return *asked_size_;
    gint w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return Size{static_cast<std::uint32_t>(std::max(0, w)),
                static_cast<std::uint32_t>(std::max(0, h))};
  }

  Result<void> set_position(Point p) override {
    if (!window_) return fail("the window is gone");
    const Point origin = screen_origin(display());
    gtk_window_move(window_, add_sat(p.x, origin.x), add_sat(p.y, origin.y));
    return {};
  }

  Result<void> set_size(std::uint32_t width, std::uint32_t height) override {
    if (!window_) return fail("the window is gone");
    const auto side = [&](std::uint32_t v) {
      return static_cast<int>(std::clamp(std::trunc(v * scale_), 1.0, kMaxWindowSide));
    };
    if (!screen_) {
      gtk_window_resize(window_, side(width), side(height));
      return {};
    }
    // A compositing manager shows a resized window empty until its page has painted at the new
    // size. A transparent window shows and takes the pointer only where its shapes say, so it
    // keeps the largest size asked of it and reports the size asked.
    gint w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    if (side(width) > w || side(height) > h) {
      gtk_window_resize(window_, std::max(w, side(width)), std::max(h, side(height)));
    }
    asked_size_ =
        Size{static_cast<std::uint32_t>(side(width)), static_cast<std::uint32_t>(side(height))};
    return {};
  }

  Result<void> set_ignore_cursor_events(bool ignore) override {
    if (!window_) return fail("the window is gone");
    ignore_cursor_ = ignore;
    apply_input_shape();
    return {};
  }

  void set_pointer_area(Area area) override {
    if (pointer_area_ == area) return;
    pointer_area_ = area;
    apply_input_shape();
  }

  void on_pointer(std::function<void(Point)> handler) override { pointer_ = std::move(handler); }

  void set_drawn_area(Area area, std::int32_t bottom_radius) override {
    if (drawn_ == area && drawn_radius_ == bottom_radius) return;
    drawn_ = area;
    drawn_radius_ = bottom_radius;
    apply_bounding_shape();
  }

  Result<void> set_always_on_top(bool on) override {
    if (!window_) return fail("the window is gone");
    gtk_window_set_keep_above(window_, on);
    return {};
  }

  Result<void> set_sticky() override {
    if (!window_) return fail("the window is gone");
    // A bar of the desktop: window managers leave docks in place when the desktop is shown
    // (a hide they do not announce by iconifying, and that a new map does not undo). The type
    // can only change while the window is unmapped.
    const bool mapped = gtk_widget_get_mapped(GTK_WIDGET(window_));
    if (mapped) gtk_widget_hide(GTK_WIDGET(window_));
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DOCK);
    gtk_window_stick(window_);
    gtk_window_set_skip_taskbar_hint(window_, TRUE);
    gtk_window_set_skip_pager_hint(window_, TRUE);
    if (mapped) show_unraised();
    return {};
  }

  Result<Monitor> primary_monitor() const override {
    GdkMonitor* monitor = primary_gdk_monitor(display());
    if (!monitor) return fail("no monitor");
    return to_monitor(monitor, screen_origin(display()), scale_);
  }

  Result<Monitor> current_monitor() const override {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display(), gdk) : nullptr;
    if (!monitor) return fail("no monitor");
    return to_monitor(monitor, screen_origin(display()), scale_);
  }

  Result<Point> cursor_position() const override {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display()));
    if (!pointer) return fail("no pointer");
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const Point origin = screen_origin(display());
    return Point{x - origin.x, y - origin.y};
  }

  Result<std::uint64_t> native_handle() const override {
    if (!window_) return fail("window handle was not available");
    gtk_widget_realize(GTK_WIDGET(window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return fail("window handle was not available");
    return static_cast<std::uint64_t>(GDK_WINDOW_XID(gdk));
  }

  void on_moved(std::function<void(Point)> handler) override { moved_ = std::move(handler); }
  void on_changed(std::function<void(WindowChange)> handler) override {
    changed_ = std::move(handler);
  }
  void on_file_drop(std::function<void(const FileDrop&)> handler) override {
    file_drop_ = std::move(handler);
  }

  WebKitWebView* view() const override { return view_; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<WebViewWindow*>(self)->handle_message(value, reply);
    return TRUE;
  }

  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Only our own pages may reach the core; navigations elsewhere are refused below, so this
    // holds for every frame the view can contain.
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !is_own_origin(uri)) {
      webkit_script_message_reply_return_error_message(reply, "not allowed from this page");
      return;
    }
    auto answer = page_reply(reply, jsc_value_get_context(value));
    std::string name;
    Result<InvokeBody> body = parse_message(value, name);
    if (!body) {
      answer->reject(body.error());
      return;
    }
    shell_.dispatch(Request{std::move(name), std::move(*body), label_, shell_.app(), answer});
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_own_origin(uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // No page, frame or window of another origin ever exists in our views: such content could
    // reach the core through the message handler, which cannot tell frames apart.
    webkit_policy_decision_ignore(decision);
    logging::info(kTarget, "refused a navigation away from the program's pages");
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // Runs only for a right click whose event the page has not cancelled.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self) {
    return static_cast<WebViewWindow*>(self)->web_.refuses_menu();
  }

  // Before the window hands the key to the web view.
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<WebViewWindow*>(self)->web_.refuses_key(*event);
  }

  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
    switch (reason) {
      case WEBKIT_WEB_PROCESS_CRASHED:
        return static_cast<WebViewWindow*>(self)->web_.process_event(WebProcessEvent::Crashed);
      case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return static_cast<WebViewWindow*>(self)->web_.process_event(
            WebProcessEvent::ExceededMemoryLimit);
      case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return static_cast<WebViewWindow*>(self)->web_.process_event(
            WebProcessEvent::TerminatedByProgram);
    }
  }

  static void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
    if (!webkit_web_view_get_is_web_process_responsive(view)) {
      static_cast<WebViewWindow*>(self)->web_.process_event(WebProcessEvent::Unresponsive);
    }
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if (event == WEBKIT_LOAD_FINISHED) host->shell_.page_loaded(host->label_);
  }

  GdkDisplay* display() const {
    return window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  }
  int physical(int logical) const {
    return static_cast<int>(std::clamp(std::trunc(logical * scale_), 1.0, kMaxWindowSide));
  }

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    // A window manager may reset its frame's input shape when it resizes the frame.
    shape_frame_input(gtk_widget_get_window(widget));
    // Size-only changes are no move.
    if (host->last_configure_ && host->last_configure_->x == event->x &&
        host->last_configure_->y == event->y) {
      return FALSE;
    }
    host->last_configure_ = Point{event->x, event->y};
    if (host->moved_) {
      if (auto p = host->outer_position()) host->moved_(*p);
    }
    return FALSE;
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
        (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) && host->changed_) {
      host->changed_(WindowChange::Iconified);
    }
    return FALSE;
  }

  static gboolean on_drag_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if (!host->drag_offset_) return FALSE;
    gtk_window_move(host->window_, static_cast<gint>(event->x_root) - host->drag_offset_->x,
                    static_cast<gint>(event->y_root) - host->drag_offset_->y);
    return TRUE;
  }

  static gboolean on_drag_end(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if (!host->drag_offset_) return FALSE;
    host->drag_offset_.reset();
    gdk_seat_ungrab(gdk_event_get_seat(reinterpret_cast<GdkEvent*>(event)));
    return TRUE;
  }

  // GTK counts in its own scale's pixels; the edges round outwards.
  cairo_region_t* region_of(const std::vector<Area>& areas) const {
    const int f = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
    cairo_region_t* region = cairo_region_create();
    for (const Area& a : areas) {
      const int left = a.x / f, top = a.y / f;
      const cairo_rectangle_int_t rect{left, top, (a.x + a.w + f - 1) / f - left,
                                       (a.y + a.h + f - 1) / f - top};
      cairo_region_union_rectangle(region, &rect);
    }
    return region;
  }

  void apply_bounding_shape() {
    if (!window_ || !screen_) return;
    GtkWidget* widget = GTK_WIDGET(window_);
    const auto shape = bounding_shape(gdk_screen_is_composited(screen_), drawn_, drawn_radius_);
    if (!shape && !shaped_) return;
    shaped_ = shape.has_value();
    if (!shape) {
      gtk_widget_shape_combine_region(widget, nullptr);
      return;
    }
    cairo_region_t* region = region_of(*shape);
    gtk_widget_shape_combine_region(widget, region);
    cairo_region_destroy(region);
  }

  // The pointer area, once there is one, whether cursor events are ignored or not: a window
  // with no input region would not hear the pointer arrive. Before it, the whole window or none.
  void apply_input_shape() {
    if (!window_) return;
    GtkWidget* widget = GTK_WIDGET(window_);
    if (pointer_area_ || ignore_cursor_) {
      cairo_region_t* region =
          region_of(pointer_area_ ? std::vector<Area>{*pointer_area_} : std::vector<Area>{});
      gtk_widget_input_shape_combine_region(widget, region);
      cairo_region_destroy(region);
    } else {
      gtk_widget_input_shape_combine_region(widget, nullptr);
    }
    shape_frame_input(gtk_widget_get_window(widget));
  }

  void report_pointer(double x_root, double y_root) {
    if (!pointer_) return;
    const Point origin = screen_origin(display());
    pointer_(Point{static_cast<std::int32_t>(std::floor(x_root)) - origin.x,
                   static_cast<std::int32_t>(std::floor(y_root)) - origin.y});
  }

  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer self) {
    static_cast<WebViewWindow*>(self)->report_pointer(event->x_root, event->y_root);
    return FALSE;
  }

  static gboolean on_pointer_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    static_cast<WebViewWindow*>(self)->report_pointer(event->x_root, event->y_root);
    return FALSE;
  }

  // Window managers give a dock no focus on a click, so a window that takes none on its own
  // asks for it with the click's time, as a page with text fields and keys needs. On the
  // release: a press may start a drag, which a focus change under way would break.
  static gboolean on_click(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if (!host->window_) return FALSE;
    if (!gtk_window_is_active(host->window_)) {
      if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(host->window_))) {
        take_focus(gdk, event->time);
      }
    }
    return FALSE;
  }

  static void on_composited_changed(GdkScreen*, gpointer self) {
    static_cast<WebViewWindow*>(self)->apply_bounding_shape();
  }

  // A window manager may frame the window anew at each map.
  static gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    shape_frame_input(gdk);
    // Told again now: a window manager that takes a new map before it has finished with the
    // unmap just before it (set_sticky's) drops the states the window asked for.
    gdk_window_set_skip_taskbar_hint(gdk, gtk_window_get_skip_taskbar_hint(GTK_WINDOW(widget)));
    gdk_window_set_skip_pager_hint(gdk, gtk_window_get_skip_pager_hint(GTK_WINDOW(widget)));
    return FALSE;
  }

  static GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

  // A drag of files from another program; drags inside the page stay WebKit's.
  static bool is_file_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context)) return false;
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
      if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
    }
    return false;
  }

  void report_file_drop(FileDrop::Phase phase, gint x, gint y, std::vector<std::string> paths) {
    if (!file_drop_) return;
    const double f = scale_;
    file_drop_(FileDrop{phase, std::move(paths),
                        Point{static_cast<std::int32_t>(x * f), static_cast<std::int32_t>(y * f)}});
  }

  static gboolean on_file_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer self) {
    if (!is_file_drag(context)) return FALSE;
    auto* host = static_cast<WebViewWindow*>(self);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    if (!std::exchange(host->file_drag_, true)) {
      host->shell_.emit(host->label_, kFileDragEnterEvent, Json());
      host->report_file_drop(FileDrop::Phase::Enter, x, y, {});
    } else {
      host->report_file_drop(FileDrop::Phase::Over, x, y, {});
    }
    return TRUE;
  }

  // GTK sends this before a drop too.
  static void on_file_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if (!std::exchange(host->file_drag_, false)) return;
    host->report_file_drop(FileDrop::Phase::Leave, 0, 0, {});
    g_signal_stop_emission_by_name(widget, "drag-leave");
  }

  static gboolean on_file_drop_signal(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                      guint time, gpointer self) {
    if (!is_file_drag(context)) return FALSE;
    auto* host = static_cast<WebViewWindow*>(self);
    host->drop_at_ = Point{x, y};
    gtk_drag_get_data(widget, context, uri_list(), time);
    return TRUE;
  }

  static void on_file_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* data, guint, guint time, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if (!host->drop_at_ || gtk_selection_data_get_target(data) != uri_list()) return;
    const Point at = *std::exchange(host->drop_at_, std::nullopt);
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** uri = uris; *uri; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
          paths.emplace_back(path);
          g_free(path);
        }
      }
      g_strfreev(uris);
    }
    gtk_drag_finish(context, TRUE, FALSE, time);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    host->report_file_drop(FileDrop::Phase::Drop, at.x, at.y, std::move(paths));
  }

  static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if (host->changed_) host->changed_(WindowChange::Unmapped);
    return FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    auto* host = static_cast<WebViewWindow*>(self);
    if (host->view_) g_signal_handlers_disconnect_by_data(host->view_, host);
    g_clear_object(&host->window_);
    host->view_ = nullptr;
    host->web_.detach();
    // The lintel is the program: closing it ends the program.
    if (host->ends_program_on_close_) host->shell_.exit(0);
    host->shell_.window_destroyed(host->label_, host);
  }

  GtkShell& shell_;
  std::string label_;
  bool ends_program_on_close_;
  PermissionGrants grants_;  // the permission handler's data, so it outlives the view
  double scale_;
  std::optional<Point> last_configure_;
  bool ignore_cursor_ = false;
  GdkScreen* screen_ = nullptr;  // transparent windows only
  std::optional<Area> drawn_;
  std::int32_t drawn_radius_ = 0;
  std::optional<Area> pointer_area_;
  std::optional<Size> asked_size_;  // transparent windows: the size asked, not the size kept
  std::function<void(Point)> pointer_;
  bool shaped_ = false;               // a bounding shape is set
  std::optional<Point> drag_offset_;  // pointer minus window position, while it follows the pointer
  std::function<void(Point)> moved_;
  std::function<void(WindowChange)> changed_;
  std::function<void(const FileDrop&)> file_drop_;
  bool file_drag_ = false;        // a drag of files is over the view
  std::optional<Point> drop_at_;  // a drop waits for its paths
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitView web_;
};

}  // namespace

std::shared_ptr<GtkWindowHost> GtkWindowHost::create(GtkShell& shell, const app::WindowDef& def,
                                                     WebKitWebContext* context, double scale) {
  return std::make_shared<WebViewWindow>(shell, def, context, scale);
}

}  // namespace tirvane_lib::shell

// The tray as a StatusNotifierItem (libayatana-appindicator3, its menu exported over dbusmenu).
// Where no StatusNotifierWatcher runs, the library shows a GtkStatusIcon instead.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/tray.h"
#include "util/atomic_file.h"

namespace tirvane_lib::platform {
namespace {

// An image of exactly this size is passed on unscaled; others are stretched to it, whatever their
// proportions.
constexpr int kIconSide = 128;
// The key under which a menu widget carries its item's id, set in set_menu() and read back in
// on_activate().
constexpr const char* kItemId = "tirvane-item-id";

// The first image that decodes, as a 128-pixel square PNG.
std::string tray_png(const std::vector<std::span<const unsigned char>>& images) {
  for (const auto& png : images) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    // Data may be accepted piece by piece and still prove incomplete, so the image counts as
    // decoded only when the close succeeds too.
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      // The pixbuf belongs to the loader, which is why the loader is released only after the
      // picture is scaled and saved.
      pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    std::string out;
    if (pixbuf) {
      // Both branches yield a reference of our own, so one unref below fits either case.
      GdkPixbuf* square =
          gdk_pixbuf_get_width(pixbuf) == kIconSide && gdk_pixbuf_get_height(pixbuf) == kIconSide
              ? GDK_PIXBUF(g_object_ref(pixbuf))
              : gdk_pixbuf_scale_simple(pixbuf, kIconSide, kIconSide, GDK_INTERP_HYPER);
      gchar* buffer = nullptr;
      gsize size = 0;
      if (square && gdk_pixbuf_save_to_buffer(square, &buffer, &size, "png", nullptr, nullptr)) {
        out.assign(buffer, size);
        g_free(buffer);
      }
      if (square) g_object_unref(square);
    }
    g_object_unref(loader);
    // An image that fails to decode, scale or save leaves `out` empty, and the next one is tried.
    if (!out.empty()) return out;
  }
  return {};
}

// Owns one reference to the indicator. The menu items hold a plain pointer to this object as their
// callback data.
class IndicatorTray final : public TrayIcon {
 public:
  IndicatorTray(AppIndicator* indicator, std::function<void(const std::string&)> on_item)
      : indicator_(indicator), on_item_(std::move(on_item)) {}

  ~IndicatorTray() override {
    if (menu_) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
      // The menu may outlive this object if something else still holds it. Cutting the handlers
      // keeps a late click from reaching freed memory.
      for (GList* c = children; c; c = c->next) g_signal_handlers_disconnect_by_data(c->data, this);
      g_list_free(children);
    }
    g_object_unref(indicator_);
  }

  Result<void> set_menu(const std::vector<TrayItem>& items) override {
    // The whole menu is built anew on each call and then replaces the former one in the indicator.
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : items) {
      GtkWidget* widget = nullptr;
      if (item.id.empty()) {
        widget = gtk_separator_menu_item_new();
      } else {
        // Plain text: an underscore in a version stays an underscore.
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        // The widget gets its own copy of the id and frees it when it goes, so `items` need not
        // outlive this call.
        g_object_set_data_full(G_OBJECT(widget), kItemId, g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(&IndicatorTray::on_activate), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    // GTK widgets start hidden, so the items must be shown before the menu is of use.
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    menu_ = menu;
    return {};
  }

  Result<void> set_tooltip(const std::string& text) override {
    // The text is published as the item's title.
    app_indicator_set_title(indicator_, text.c_str());
    return {};
  }

 private:
  static void on_activate(GtkMenuItem* item, gpointer self) {
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
    auto* tray = static_cast<IndicatorTray*>(self);
    // A click is passed on by id. An empty callback is skipped, since calling it would throw.
    if (id && tray->on_item_) tray->on_item_(id);
  }

  AppIndicator* indicator_;
  std::function<void(const std::string&)> on_item_;
  GtkWidget* menu_ = nullptr;  // owned by the indicator
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> system_tray(TraySpec spec) {
  std::string icon_path;
  // A missing picture does not stop the tray: if none decodes, no folder is given or the write
  // fails, the path stays empty and the indicator is made all the same.
  if (const std::string png = tray_png(spec.images); !png.empty() && !spec.image_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(spec.image_dir, ec);
    const auto path = std::filesystem::path(spec.image_dir) / (spec.id + "-tray.png");
    if (write_file_atomically(path, png)) icon_path = path.string();
  }
  // The image is named by its path: the item's hosts and the GtkStatusIcon both read files.
  AppIndicator* indicator = app_indicator_new_with_path(
      ("tirvane-" + spec.id).c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
      spec.image_dir.c_str());
  if (!indicator) return fail("the tray icon could not be created");
  app_indicator_set_title(indicator, spec.tooltip.c_str());
  // A new indicator is passive, which hosts may hide, until it is set active.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<TrayIcon>(new IndicatorTray(indicator, std::move(spec.on_item)));
}

}  // namespace tirvane_lib::platform

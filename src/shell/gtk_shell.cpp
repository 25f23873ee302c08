/*
 * Keeps the windows by label around one web context and carries traffic both ways. Requests from
 * pages go through `dispatch` to the program's dispatcher; events and channel messages go out
 * through `call_in_pages`, which queues a main-loop job that calls a script function in each
 * matching page. Those jobs and `end_loop` hold the shell weakly, so one that runs after the shell
 * is gone does nothing. `create` must come first, then `run_loop`, which blocks until a job from
 * `end_loop` stops it.
 */
#include "shell/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include "log/log.h"
#include "shell/asset_scheme.h"
#include "shell/gtk_window_host.h"
#include "shell/main_loop.h"
#include "shell/scale.h"
#include "shell/webkit_bridge.h"

namespace tirvane_lib::shell {
namespace {
constexpr std::string_view kTarget = "tirvane_lib";
}  // namespace

Icon decode_icon(std::span<const unsigned char> png) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  Icon icon;
  if (loader && gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    // The loader owns the pixbuf it returns and is released below, so the icon needs a reference
    // of its own.
    icon.pixbuf.reset(GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader))),
                      g_object_unref);
  } else {
    icon.error = error ? error->message : "the image could not be read";
    // A loader has to be closed before its last reference goes. No error is asked for, since
    // `error` already holds the first reason.
    if (loader) gdk_pixbuf_loader_close(loader, nullptr);
  }
  if (error) g_error_free(error);
  if (loader) g_object_unref(loader);
  return icon;
}

GtkShell::GtkShell(Paths paths) : paths_(std::move(paths)) {}

std::shared_ptr<GtkShell> GtkShell::create(Paths paths, Icon icon) {
  // The constructor is private, so `make_shared` cannot reach it; a shared owner is needed before
  // `weak_from_this` can work.
  std::shared_ptr<GtkShell> shell(new GtkShell(std::move(paths)));
  const std::string data_dir = (shell->paths_.local_data / "webview").string();
  const std::string cache_dir = (shell->paths_.cache_dir / "webview").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  shell->context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_page_scheme(shell->context_);
  register_asset_scheme(shell->context_);
  gint xft_dpi = -1;  // 1024 × dots per inch, or -1 when the desktop sets none
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xft_dpi, nullptr);
  // A setting of 98304 gives 96 dots per inch; 0 is passed when there is none.
  shell->scale_ = desktop_scale(xft_dpi > 0 ? xft_dpi / 1024.0 : 0.0);
  if (icon.pixbuf) {
    gtk_window_set_default_icon(icon.pixbuf.get());
  } else {
    logging::warn(kTarget,
                  "failed to load the default window icon from the application icon resource: {}",
                  icon.error);
  }
  return shell;
}

GtkShell::~GtkShell() {
  // Members are destroyed after this body, so without the clear the windows would outlive the
  // shell's reference to their context.
  windows_.clear();
  if (context_) g_object_unref(context_);
}

Result<std::shared_ptr<Window>> GtkShell::create_window(const app::WindowDef& def) {
  // Checked before the host is built: `emplace` would keep the old entry and leave the new window
  // out of the map.
  if (windows_.contains(def.label)) return fail("a window labelled " + std::string(def.label) +
                                                " already exists");
  auto host = GtkWindowHost::create(*this, def, context_, scale_);
  windows_.emplace(std::string(def.label), host);
  return std::shared_ptr<Window>(host);
}

void GtkShell::window_destroyed(std::string_view label, const GtkWindowHost* host) {
  auto it = windows_.find(label);
  // The label may already belong to a newer window; a late notice from the old host must not
  // remove that one.
  if (it == windows_.end() || it->second.get() != host) return;
  // The caller may be a handler of this very host, so the map's reference moves into a job and is
  // dropped there, not under the caller's feet. The label is free at once.
  post_to_main([host = std::move(it->second)] {});
  windows_.erase(it);
}

void GtkShell::dispatch(Request request) {
  if (!dispatcher_) {
    request.reply->reject("Command " + request.name + " not found");
    return;
  }
  dispatcher_(std::move(request));
}

void GtkShell::page_loaded(std::string_view label) {
  if (page_loaded_) page_loaded_(label);
}

void GtkShell::call_in_pages(std::string_view label, std::string body, std::string first,
                             std::string second_json) {
  // The job owns its strings, as the caller's views may be gone when it runs. The windows are
  // looked up then too, so one opened in between is also reached.
  post_to_main([self = weak_from_this(), label = std::string(label), body = std::move(body),
                first = std::move(first), second = std::move(second_json)] {
    auto shell = self.lock();
    if (!shell) return;
    for (const auto& [name, host] : shell->windows_) {
      // An empty label means every window; a host without a view is passed over.
      if ((!label.empty() && name != label) || !host->view()) continue;
      // Built anew for each page, because `g_variant_dict_end` uses the dictionary up. The keys
      // are the names the script sees as its variables.
      GVariantDict args;
      g_variant_dict_init(&args, nullptr);
      g_variant_dict_insert(&args, "a", "s", first.c_str());
      g_variant_dict_insert(&args, "b", "s", second.c_str());
      // The payload travels as a JSON text argument, never spliced into the script.
      webkit_web_view_call_async_javascript_function(host->view(), body.c_str(), -1,
                                                     g_variant_dict_end(&args), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr);
    }
  });
}

void GtkShell::emit(std::string_view label, std::string_view event, const Json& payload) {
  // The leading test makes the script a no-op in a page without the bridge object, and invalid
  // UTF-8 in the payload is replaced instead of throwing.
  call_in_pages(label, "window.__TIRVANE__ && window.__TIRVANE__.__event(a, b)",
                std::string(event), payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void GtkShell::send_channel(std::string_view label, std::uint64_t channel, const Json& payload) {
  // Both arguments are passed as strings, so the id travels as decimal text and the page makes it
  // a number again.
  call_in_pages(label, "window.__TIRVANE__ && window.__TIRVANE__.__channel(Number(a), b)",
                std::to_string(channel),
                payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void GtkShell::run_script(std::string_view label, std::string_view body,
                          std::function<void(Result<std::string>)> done) {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->view()) {
    done(fail("no window labelled " + std::string(label)));
    return;
  }
  // The C callback carries just a pointer, so the function lives on the heap until the completion
  // handler takes it into a unique_ptr, which frees it on both the error and the success path.
  auto* callback = new std::function<void(Result<std::string>)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      it->second->view(), std::string(body).c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Result<std::string>)>> done(
            static_cast<std::function<void(Result<std::string>)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error);
        if (!value) {
          std::string message = error ? error->message : "script failed";
          if (error) g_error_free(error);
          (*done)(fail(message));
          return;
        }
        gchar* json = jsc_value_to_json(value, 0);
        // A script that returns undefined has no JSON form and is reported as "null".
        std::string text = json ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*done)(std::move(text));
      },
      callback);
}

std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void GtkShell::exit(int code) { end_loop(code, false); }

void GtkShell::restart() { end_loop(0, true); }

// The flag is tested inside the job, so requests are settled in the order they run: exit(3) and
// then restart() leaves code 3 and no restart. One that runs before `run_loop` has begun is
// dropped.
void GtkShell::end_loop(int code, bool restart) {
  post_to_main([self = weak_from_this(), code, restart] {
    auto shell = self.lock();
    if (!shell || !shell->running_) return;
    shell->exit_code_ = code;
    shell->restart_requested_ = restart;
    shell->running_ = false;
    gtk_main_quit();
  });
}

int GtkShell::run_loop() {
  // Set before the loop starts, since `end_loop` ignores requests while it is false.
  running_ = true;
  auto on_signal = [](gpointer self) -> gboolean {
    static_cast<GtkShell*>(self)->exit(0);
    // The source has to stay alive, because it is removed by its id after the loop. GLib calls
    // this handler from the main loop, not in signal context, so ordinary code may run in it.
    return G_SOURCE_CONTINUE;
  };
  guint term = g_unix_signal_add(SIGTERM, on_signal, this);
  guint intr = g_unix_signal_add(SIGINT, on_signal, this);
  gtk_main();
  g_source_remove(term);
  g_source_remove(intr);
  return exit_code_;
}

}  // namespace tirvane_lib::shell

#include "shell/opener.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <string>

#include "shell/app.h"
#include "util/process.h"

namespace tirvane_lib::shell {
namespace {

struct Launch {
  bool done = false;
  GError* error = nullptr;
  ~Launch() {
    if (error) g_error_free(error);
  }
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Launch>> launch(static_cast<std::shared_ptr<Launch>*>(data));
  g_app_info_launch_default_for_uri_finish(result, &(*launch)->error);
  (*launch)->done = true;
}

gboolean set_flag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

Result<void> GioOpener::open(std::string_view url) {
  // A NUL would cut the C string short and open something other than what was checked.
  if (url.empty() || url.find('\0') != std::string_view::npos) return fail("invalid URL");
  const std::string uri(url);

  // A private context: the launch completes here without touching the main loop, and the
  // wait ends at the deadline even if the launch never does.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  auto launch = std::make_shared<Launch>();
  GAppLaunchContext* environment = util::user_launch_context();
  g_app_info_launch_default_for_uri_async(uri.c_str(), environment, cancellable, on_launched,
                                          new std::shared_ptr<Launch>(launch));
  g_object_unref(environment);

  bool timed_out = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(timeout_.count()));
  g_source_set_callback(timer, set_flag, &timed_out, nullptr);
  g_source_attach(timer, context);
  while (!launch->done && !timed_out) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  if (!launch->done) g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  if (!launch->done) return fail("timed out opening the link");
  if (!launch->error) return {};
  // GIO's own words for a scheme nobody handles are "Operation not supported".
  if (g_error_matches(launch->error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
    return fail(
        fmt::format("no application is set to open {} links", url.substr(0, url.find(':'))));
  }
  return fail(fmt::format("could not open the link: {}", launch->error->message));
}

std::shared_ptr<UrlOpener> url_opener(const App& app) {
  if (auto managed = app.state<UrlOpener>()) return managed;
  static const auto gio = std::make_shared<GioOpener>();
  return gio;
}

}  // namespace tirvane_lib::shell

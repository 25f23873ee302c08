/*
 * Decides whether start-up may go on: a version that is not empty passes at once, and otherwise
 * the user is asked and the result is false whatever the answer. The decision reaches GTK and
 * WebKitGTK only through the callbacks of the check it is given.
 */
#include "shell/web_runtime.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "util/process.h"

namespace tirvane_lib::shell {

bool web_runtime_present(const WebRuntimeCheck& check) {
  if (!check.version().empty()) return true;
  if (check.ask(kWebRuntimeMissingText)) check.open_page(kWebRuntimeDownloadPage);
  return false;
}

WebRuntimeCheck system_web_runtime_check() {
  return {
      .version =
          [] {
            if (webkit_get_major_version() == 0) return std::string();
            return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                               webkit_get_micro_version());
          },
      .ask =
          [](std::string_view text) {
            // A string_view need not end in a null, so its length goes along; passed as an
            // argument, a percent sign in it is not read as a format.
            GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                                    GTK_BUTTONS_OK_CANCEL, "%.*s",
                                                    static_cast<int>(text.size()), text.data());
            gtk_window_set_title(GTK_WINDOW(box), "Tirvane");
            // Closing the box gives another response than OK, so it counts as a refusal.
            const bool ok = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
            gtk_widget_destroy(box);
            return ok;
          },
      .open_page =
          [](std::string_view url) {
            // A failure to open the page is of no consequence: the program ends either way.
            GAppLaunchContext* environment = util::user_launch_context();
            g_app_info_launch_default_for_uri(std::string(url).c_str(), environment, nullptr);
            g_object_unref(environment);
          },
  };
}

}  // namespace tirvane_lib::shell

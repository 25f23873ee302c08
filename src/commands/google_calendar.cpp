/*
 * Wires the calendar into the app: it collects credentials, protector, folder and callbacks in a
 * GcalSetup, builds the shared GcalContext from it, and starts the scheduler on that context.
 * Later calls fetch the context through require_gcal_context, which turns a missing one into an
 * error. So manage_google_calendar comes before start_gcal_scheduler, and the data protector
 * before both.
 */
#include "commands/google_calendar.h"

#include "commands/calendar_text.h"
#include "google_oauth.h"
#include "log/log.h"

namespace tirvane_lib::commands {

std::optional<OAuthClient> built_in_oauth_client() {
  return oauth_client_credentials(kBuiltInGoogleClientId, kBuiltInGoogleClientSecret);
}

namespace {

std::function<void(GcalSetup&)>& setup_override() {
  // A function-local static is built on first use, so a setter called early finds it ready.
  static std::function<void(GcalSetup&)> change;
  return change;
}

}  // namespace

void set_google_calendar_setup_override(std::function<void(GcalSetup&)> change) {
  setup_override() = std::move(change);
}

void manage_google_calendar(shell::App& app) {
  GcalSetup setup;
  setup.client = built_in_oauth_client();
  setup.protector = app.state<platform::DataProtector>();
  // An empty path leaves app_data_dir as GcalSetup made it.
  if (!app.paths().roaming_data.empty()) setup.app_data_dir = app.paths().roaming_data;
  // The app owns the context, so the context never outlives the app it emits through.
  setup.emit = [&app](std::string_view event, const Json& payload) { app.emit(event, payload); };
  setup.background = [&app](std::function<void()> task) {
    app.runtime().spawn_blocking(std::move(task));
  };
  // Runs last, so an override can replace any field set above; one installed after this point has
  // no effect on this context.
  if (setup_override()) setup_override()(setup);
  app.manage(std::make_shared<GcalContext>(std::move(setup)));
}

std::shared_ptr<GcalContext> gcal_context(const shell::App& app) {
  return app.state<GcalContext>();
}

Result<std::shared_ptr<GcalContext>> require_gcal_context(const shell::App& app) {
  auto context = gcal_context(app);
  if (!context) return fail("the calendar is not set up");
  return context;
}

Result<void> start_gcal_scheduler(const shell::AppHandle& app) {
  auto context = require_gcal_context(*app);
  if (!context) return fail(std::move(context.error()));
  auto scheduler = std::make_shared<GcalScheduler>(std::move(*context));
  if (auto started = scheduler->start(); !started) {
    logging::error(kGcalLogTarget, "could not spawn the calendar scheduler: {}", started.error());
    return started;
  }
  // Managed only after a successful start, so the app does not keep a scheduler that failed to
  // start.
  app->manage(std::move(scheduler));
  return {};
}

GcalStatus gcal_status(GcalContext& context) {
  ensure_gcal_loaded(context);
  return read_gcal_status(context);
}

Result<GcalStatus> gcal_status(const shell::App& app) {
  const auto context = require_gcal_context(app);
  if (!context) return fail(context.error());
  return gcal_status(**context);
}

Result<void> gcal_open_meeting(shell::UrlOpener& opener, std::string_view url) {
  const auto link = allowed_meeting_url(url);
  if (!link) return fail(std::string(kMeetingRefused));
  if (!opener.open(*link)) return fail(std::string(kMeetingNotOpened));
  return {};
}

}  // namespace tirvane_lib::commands

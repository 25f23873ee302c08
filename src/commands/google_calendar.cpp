#include "commands/google_calendar.h"

#include "commands/calendar_text.h"
#include "google_oauth.h"

namespace tirvane_lib::commands {

std::optional<OAuthClient> built_in_oauth_client() {
  return oauth_client_credentials(kBuiltInGoogleClientId, kBuiltInGoogleClientSecret);
}

void manage_google_calendar(shell::App& app) {
  GcalSetup setup;
  setup.client = built_in_oauth_client();
  setup.protector = app.state<platform::DataProtector>();
  if (!app.paths().roaming_data.empty()) setup.app_data_dir = app.paths().roaming_data;
  // The app owns the context, so the context never outlives the app it emits through.
  setup.emit = [&app](std::string_view event, const Json& payload) { app.emit(event, payload); };
  app.manage(std::make_shared<GcalContext>(std::move(setup)));
}

std::shared_ptr<GcalContext> gcal_context(const shell::App& app) {
  return app.state<GcalContext>();
}

GcalStatus gcal_status(GcalContext& context) {
  ensure_gcal_loaded(context);
  return read_gcal_status(context);
}

Result<GcalStatus> gcal_status(const shell::App& app) {
  const auto context = gcal_context(app);
  if (!context) return fail("the calendar is not set up");
  return gcal_status(*context);
}

Result<void> gcal_open_meeting(shell::UrlOpener& opener, std::string_view url) {
  const auto link = allowed_meeting_url(url);
  if (!link) return fail(std::string(kMeetingRefused));
  if (!opener.open(*link)) return fail(std::string(kMeetingNotOpened));
  return {};
}

}  // namespace tirvane_lib::commands

#pragma once
// Google Calendar. Commands: gcal_status, gcal_open_meeting. No events or start step yet.
// Built on: the calendar context and records (gcal_state.h), the stored sign-in
// (gcal_store.h), the request layer (gcal_api.h) and the meeting-link check (calendar_text.h).
// The program's one context is managed state of the app (GcalContext).
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "commands/gcal_state.h"
#include "shell/app.h"
#include "shell/command.h"
#include "shell/opener.h"
#include "util/result.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kMeetingRefused = "That meeting link isn't allowed.";
inline constexpr std::string_view kMeetingNotOpened = "Couldn't open the meeting link.";

// Gives the app its calendar context: the production endpoints, the build's OAuth client, the
// app's data protector (manage_data_protection first), the roaming data folder, the system
// clocks, and events to every window.
void manage_google_calendar(shell::App& app);

// The app's context; null when manage_google_calendar has not run.
std::shared_ptr<GcalContext> gcal_context(const shell::App& app);

// The status after the first load; never fails.
GcalStatus gcal_status(GcalContext& context);
// The same with the app's context.
Result<GcalStatus> gcal_status(const shell::App& app);

// Opens the normalised link when allowed_meeting_url admits it; a refused link never reaches
// the opener.
Result<void> gcal_open_meeting(shell::UrlOpener& opener, std::string_view url);

inline constexpr std::array kGoogleCalendarCommands{
    shell::Command{
        "gcal_status", shell::Mode::Inline,
        [](shell::Request& r) { return shell::call(r, [&] { return gcal_status(*r.app); }); }},
    // The launch may wait on the desktop: a blocking thread, not the event loop.
    shell::Command{"gcal_open_meeting", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](const std::string& url) {
                           return gcal_open_meeting(*shell::url_opener(*r.app), url);
                         },
                         shell::arg<std::string>("url"));
                   }},
};

}  // namespace tirvane_lib::commands

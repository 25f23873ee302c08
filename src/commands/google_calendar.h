#pragma once
// Google Calendar. Commands: gcal_status, gcal_open_meeting, gcal_sign_in, gcal_cancel_sign_in,
// gcal_sign_out, gcal_sync, gcal_set_fast_poll, gcal_last_result, gcal_set_calendar_selected.
// Events: "gcal-changed", "gcal-synced". Start step: the scheduler (start_gcal_scheduler).
// Built on: the calendar context and records (gcal_state.h), the stored sign-in
// (gcal_store.h), the request layer (gcal_api.h), the token service (gcal_oauth.h), sign-in and
// sign-out (gcal_sign_in.h), the sync pass and scheduler (gcal_sync.h) and the meeting-link
// check (calendar_text.h). The program's one context is managed state of the app (GcalContext).
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/gcal_sign_in.h"
#include "commands/gcal_state.h"
#include "commands/gcal_sync.h"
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

// The shell's handle on the app's context: fails when manage_google_calendar has not run.
Result<std::shared_ptr<GcalContext>> require_gcal_context(const shell::App& app);

// The scheduler on the app's context, kept as managed state so that it stops with the app.
Result<void> start_gcal_scheduler(const shell::AppHandle& app);

// Tests of the whole program point the calendar at fake services; called before run().
void set_google_calendar_setup_override(std::function<void(GcalSetup&)> change);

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
    // Sign-in, sign-out, passes and selection wait on Google: the blocking pool.
    shell::Command{"gcal_sign_in", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [&]() -> Result<GcalStatus> {
                       auto context = require_gcal_context(*r.app);
                       if (!context) return fail(std::move(context.error()));
                       return gcal_sign_in(*context, *shell::url_opener(*r.app),
                                           r.app->runtime().io());
                     });
                   }},
    shell::Command{"gcal_cancel_sign_in", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, [&]() -> Result<void> {
                       auto context = require_gcal_context(*r.app);
                       if (!context) return fail(std::move(context.error()));
                       gcal_cancel_sign_in(**context);
                       return {};
                     });
                   }},
    shell::Command{"gcal_sign_out", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [&]() -> Result<GcalStatus> {
                       auto context = require_gcal_context(*r.app);
                       if (!context) return fail(std::move(context.error()));
                       return gcal_sign_out(**context);
                     });
                   }},
    shell::Command{"gcal_sync", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [&]() -> Result<GcalSyncOutcome> {
                       auto context = require_gcal_context(*r.app);
                       if (!context) return fail(std::move(context.error()));
                       return gcal_sync(**context);
                     });
                   }},
    shell::Command{"gcal_set_fast_poll", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](bool fast) -> Result<void> {
                           auto context = require_gcal_context(*r.app);
                           if (!context) return fail(std::move(context.error()));
                           (*context)->state.fast_poll = fast;
                           return {};
                         },
                         shell::arg<bool>("fast"));
                   }},
    shell::Command{"gcal_last_result", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, [&]() -> Result<Json> {
                       auto context = require_gcal_context(*r.app);
                       if (!context) return fail(std::move(context.error()));
                       auto result = gcal_last_result(**context);
                       return result ? Json(*result) : Json();
                     });
                   }},
    shell::Command{"gcal_set_calendar_selected", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](const std::string& id, bool selected) -> Result<GcalStatus> {
                           auto context = require_gcal_context(*r.app);
                           if (!context) return fail(std::move(context.error()));
                           return gcal_set_calendar_selected(*context, id, selected);
                         },
                         shell::arg<std::string>("id"), shell::arg<bool>("selected"));
                   }},
};

}  // namespace tirvane_lib::commands

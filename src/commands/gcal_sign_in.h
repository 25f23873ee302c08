#pragma once
// Google sign-in (the authorization-code flow with PKCE through the system browser and a
// one-time loopback listener) and sign-out.
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands/gcal_state.h"
#include "net/http_server.h"
#include "shell/opener.h"
#include "util/asio.h"
#include "util/result.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kSignInUnavailable =
    "Google sign-in isn't available in this version yet.";
inline constexpr std::string_view kSignInNoListener = "Couldn't start sign-in on this PC.";
inline constexpr std::string_view kSignInNoBrowser = "Couldn't open your browser.";
inline constexpr std::string_view kSignInReplaced = "Sign-in was replaced by a newer one.";
inline constexpr std::string_view kSignInTimedOut = "Sign-in timed out. Try again.";
inline constexpr std::string_view kSignInCancelled = "Sign-in was cancelled.";
inline constexpr std::string_view kSignInRefused = "Google sign-in was cancelled.";
inline constexpr std::string_view kSignInNeedsCalendar =
    "Tirvane needs calendar access. Sign in again and keep the calendar box ticked.";
inline constexpr std::string_view kSignInNoRefreshToken =
    "Google didn't give Tirvane lasting access. Try again.";
inline constexpr std::string_view kSignInNotSaved = "Couldn't save the Google sign-in on this PC.";

inline constexpr std::string_view kSignedInPage =
    R"(<!doctype html><html><head><meta charset="utf-8"><title>Tirvane</title><style>body{background:#000;color:#f5f5f7;font:16px system-ui,sans-serif;display:grid;place-items:center;height:100vh;margin:0}</style></head><body><p>You're signed in. You can close this tab and go back to Tirvane.</p></body></html>)";
inline constexpr std::string_view kCancelledPage =
    R"(<!doctype html><html><head><meta charset="utf-8"><title>Tirvane</title><style>body{background:#000;color:#f5f5f7;font:16px system-ui,sans-serif;display:grid;place-items:center;height:100vh;margin:0}</style></head><body><p>Sign-in was cancelled. You can close this tab.</p></body></html>)";

// What the browser brought back: the authorization code, or none when Google sent `error`.
struct RedirectOutcome {
  std::optional<std::string> code;
};

// Shared by a sign-in and its listener's handler while the listener lives.
struct RedirectContext {
  std::string expected_state;
  std::string expected_host;
  std::mutex mutex;
  std::optional<std::promise<RedirectOutcome>> sender;  // taken by the first valid redirect
};

// Only GET "/" with the exact Host and state (compared in constant time) and an `error` or a
// non-empty `code`, each given once, gets a page; everything else is 404 with an empty body.
net::Response oauth_redirect_handler(RedirectContext& redirect, const net::RequestHeader& header);
net::Handlers loopback_handlers(std::shared_ptr<RedirectContext> redirect);

// The whole flow; returns when it has ended (up to the sign-in wait and the requests after).
// Blocks the calling thread: run it on the blocking pool.
Result<GcalStatus> gcal_sign_in(const std::shared_ptr<GcalContext>& context,
                                shell::UrlOpener& opener, boost::asio::io_context& io);
void gcal_cancel_sign_in(GcalContext& context);

// Forgets everything on this computer first, then revokes the stored grant (within the
// revocation limit); the notice says when Google could not confirm it.
GcalStatus gcal_sign_out(GcalContext& context);
std::string sign_out_notice(std::string_view permissions_page);

}  // namespace tirvane_lib::commands

#pragma once
// Public iCalendar feeds for the calendar widget. Commands: fetch_ical, protect_ical_url,
// unprotect_ical_url. No events, no start step. The feed's text goes back as it is; the pages
// parse it. A feed's secret address is kept sealed for this user, under a purpose of its own.
#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "commands/github_token.h"
#include "shell/command.h"
#include "util/result.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kFeedRefused =
    "URL not allowed: only public http/https calendar feeds are supported";
inline constexpr std::string_view kFeedTooLarge = "Fetch failed: the calendar feed is too large";
inline constexpr std::string_view kFeedAddressPurpose = "tirvane.ical-url.v1";

struct IcalFetchOptions {
  std::chrono::milliseconds time_limit{15000};  // the whole fetch, redirects included
  std::size_t max_body = 10 << 20;
  int max_redirects = 10;
  // Tests only, out of reach of the command's arguments: names pinned to addresses
  // ("feed.test:80:127.0.0.1:8080"), and whether those addresses may then be connected to
  // although the address rule refuses them.
  std::vector<std::string> connect_to{};
  bool trust_pins = false;
};

// The feed's body as text, its folded lines joined (before decoding, so that a fold inside a
// character leaves it whole), decoded from the charset its Content-Type names (UTF-8 when none).
// The address and every redirect target must be public http(s) addresses, judged as written
// and again as connected. Fails with kFeedRefused, "Fetch failed: {why}" before an answer,
// "HTTP {status} {reason}" for an answer outside 2xx, kFeedTooLarge, or the client's bare
// description when the body breaks off. Blocks for at most the time limit.
Result<std::string> fetch_ical(std::string_view url, const IcalFetchOptions& options = {});

// The options the command fetches with: the defaults, unless a test host set others.
IcalFetchOptions ical_command_options();
// For the whole-program test host only, before any page runs; the program never calls it, so
// no argument, setting or environment of a release can reach the pins.
void set_ical_command_options(IcalFetchOptions options);

inline constexpr std::array kCalendarCommands{
    // The download waits on an outside server: a blocking thread, never a worker.
    shell::Command{"fetch_ical", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [](const std::string& url) {
                           return fetch_ical(url, ical_command_options());
                         },
                         shell::arg<std::string>("url"));
                   }},
    shell::Command{"protect_ical_url", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&r](const std::string& url) {
                           return protect_secret(r.app, url, kFeedAddressPurpose, "address");
                         },
                         shell::arg<std::string>("url"));
                   }},
    shell::Command{"unprotect_ical_url", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&r](const std::string& blob) {
                           return unprotect_secret(r.app, blob, kFeedAddressPurpose, "address");
                         },
                         shell::arg<std::string>("blob"));
                   }},
};

}  // namespace tirvane_lib::commands

/*
 * Runs the interactive Google sign-in and the sign-out. gcal_sign_in listens on a loopback port,
 * sends the browser to Google and blocks until oauth_redirect_handler passes on the redirect's
 * outcome through the promise in the shared RedirectContext. It then trades the code for tokens,
 * reads the calendar list and puts the new account in place under account_lock. A waiting attempt
 * ends early when sign_in_generation changes, which both a newer sign-in and gcal_cancel_sign_in
 * bring about. Sign-out clears the local account first and only then asks Google to revoke the
 * grant.
 */
#include "commands/gcal_sign_in.h"

#include <chrono>

#include "commands/filedrop_server.h"
#include "commands/gcal_oauth.h"
#include "commands/gcal_store.h"
#include "commands/gcal_sync.h"
#include "util/utf8.h"

namespace tirvane_lib::commands {
namespace {

namespace http = net::http;

net::Response not_found() { return {http::status::not_found, {}, {}, true}; }

bool visible_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

// Looks at all bytes even after a difference, so the time taken does not tell how much of the
// start matched. Only a wrong length returns early.
bool same_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The value of a key given exactly once; none when absent, and `twice` when repeated.
std::optional<std::string> single(const QueryMap& query, std::string_view key, bool& twice) {
  const auto [first, last] = query.equal_range(key);
  if (first == last) return std::nullopt;
  if (std::next(first) != last) twice = true;
  return first->second;
}

// Compares whole words, so a longer scope that merely starts with kCalendarScope does not count.
// The loop runs one step past the end to close the last word; empty words between two blanks
// simply fail to match.
bool grants_calendar(std::string_view scope) {
  const std::u32string text = util::decode_utf8(scope);
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || util::is_white_space(text[i])) {
      if (util::encode_utf8(std::u32string_view(text).substr(begin, i - begin)) == kCalendarScope)
        return true;
      begin = i + 1;
    }
  }
  return false;
}

// Google uses the account's e-mail address as the id of its primary calendar. An id without "@" or
// longer than 254 bytes gives the neutral label instead.
std::string account_label(const std::vector<RawCalendar>& calendars) {
  const auto primary = std::ranges::find_if(calendars, &RawCalendar::primary);
  if (primary != calendars.end() && primary->id.find('@') != std::string::npos &&
      primary->id.size() <= 254)
    return primary->id;
  return "Google account";
}

Result<GcalStatus> failure(std::string_view text) { return fail(std::string(text)); }

}  // namespace

// Each check that fails gives the same 404 and leaves the promise alone, so a stray request, such
// as the browser asking for an icon, does not end the sign-in.
net::Response oauth_redirect_handler(RedirectContext& redirect, const net::RequestHeader& header) {
  if (header.method() != http::verb::get) return not_found();
  const auto raw_target = header.target();
  const std::string_view target(raw_target.data(), raw_target.size());
  const auto mark = target.find('?');
  if (target.substr(0, mark) != "/") return not_found();
  if (header.count(http::field::host) != 1) return not_found();
  const auto raw_host = header[http::field::host];
  const std::string_view host(raw_host.data(), raw_host.size());
  // The host must match with its port, so a request that reached this listener under another name,
  // even "localhost", is refused.
  if (!visible_ascii(host) || host != redirect.expected_host) return not_found();
  const auto query =
      decode_query(mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1));
  if (!query) return not_found();
  bool twice = false;
  const auto state = single(*query, "state", twice);
  const auto error = single(*query, "error", twice);
  const auto code = single(*query, "code", twice);
  // The state is checked before the error or the code is acted on: neither a cancellation nor a
  // code counts unless it belongs to this attempt. `twice` covers all three keys.
  if (twice || !state || !same_bytes(*state, redirect.expected_state)) return not_found();
  // On an error the code stays empty, which gcal_sign_in reports as kSignInRefused.
  RedirectOutcome outcome;
  if (!error) {
    if (!code || code->empty()) return not_found();
    outcome.code = *code;
  }
  {
    std::lock_guard lock(redirect.mutex);
    // A promise takes one value and throws on a second, so it is dropped after use. Reloading the
    // page then gets the page again and delivers nothing.
    if (redirect.sender) {
      redirect.sender->set_value(outcome);
      redirect.sender.reset();
    }
  }
  net::Response page{http::status::ok, std::string(error ? kCancelledPage : kSignedInPage),
                     "text/html; charset=utf-8", true};
  // The address of this page holds the code and the state; these headers keep the answer out of
  // caches and the address out of Referer headers.
  page.headers = {{"Cache-Control", "no-store"},
                  {"Referrer-Policy", "no-referrer"},
                  {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}};
  return page;
}

net::Handlers loopback_handlers(std::shared_ptr<RedirectContext> redirect) {
  net::Handlers handlers;
  handlers.admit = [](const net::RequestHeader&, const net::tcp::endpoint&) {
    return net::Admission{.refusal = std::nullopt, .body_limit = 0};
  };
  // The handler holds its own reference, so the context outlives gcal_sign_in while the server is
  // still answering.
  handlers.handle = [redirect](const net::RequestHeader& header, std::string,
                               const net::tcp::endpoint&) {
    return oauth_redirect_handler(*redirect, header);
  };
  return handlers;
}

Result<GcalStatus> gcal_sign_in(const std::shared_ptr<GcalContext>& shared,
                                shell::UrlOpener& opener, boost::asio::io_context& io) {
  GcalContext& context = *shared;
  auto& s = context.state;
  ensure_gcal_loaded(context);
  if (!context.client) return failure(kSignInUnavailable);
  const OAuthClient client = *context.client;
  // Raising the number ends an earlier attempt that is still waiting. It comes after the client
  // check, so a call that cannot start leaves that attempt alone.
  const std::uint64_t generation = ++s.sign_in_generation;

  // Port 0 lets the system pick a free port, which has to be read back before the redirect address
  // and the expected host can be written.
  auto listener = net::bind_listener(io, {boost::asio::ip::address_v4::loopback(), 0});
  if (!listener) return failure(kSignInNoListener);
  boost::system::error_code ec;
  const auto port = listener->local_endpoint(ec).port();
  if (ec) return failure(kSignInNoListener);

  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/";
  // The verifier stays here until the code is traded; the browser sees only its hash.
  const std::string verifier = pkce_random_token();
  auto redirect = std::make_shared<RedirectContext>();
  redirect->expected_host = "127.0.0.1:" + std::to_string(port);
  redirect->expected_state = pkce_random_token();
  // The promise must be in place before the server starts, or an early redirect would find no
  // sender and be lost.
  std::future<RedirectOutcome> receiver = redirect->sender.emplace().get_future();
  net::ServerOptions options;
  options.max_connections = 16;
  const auto server = net::HttpServer::start(io, std::move(*listener), loopback_handlers(redirect),
                                             options);

  const std::string url =
      build_auth_url(context.endpoints.auth_url, client.id, redirect_uri,
                     redirect->expected_state, pkce_challenge_s256(verifier));
  if (!opener.open(url)) {
    server->stop_when_answered(std::chrono::milliseconds(0));
    return failure(kSignInNoBrowser);
  }

  const auto deadline = context.clock.monotonic() + context.timings.sign_in_wait;
  std::optional<std::string_view> ended;
  std::optional<RedirectOutcome> outcome;
  for (;;) {
    // Tested on each round, so a cancellation is noticed after one tick at the latest.
    if (s.sign_in_generation != generation) {
      ended = kSignInReplaced;
      break;
    }
    const auto now = context.clock.monotonic();
    if (now >= deadline) {
      ended = kSignInTimedOut;
      break;
    }
    // The last wait is cut to the time left: with a tick of 500 ms and 200 ms to go, it waits 200
    // ms.
    const auto wait = std::min<std::chrono::steady_clock::duration>(
        context.timings.sign_in_tick, deadline - now);
    if (receiver.wait_for(wait) == std::future_status::ready) {
      try {
        // get() throws future_error when the promise was destroyed without a value.
        outcome = receiver.get();
      } catch (const std::future_error&) {
        ended = kSignInCancelled;
      }
      break;
    }
  }
  {
    // A redirect from now on still gets its page but delivers nothing.
    std::lock_guard lock(redirect->mutex);
    redirect->sender.reset();
  }
  // The grace period lets the page for the redirect reach the browser before the listener closes.
  server->stop_when_answered(context.timings.listener_grace);
  if (ended) return failure(*ended);
  if (!outcome->code) return failure(kSignInRefused);

  // The redirect address must be the same as in the authorization request, and the verifier must
  // match the challenge sent there, or Google refuses the code.
  auto grant = post_token_request(context, {{"client_id", client.id},
                                            {"client_secret", client.secret},
                                            {"code", *outcome->code},
                                            {"code_verifier", verifier},
                                            {"redirect_uri", redirect_uri},
                                            {"grant_type", "authorization_code"}});
  if (!grant) return fail(gcal_error_text(grant.error()));
  if (!grants_calendar(grant->scope.value_or(""))) {
    // The grant is of no use without the calendar scope, so it is given back. The result is
    // ignored, because the sign-in fails either way.
    if (grant->refresh_token) (void)revoke_token(context, *grant->refresh_token);
    return failure(kSignInNeedsCalendar);
  }
  if (!grant->access_token || !grant->refresh_token) return failure(kSignInNoRefreshToken);

  // The new account's token is cached only when it commits: cached earlier, a failure below
  // would leave the account still signed in reading this one's calendars.
  auto calendars = fetch_calendar_list(context, *grant->access_token);
  if (!calendars) return fail(gcal_error_text(calendars.error()));
  const std::string label = account_label(*calendars);
  auto merged = merge_calendars(*calendars, load_gcal_prefs(context));
  {
    std::lock_guard commit(s.account_lock);
    // Saving comes first: if it fails, nothing in memory has changed and the account in place
    // stays as it was.
    if (!gcal_store::save_stored_credentials(context, {*grant->refresh_token, label}))
      return failure(kSignInNotSaved);
    s.account_email.set(label);
    s.known_calendars.set(std::move(merged));
    s.needs_reauth = false;
    s.consecutive_failures = 0;
    s.backoff_until_ms = 0;
    s.signed_in = true;
    // From here on, cache_access_token_for drops the result of a refresh that was begun for the
    // previous account.
    ++s.account_epoch;
    // The plain variant is used because cache_access_token_for takes account_lock itself, and it
    // is already held here.
    cache_access_token(context, *grant->access_token, grant->expires_in.value_or(3000));
  }
  // The scheduler, the listeners and the sync are started once the lock is free and the new
  // account is complete.
  s.scheduler_wake.notify();
  context.emit("gcal-changed", Json());
  spawn_gcal_sync(shared);
  return read_gcal_status(context);
}

// Does not wait for the attempt to end: its loop sees the new number and returns kSignInReplaced.
void gcal_cancel_sign_in(GcalContext& context) { ++context.state.sign_in_generation; }

std::string sign_out_notice(std::string_view permissions_page) {
  for (const std::string_view scheme : {"https://", "http://"}) {
    if (permissions_page.starts_with(scheme)) permissions_page.remove_prefix(scheme.size());
  }
  return "Signed out on this PC, but Google couldn't be reached to remove access. You can "
         "remove Tirvane at " +
         std::string(permissions_page) + ".";
}

GcalStatus gcal_sign_out(GcalContext& context) {
  auto& s = context.state;
  ensure_gcal_loaded(context);
  // A file that cannot be read now is still deleted: the user asked to forget it.
  auto stored = gcal_store::load_stored_credentials(context);
  {
    // The lock covers the local part only and is released before the revocation goes over the
    // network.
    std::lock_guard commit(s.account_lock);
    gcal_local_sign_out(context, true);
    s.needs_reauth = false;
  }
  std::optional<std::string> notice;
  // The token read before the local sign-out is still at hand here. Without one there is nothing
  // to revoke, so no notice is given.
  if (stored && *stored && !revoke_token(context, (*stored)->refresh_token))
    notice = sign_out_notice(context.endpoints.permissions_host);
  context.emit("gcal-changed", Json());
  return read_gcal_status(context, std::move(notice));
}

}  // namespace tirvane_lib::commands

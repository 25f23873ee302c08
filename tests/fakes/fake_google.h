/*
 * Serves scripted HTTP answers from a real local server, so client code can run its whole sign-in
 * and calendar exchange against it. A test scripts the routes, hands endpoints() to the client,
 * and registers a challenge with authorize() before the code is exchanged. Each request passes
 * through handle(), which records it, checks PKCE on the token route and picks the answer. The
 * server's threads and the test share the routes, records and challenges under one mutex.
 */
#pragma once
// A stand-in for Google's OAuth and Calendar services on 127.0.0.1: each route answers from
// its queue of scripted answers (the last one repeats) and every request is recorded. The
// token route checks PKCE as Google does: the verifier of a code exchange must hash to the
// challenge of the authorization request that issued the code.
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/gcal_oauth.h"
#include "commands/filedrop_server.h"
#include "net/http_server.h"

namespace tirvane_test {

struct GoogleAnswer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers = {};
  // Slept through before the response is returned, to play a slow service.
  std::chrono::milliseconds delay{0};
};

struct GoogleRequest {
  std::string method, path, query, body, authorization;
};

class FakeGoogle {
 public:
  // Port 0 lets the system choose a free port, which base() reads back from the server. The work
  // guard keeps io_.run() from returning while no request is pending.
  FakeGoogle() : work_(io_.get_executor()) {
    auto listener = tirvane_lib::net::bind_listener(
        io_, {boost::asio::ip::address_v4::loopback(), 0});
    tirvane_lib::net::Handlers handlers;
    handlers.admit = [](const auto&, const auto&) { return tirvane_lib::net::Admission{}; };
    handlers.handle = [this](const tirvane_lib::net::RequestHeader& header, std::string body,
                             const auto&) { return handle(header, std::move(body)); };
    server_ = tirvane_lib::net::HttpServer::start(io_, std::move(*listener), handlers);
    // With several threads, an answer sleeping through its delay does not hold up the whole
    // io_context.
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~FakeGoogle() {
    // The threads must be joined before the members they use are destroyed, and the joins return
    // only once run() has ended, hence the stops first.
    server_->stop();
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
  tirvane_lib::commands::GoogleEndpoints endpoints() const {
    return {base() + "/o/oauth2/v2/auth", base() + "/token", base() + "/revoke",
            base() + "/calendar/v3", "https://myaccount.example/permissions"};
  }

  // Routes: "/token", "/revoke", "/calendar/v3/users/me/calendarList",
  // "/calendar/v3/calendars/{id}/events" (the id as encoded in the path).
  void script(const std::string& path, std::vector<GoogleAnswer> answers) {
    // Replaces what was left of the route's queue instead of adding to it. An empty list makes the
    // route answer 404, like one never scripted.
    std::lock_guard lock(mutex_);
    auto& queue = routes_[path];
    queue.assign(answers.begin(), answers.end());
  }
  // Returns a copy, in order of arrival; an empty path selects all requests. Paths are compared
  // without their query string.
  std::vector<GoogleRequest> requests(const std::string& path = {}) const {
    std::lock_guard lock(mutex_);
    std::vector<GoogleRequest> out;
    for (const auto& r : requests_)
      if (path.empty() || r.path == path) out.push_back(r);
    return out;
  }
  // The PKCE challenge of the authorization that gives `code` (what the browser would do).
  void authorize(const std::string& code, const std::string& challenge) {
    std::lock_guard lock(mutex_);
    challenges_[code] = challenge;
  }
  int pkce_failures() const {
    std::lock_guard lock(mutex_);
    return pkce_failures_;
  }

 private:
  tirvane_lib::net::Response handle(const tirvane_lib::net::RequestHeader& header,
                                    std::string body) {
    const std::string target(header.target());
    const auto mark = target.find('?');
    // Splits the target at the first question mark: "/token?a=1" gives path "/token" and query
    // "a=1"; without a mark the whole target is the path, since substr(0, npos) takes everything.
    GoogleRequest request{std::string(header.method_string()), target.substr(0, mark),
                          mark == std::string::npos ? "" : target.substr(mark + 1), body,
                          std::string(header[boost::beast::http::field::authorization])};
    GoogleAnswer answer{404, ""};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (request.path == "/token") check_pkce(body);
      auto it = routes_.find(request.path);
      if (it != routes_.end() && !it->second.empty()) {
        answer = it->second.front();
        // The last answer is never popped: with A and B queued, the first request gets A and all
        // later ones B.
        if (it->second.size() > 1) it->second.pop_front();
      }
    }
    // Sleeps after the lock is released, so other requests and the test's own calls go on
    // meanwhile.
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    tirvane_lib::net::Response response{boost::beast::http::status(answer.status), answer.body,
                                        "application/json"};
    response.headers = answer.headers;
    return response;
  }
  // Runs with mutex_ already held by handle() and must not lock it again. It only counts failures;
  // the scripted answer is sent either way, so a test has to look at pkce_failures().
  void check_pkce(const std::string& body) {
    const auto form = tirvane_lib::commands::decode_query(body);
    if (!form) return;
    const auto grant = form->find("grant_type");
    // Other grants, such as a refresh, carry no verifier and are not counted.
    if (grant == form->end() || grant->second != "authorization_code") return;
    const auto code = form->find("code");
    const auto verifier = form->find("code_verifier");
    const auto challenge = code == form->end() ? challenges_.end() : challenges_.find(code->second);
    // An unknown or absent code, an absent verifier and a wrong hash each count as one failure.
    // The end() tests come first, as they guard the dereferences after them.
    if (challenge == challenges_.end() || verifier == form->end() ||
        tirvane_lib::commands::pkce_challenge_s256(verifier->second) != challenge->second)
      ++pkce_failures_;
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::shared_ptr<tirvane_lib::net::HttpServer> server_;
  std::vector<std::thread> threads_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<GoogleAnswer>> routes_;
  std::vector<GoogleRequest> requests_;
  std::map<std::string, std::string> challenges_;
  int pkce_failures_ = 0;
};

}  // namespace tirvane_test

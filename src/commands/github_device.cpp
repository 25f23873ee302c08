/*
 * Posts the two requests of GitHub's device sign-in and returns each answer as a status and a
 * body, without judging either. Both entry points check the client id first, so a build without
 * one never reaches the network, then share one helper that builds the request and parses the
 * reply. Nothing is kept between calls: the caller holds the device code and repeats the token
 * request itself.
 */
#include "commands/github_device.h"

#include "github_oauth.h"
#include "log/log.h"
#include "util/strict_json.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::github_device";
constexpr std::string_view kNotAvailable = "GitHub sign-in isn't available in this version yet.";
// A device code is GitHub's opaque token; anything longer or stranger is not one of its.
constexpr std::size_t kMaxDeviceCode = 200;

Result<Json> post(net::HttpClient& http, const GithubDeviceSettings& settings, std::string_view path,
                  const Json& body) {
  net::HttpRequest request;
  request.url = settings.web_base + std::string(path);
  request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  request.post_body = body.dump();
  // With no redirects followed, the client id and device code in the body go only to the address
  // under web_base.
  request.max_redirects = 0;
  request.max_body = 64 << 10;
  auto answer = http.get(request);
  if (!answer) {
    logging::warn(kTarget, "GitHub sign-in request failed: {}", answer.error());
    return fail(std::move(answer.error()));
  }
  // A body that is not JSON (an error page) is handed on as null, with its status.
  auto parsed = strict_json::parse(answer->body);
  // Any status the client hands back counts as success here, so the caller must read it before
  // using the body.
  return Json{{"status", answer->status}, {"body", parsed ? Json(*parsed) : Json()}};
}

}  // namespace

GithubDeviceSettings built_in_github_device_settings() {
  return {.client_id = kBuiltInGithubClientId};
}

bool github_sign_in_available(const GithubDeviceSettings& settings) {
  return !settings.client_id.empty() && !settings.client_id.starts_with("REPLACE_");
}

Result<Json> github_device_code(net::HttpClient& http, const GithubDeviceSettings& settings) {
  if (!github_sign_in_available(settings)) return fail(std::string(kNotAvailable));
  return post(http, settings, "/login/device/code",
              Json{{"client_id", settings.client_id}, {"scope", "read:user"}});
}

Result<Json> github_device_token(net::HttpClient& http, const GithubDeviceSettings& settings,
                                 const std::string& device_code) {
  if (!github_sign_in_available(settings)) return fail(std::string(kNotAvailable));
  // The bound is inclusive: 200 characters pass, while an empty code or one of 201 fails before a
  // request is made.
  if (device_code.empty() || device_code.size() > kMaxDeviceCode) {
    return fail(shell::invalid_args("github_device_token", "deviceCode", "not a device code"));
  }
  return post(http, settings, "/login/oauth/access_token",
              Json{{"client_id", settings.client_id},
                   {"device_code", device_code},
                   {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}});
}

}  // namespace tirvane_lib::commands

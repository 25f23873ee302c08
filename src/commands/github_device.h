#pragma once
// GitHub's device sign-in requests, made for the page: GitHub's endpoints answer no CORS, so
// the web view cannot read them. The page runs the flow; the core only posts and hands back
// GitHub's answer. Commands github_sign_in_available, github_device_code, github_device_token;
// no events; no start step.
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "shell/command.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

// Where the requests go and as whom. Fixed in the program; tests hand their own.
struct GithubDeviceSettings {
  std::string web_base = "https://github.com";
  std::string client_id;
};

GithubDeviceSettings built_in_github_device_settings();

// A client id is configured when the build was given one in place of the placeholder.
bool github_sign_in_available(const GithubDeviceSettings& settings);

// {status, body}: GitHub's status and its JSON answer (null when the body is not JSON). Fails
// when no answer came, or when the build has no client id.
Result<Json> github_device_code(net::HttpClient& http, const GithubDeviceSettings& settings);
Result<Json> github_device_token(net::HttpClient& http, const GithubDeviceSettings& settings,
                                 const std::string& device_code);

inline constexpr std::array kGithubDeviceCommands{
    shell::Command{"github_sign_in_available", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [] { return github_sign_in_available(built_in_github_device_settings()); });
                   }},
    shell::Command{"github_device_code", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] {
                       return github_device_code(*net::make_http_client(),
                                                 built_in_github_device_settings());
                     });
                   }},
    shell::Command{"github_device_token", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [](const std::string& device_code) {
                           return github_device_token(*net::make_http_client(),
                                                      built_in_github_device_settings(), device_code);
                         },
                         shell::arg<std::string>("deviceCode"));
                   }},
};

}  // namespace tirvane_lib::commands

#pragma once
// The GitHub token as the pages store it: sealed for the current user under a purpose of its
// own, so that no page can use these commands to open any other sealed secret.
// Commands protect_github_token, unprotect_github_token; no events; no start step.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/data_protection.h"
#include "shell/app.h"
#include "shell/command.h"
#include "util/result.h"

namespace tirvane_lib::commands {

// The sealed token as base64 text, fit for web storage.
Result<std::string> seal_github_token(platform::DataProtector& protector, const std::string& token);
Result<std::string> unseal_github_token(platform::DataProtector& protector,
                                        const std::string& blob);

// Any short secret sealed under the given purpose; `what` names it in the error texts.
Result<std::string> seal_secret(platform::DataProtector& protector, const std::string& secret,
                                std::string_view purpose, std::string_view what);
Result<std::string> unseal_secret(platform::DataProtector& protector, const std::string& blob,
                                  std::string_view purpose, std::string_view what);
// The same with the app's protector.
Result<std::string> protect_secret(const shell::AppHandle& app, const std::string& secret,
                                   std::string_view purpose, std::string_view what);
Result<std::string> unprotect_secret(const shell::AppHandle& app, const std::string& blob,
                                     std::string_view purpose, std::string_view what);

// The same with the app's protector.
Result<std::string> protect_github_token(const shell::AppHandle& app, const std::string& token);
Result<std::string> unprotect_github_token(const shell::AppHandle& app, const std::string& blob);

// Gives the app the current user's protector, with its key in the roaming data folder.
void manage_data_protection(shell::App& app);

inline constexpr std::array kGithubTokenCommands{
    shell::Command{"protect_github_token", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, std::bind_front(protect_github_token, r.app),
                                        shell::arg<std::string>("token"));
                   }},
    shell::Command{"unprotect_github_token", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, std::bind_front(unprotect_github_token, r.app),
                                        shell::arg<std::string>("blob"));
                   }},
};

}  // namespace tirvane_lib::commands

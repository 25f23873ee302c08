#pragma once
// The link opener: hands a URL to the desktop's default handler for its scheme.
#include <chrono>
#include <memory>
#include <string_view>

#include "util/result.h"

namespace tirvane_lib::shell {

class App;

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Fails with a text for the user. Callers check the opener scope first.
  virtual Result<void> open(std::string_view url) = 0;
};

// Launches through GIO with the URL as one argument, never through a shell. Waits for the
// launch for at most `timeout`, so call it off the main thread.
class GioOpener final : public UrlOpener {
 public:
  explicit GioOpener(std::chrono::milliseconds timeout = std::chrono::seconds(10))
      : timeout_(timeout) {}
  Result<void> open(std::string_view url) override;

 private:
  std::chrono::milliseconds timeout_;
};

// The opener managed by `app` (tests register a double with app.manage<UrlOpener>()), else the
// process's GIO opener.
std::shared_ptr<UrlOpener> url_opener(const App& app);

}  // namespace tirvane_lib::shell

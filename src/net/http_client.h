#pragma once
// Outgoing HTTP for the web lookups: bounded in time and size, few redirects, no downgrade.
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;
  Headers headers;  // an empty value is sent as an empty header, not dropped
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds total_timeout{15000};
  std::size_t max_body = 4 << 20;
  int max_redirects = 3;
  // Gives up when less than one byte a second arrives for this long; zero: no such limit.
  std::chrono::milliseconds stall_timeout{0};
  // Downloads that report progress: the length the server announced (0 when it announced
  // none) once the body starts, then the size of each piece. On the calling thread.
  std::function<void(std::uint64_t)> on_start{};
  std::function<void(std::size_t)> on_chunk{};
  // Asked before every connection with the address about to be connected; false refuses it.
  std::function<bool(const sockaddr&)> allow_peer{};
  // Never through a proxy, whatever the environment names, so `allow_peer` sees the server.
  bool direct = false;
  // "name:port:address:port" entries that send a name to another address (tests only).
  std::vector<std::string> connect_to{};
  // When set, a POST of these bytes (the caller names their Content-Type).
  std::optional<std::string> post_body{};
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // empty over HTTP/2, which has none
  Headers headers;     // of the final response, in order
  std::string body;

  // Every value of header `name` (case-insensitive), in order.
  std::vector<std::string> values(std::string_view name) const;
};

struct HttpFailure {
  enum class Kind {
    Setup,        // the request could not be made
    Resolve,      // the name did not resolve
    Connect,      // no connection
    Timeout,      // a time limit passed
    Tls,          // the secure handshake failed
    PeerRefused,  // `allow_peer` refused every address
    TooLarge,     // the body grew past its limit
    Transfer,     // anything else: a broken or malformed answer, too many redirects
  };
  Kind kind = Kind::Transfer;
  std::string text;  // the client's description; never names the address
  // The status line and headers had arrived in full before the failure, with this status.
  bool got_headers = false;
  int status = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Fails with a text when nothing usable came back: no connection, a time limit passed, the
  // body grew past its limit, too many redirects. A non-2xx answer is a response.
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
  // The same, telling the failures apart.
  virtual std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request) {
    auto answer = get(request);
    if (!answer) return std::unexpected(HttpFailure{.text = std::move(answer.error())});
    return std::move(*answer);
  }
};

// libcurl. A request to an https address may only be redirected to https. The requests of one
// client share their name lookups and TLS sessions.
std::unique_ptr<HttpClient> make_http_client();

// A query value: unreserved characters kept, everything else %XX (a blank too).
std::string percent_encode(std::string_view text);
// application/x-www-form-urlencoded: as above, but a blank becomes "+" and "*" stays.
std::string form_encode(std::string_view text);
// The usual reason phrase of a status code, for answers that carry none.
std::string_view reason_phrase(int status);

}  // namespace tirvane_lib::net

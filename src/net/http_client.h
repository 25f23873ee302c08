#pragma once
// Outgoing HTTP for the web lookups: bounded in time and size, few redirects, no downgrade.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // empty over HTTP/2, which has none
  Headers headers;     // of the final response, in order
  std::string body;

  // Every value of header `name` (case-insensitive), in order.
  std::vector<std::string> values(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Fails with a text when nothing usable came back: no connection, a time limit passed, the
  // body grew past its limit, too many redirects. A non-2xx answer is a response.
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

// libcurl. A request to an https address may only be redirected to https.
std::unique_ptr<HttpClient> make_http_client();

// A query value: unreserved characters kept, everything else %XX (a blank too).
std::string percent_encode(std::string_view text);
// application/x-www-form-urlencoded: as above, but a blank becomes "+" and "*" stays.
std::string form_encode(std::string_view text);
// The usual reason phrase of a status code, for answers that carry none.
std::string_view reason_phrase(int status);

}  // namespace tirvane_lib::net

#pragma once
// Outgoing HTTP for the web lookups: bounded in time and size, few redirects, no downgrade.
#include <chrono>
#include <cstddef>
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

#include "commands/calendar.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

#include "net/http_client.h"
#include "net/public_address.h"
#include "util/charset.h"

namespace tirvane_lib::commands {
namespace {

constexpr const char* kUserAgent = "Tirvane/2.0 Calendar";

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string status_text(int status) {
  const auto phrase = net::reason_phrase(status);
  return "HTTP " + std::to_string(status) + (phrase.empty() ? "" : " " + std::string(phrase));
}

std::string fetch_failed(CURLcode code) {
  return std::string("Fetch failed: ") + curl_easy_strerror(code);
}

// "address:port" of a socket address, as a pin names it.
std::string endpoint_text(const sockaddr& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.sa_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  if (address.sa_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v6.sin6_port));
  }
  return {};
}

// The connected address passes the same rule as the written one, so a public name that
// resolves to this computer or the local network is refused like the address itself.
std::function<bool(const sockaddr&)> peer_rule(const IcalFetchOptions& options) {
  std::vector<std::string> trusted;
  if (options.trust_pins) {
    for (const auto& pin : options.connect_to) {
      // "name:port:address:port": the last two fields.
      const auto last = pin.rfind(':');
      const auto before = last == std::string::npos ? last : pin.rfind(':', last - 1);
      if (before != std::string::npos) trusted.push_back(pin.substr(before + 1));
    }
  }
  return [trusted = std::move(trusted)](const sockaddr& peer) {
    return net::is_public_peer(peer) ||
           std::ranges::find(trusted, endpoint_text(peer)) != trusted.end();
  };
}

// A line break followed by a space or tab continues the line (RFC 5545, 3.1).
std::string unfold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t lf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 1 : i;
    if (text[lf] == '\n' && lf + 1 < text.size() && (text[lf + 1] == ' ' || text[lf + 1] == '\t')) {
      i = lf + 1;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// The one kind of encoding the WHATWG standard knows whose line breaks are not single bytes:
// those feeds are left for the pages to unfold.
bool is_utf16(std::string_view body, const std::optional<std::string>& label) {
  if (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF")) return true;
  if (!label) return false;
  std::string name = *label;
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.starts_with("utf-16") || name == "unicode" || name == "ucs-2" ||
         name == "csunicode" || name == "iso-10646-ucs-2" || name.starts_with("unicodef");
}

std::mutex command_options_lock;
IcalFetchOptions command_options;

std::optional<std::string> header(const net::HttpResponse& response, std::string_view name) {
  auto values = response.values(name);
  if (values.empty()) return std::nullopt;
  return std::move(values.front());
}

}  // namespace

Result<std::string> fetch_ical(std::string_view url, const IcalFetchOptions& options) {
  auto target = net::public_web_url(url);
  if (!target) return fail(std::string(kFeedRefused));

  const auto client = net::make_http_client();
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  const auto allow_peer = peer_rule(options);
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero())
      return fail(fetch_failed(CURLE_OPERATION_TIMEDOUT));

    // libcurl gets the serialised address, so the host it reaches is the host judged.
    net::HttpRequest request{target->href(), {{"User-Agent", kUserAgent}}};
    request.connect_timeout = left;
    request.total_timeout = left;
    request.max_body = options.max_body;
    request.max_redirects = 0;  // followed here, each one judged first
    request.allow_peer = allow_peer;
    request.direct = true;
    request.connect_to = options.connect_to;

    auto answer = client->send(request);
    if (!answer) {
      const auto& failure = answer.error();
      using Kind = net::HttpFailure::Kind;
      if (failure.kind == Kind::PeerRefused) return fail(std::string(kFeedRefused));
      if (failure.kind == Kind::TooLarge) return fail(std::string(kFeedTooLarge));
      if (!failure.got_headers) return fail("Fetch failed: " + failure.text);
      if (failure.status < 200 || failure.status > 299) return fail(status_text(failure.status));
      return fail(failure.text);
    }

    if (is_redirect(answer->status)) {
      // A Location that is no URL at all leaves the redirect as the final answer; one of
      // another scheme is refused.
      const auto location = header(*answer, "Location");
      const auto resolved =
          location ? net::parse_url(*location, &*target) : std::unexpected(net::UrlError::Invalid);
      if (resolved || resolved.error() == net::UrlError::UnsupportedScheme) {
        auto next = net::public_web_url(*location, &*target);
        if (!next) return fail(std::string(kFeedRefused));
        if (redirects >= options.max_redirects) return fail(fetch_failed(CURLE_TOO_MANY_REDIRECTS));
        target = std::move(next);
        continue;
      }
    }
    if (answer->status < 200 || answer->status > 299) return fail(status_text(answer->status));

    const auto content_type = header(*answer, "Content-Type");
    const auto charset = content_type ? util::content_type_charset(*content_type) : std::nullopt;
    return util::decode_text(
        is_utf16(answer->body, charset) ? answer->body : unfold(answer->body), charset);
  }
}

IcalFetchOptions ical_command_options() {
  std::lock_guard lock(command_options_lock);
  return command_options;
}

void set_ical_command_options(IcalFetchOptions options) {
  std::lock_guard lock(command_options_lock);
  command_options = std::move(options);
}

}  // namespace tirvane_lib::commands

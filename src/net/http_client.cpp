/*
 * Sends HTTP requests through libcurl and turns each outcome into a response or a classified
 * failure. send() makes a fresh handle per call, points libcurl's callbacks at a Transfer on its
 * own stack and blocks until the transfer ends. The callbacks collect the status, headers and body
 * there, and set flags when they stop the transfer themselves; send() reads those flags before it
 * trusts libcurl's error code. Calls on one client have in common only the Share, whose locks let
 * them run on several threads. The encoders and the phrase table at the end stand apart from this.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace tirvane_lib::net {
namespace {

// The casts matter: tolower is undefined for a negative char, which bytes above 127 can be.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The result points into the caller's text and lives no longer than it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// What the callbacks of one request know and report, reached through their user pointer. The
// pointers are borrowed from send() and its request, so they hold only while curl_easy_perform
// runs.
struct Transfer {
  HttpResponse response;
  std::size_t max_body = 0;
  bool too_large = false;
  bool headers_done = false;
  // Set when any address is refused, even if libcurl goes on to connect to another one.
  bool peer_refused = false;
  const std::function<bool(const sockaddr&)>* allow_peer = nullptr;
  const HttpRequest* request = nullptr;
  CURL* curl = nullptr;
  bool started = false;
};

// libcurl passes one header line per call, without a terminating null. For "HTTP/1.1 404 Not
// Found" the status is 404 and the reason "Not Found"; for "HTTP/2 200" there is no second word to
// take and the reason stays empty. Returning another count than was passed would abort the
// transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or a 100 Continue) starts over.
    t->response.headers.clear();
    t->headers_done = false;
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    t->response.reason =
        second == std::string_view::npos ? "" : std::string(trim(line.substr(second + 1)));
    t->response.status = first == std::string_view::npos
                             ? 0
                             : std::atoi(std::string(line.substr(first + 1, 3)).c_str());
  } else if (line == "\r\n" || line == "\n") {
    // The blank line after an interim 1xx answer does not count, as the real headers are still to
    // come.
    t->headers_done = t->response.status >= 200;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // Repeated names stay separate entries in the order received, which values() relies on.
    t->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                     std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Checked before appending, so the body never exceeds the limit: with a limit of 10 and 8 bytes
  // held, 2 more pass and 3 end the transfer.
  if (t->response.body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;  // ends the transfer
  }
  if (!t->started && t->request->on_start) {
    // Stays -1 when the length is unknown; that and a length of 0 both reach on_start as 0.
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t->request->on_start(length > 0 ? static_cast<std::uint64_t>(length) : 0);
  }
  // Set even without an on_start, and keeps on_start to one call per request.
  t->started = true;
  t->response.body.append(data, n);
  if (t->request->on_chunk) t->request->on_chunk(n);
  return n;
}

// Judges the address before the socket exists, so a refused one is never connected to.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  // Tests both the pointer and the function behind it; with no function set, every address is
  // accepted.
  if (t->allow_peer && *t->allow_peer && !(*t->allow_peer)(address->addr)) {
    t->peer_refused = true;
    return CURL_SOCKET_BAD;
  }
  // Close-on-exec keeps the connection from leaking into programs this process starts.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The system's error goes first: when the kernel gives up on a connection, libcurl reports
// CURLE_COULDNT_CONNECT, and ETIMEDOUT is what shows it was a timeout. Codes not listed, such as
// too many redirects, become Transfer.
HttpFailure::Kind kind_of(CURLcode code, long os_errno) {
  using Kind = HttpFailure::Kind;
  if (os_errno == ETIMEDOUT) return Kind::Timeout;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return Kind::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Kind::Resolve;
    case CURLE_COULDNT_CONNECT:
      return Kind::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return Kind::Tls;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return Kind::Setup;
    default:
      return Kind::Transfer;
  }
}

// One deleter for both kinds of libcurl object; the pointer's type selects the overload.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The name lookups and TLS sessions shared by the requests of one client, each behind its own
// lock.
class Share {
 public:
  Share() : share_(curl_share_init()) {
    // Without a share the client still works: get() returns null and send() leaves the option
    // unset.
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    // libcurl keeps this address for the lock callbacks, so the object must stay where it is;
    // deleting the copies also rules out moves.
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // Not the connection cache: libcurl does not support sharing it between threads.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // Runs before the members are destroyed, so the mutexes still exist if libcurl locks during the
  // cleanup. Requests must have ended by then, since their handles use the share.
  ~Share() {
    if (share_) curl_share_cleanup(share_);
  }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;
  CURLSH* get() const { return share_; }

 private:
  // The access argument is ignored, so a shared read locks as exclusively as a write.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->mutexes_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->mutexes_[index(data)].unlock();
  }
  // Clamped so that a value beyond the known kinds uses the last mutex instead of running past the
  // array.
  static std::size_t index(curl_lock_data data) {
    return std::min<std::size_t>(static_cast<std::size_t>(data), kLocks - 1);
  }
  static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
  CURLSH* share_;
  std::array<std::mutex, kLocks> mutexes_;
};

class CurlClient final : public HttpClient {
 public:
  CurlClient() {
    // A static initialiser runs once per process, even when several threads create their first
    // client together, and comes before the share is made.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    share_ = std::make_unique<Share>();
  }

  // Keeps the failure's text and drops its kind, so callers who need to tell failures apart use
  // send().
  Result<HttpResponse> get(const HttpRequest& request) override {
    auto answer = send(request);
    if (!answer) return fail(std::move(answer.error().text));
    return std::move(*answer);
  }

  std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request) override {
    using Kind = HttpFailure::Kind;
    // A handle must not be used by two threads at once; one per call lets sends overlap.
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected(HttpFailure{Kind::Setup, "could not start a request"});
    CURL* c = curl.get();
    const bool https = request.url.starts_with("https://");
    Transfer transfer;
    transfer.max_body = request.max_body;
    transfer.allow_peer = &request.allow_peer;
    transfer.request = &request;
    transfer.curl = c;

    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
      // "Name:" would remove the header; "Name;" sends it empty.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      // libcurl copies the text, so the line may go at the end of each pass.
      list = curl_slist_append(list, line.c_str());
    }
    // Owns the list until the function returns: libcurl keeps only the pointer given below, so the
    // list must outlive the transfer.
    std::unique_ptr<curl_slist, CurlDeleter> headers(list);
    curl_slist* pins = nullptr;
    for (const auto& entry : request.connect_to) pins = curl_slist_append(pins, entry.c_str());
    std::unique_ptr<curl_slist, CurlDeleter> connect_to(pins);

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (share_->get()) curl_easy_setopt(c, CURLOPT_SHARE, share_->get());
    if (pins) curl_easy_setopt(c, CURLOPT_CONNECT_TO, pins);
    if (request.direct) curl_easy_setopt(c, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // its other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
    // Covers the whole request, redirects and body included.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    if (request.stall_timeout.count() > 0) {
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
      // libcurl counts whole seconds here and takes 0 as no limit, so short values are raised: 500
      // ms becomes 1 second, 2500 ms becomes 2.
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                       std::max(1L, static_cast<long>(request.stall_timeout.count() / 1000)));
    }
    // Naming the schemes also shuts out the others libcurl may support, such as file.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    // With no redirects allowed, a 302 comes back as an ordinary response; going over a positive
    // limit is a failure instead.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &transfer);
    if (request.post_body) {
      // An explicit size lets the body contain null bytes, which would otherwise end it.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.post_body->size()));
      // Makes the request a POST. The bytes are not copied, so the request must stay unchanged
      // until the transfer ends.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.post_body->data());
    }

    // Blocks until the transfer ends; the callbacks run inside this call, on this thread.
    const CURLcode code = curl_easy_perform(c);
    const auto failure = [&](Kind kind, std::string text) {
      return std::unexpected(HttpFailure{kind, std::move(text), transfer.headers_done,
                                         transfer.headers_done ? transfer.response.status : 0});
    };
    // Comes before the code check, because libcurl reports the stop made by on_body as a write
    // error, which would be classed as Transfer.
    if (transfer.too_large) {
      return failure(Kind::TooLarge,
                     "the answer is larger than " + std::to_string(request.max_body) + " bytes");
    }
    if (code != CURLE_OK) {
      // The flag alone proves nothing, as a later address may have connected and then failed
      // otherwise; both together mean that no connection came about.
      if (transfer.peer_refused && code == CURLE_COULDNT_CONNECT)
        return failure(Kind::PeerRefused, "the server's address is not allowed");
      long os_errno = 0;
      curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_errno);
      return failure(kind_of(code, os_errno), curl_easy_strerror(code));
    }
    // libcurl takes a connection closed inside the headers for a whole answer.
    if (!transfer.headers_done)
      return failure(Kind::Transfer, "the answer ended inside its headers");
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    return std::move(transfer.response);
  }

 private:
  std::unique_ptr<Share> share_;
};

// Percent-encodes byte by byte, so a UTF-8 character becomes several groups. The text "a b~*"
// gives "a%20b~%2A" for a plain query value and "a+b%7E*" for a form.
template <bool kForm>
std::string encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Enough for the worst case, in which each byte becomes three characters.
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || (!kForm && c == '~') ||
        (kForm && c == '*')) {
      out += ch;
    } else if (kForm && c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high half comes first: 0xE9 splits into 14 and 9 and is written %E9. Working on the
      // unsigned value keeps both indexes within 0 to 15.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

// Returns copies, so they outlive the response; a missing header gives an empty list.
std::vector<std::string> HttpResponse::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) out.push_back(value);
  return out;
}

std::unique_ptr<HttpClient> make_http_client() { return std::make_unique<CurlClient>(); }

std::string percent_encode(std::string_view text) { return encode<false>(text); }
std::string form_encode(std::string_view text) { return encode<true>(text); }

// The views point at string literals and stay valid for the whole run. A status without an entry,
// such as 299, gives an empty phrase, so callers must cope with that.
std::string_view reason_phrase(int status) {
  // The registered phrases (RFC 9110 and its companions).
  static constexpr std::pair<int, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return phrase;
  return "";
}

}  // namespace tirvane_lib::net

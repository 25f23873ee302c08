/*
 * Shares dropped files with other devices on the local network through a small HTTP server,
 * reached by a link that is also given as a QR code. start_file_server filters the requested paths
 * through the dropped set, picks an address, binds a port, makes a token and starts the server
 * with the handlers from file_share_handlers. Those handlers share one FileShare and answer two
 * routes, the list page and a download, both of which need the token in the query. A
 * FileServerState holds at most one running server, and its mutex covers starting and stopping.
 */
#include "commands/filedrop_server.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <set>

#include "log/log.h"
#include "util/base64.h"
#include "util/env_path.h"
#include "util/qr.h"

namespace tirvane_lib::commands {
namespace {

namespace asio = boost::asio;
namespace http = net::http;
using address_v4 = asio::ip::address_v4;

constexpr std::string_view kStyle =
    "*{box-sizing:border-box;margin:0;padding:0}"
    "body{background:#111;color:#eee;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',"
    "sans-serif;padding:20px;max-width:500px;margin:0 auto}"
    "h1{font-size:18px;font-weight:600;margin-bottom:4px}"
    ".sub{color:#666;font-size:13px;margin-bottom:16px}"
    ".file{display:flex;align-items:center;gap:10px;padding:10px 12px;background:#1c1c1c;"
    "border-radius:10px;margin-bottom:8px}"
    ".name{flex:1;font-size:14px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}"
    ".size{font-size:12px;color:#555;flex-shrink:0}"
    ".btn{background:#0A84FF;color:#fff;border:none;padding:7px 16px;border-radius:8px;"
    "text-decoration:none;font-size:13px;font-weight:500;flex-shrink:0}";

constexpr std::string_view kTextPlain = "text/plain; charset=utf-8";

// Anyone on the network can connect: short header waits, small headers, few connections.
net::ServerOptions share_options() {
  net::ServerOptions options;
  options.io_timeout = std::chrono::seconds(10);
  options.header_limit = 8 * 1024;
  options.max_connections = 16;
  return options;
}

net::Response plain(http::status status, std::string_view text) {
  return {status, std::string(text), std::string(kTextPlain)};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A plus means a space in a query but stands for itself in a path, hence the flag. One broken
// escape fails the whole text.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Both digits must be there: "%4" has size 2, so at i = 0 the test 2 >= 2 refuses it, while
      // "%41" has size 3 and gives "A".
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += char(hi * 16 + lo);
      i += 2;
    } else if (plus_is_space && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  // Checked after decoding, because escapes can spell bytes that aren't UTF-8, such as %FF.
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

// The plain last component of a dropped path, as the share names it.
std::optional<std::string> file_name_of(std::string_view path) {
  const std::string key = path_key(path);
  // The key has no trailing slash unless it is the root, so "/a/b/" gives "b". The root itself
  // gives an empty name and is turned away below.
  const auto slash = key.rfind('/');
  std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  if (!is_valid_utf8(name)) return std::nullopt;
  return name;
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  // The error_code overload answers false for a missing or unreachable path instead of throwing.
  // It follows symbolic links, so a link to a regular file counts.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The JSON library finds this overload through the type of its argument, so the name and signature
// have to stay as they are.
void to_json(Json& json, const FileServerInfo& info) {
  json = Json::object();
  json["url"] = info.url;
  json["qr_base64"] = info.qr_base64;
  json["port"] = info.port;
}

Result<address_v4> choose_lan_address(const std::vector<std::string>& default_interfaces,
                                      const std::vector<platform::InterfaceAddress>& addresses) {
  const std::set<std::string_view> routed(default_interfaces.begin(), default_interfaces.end());
  // The order of the addresses decides, not that of the interfaces: the first address on an
  // interface with a default route wins.
  for (const auto& address : addresses) {
    if (routed.contains(address.interface)) return address_v4(address.ipv4);
  }
  return fail(std::string(kNoLanAddress));
}

Result<address_v4> lan_address(platform::LocalNetwork& network) {
  auto routes = network.default_route_interfaces();
  if (!routes) return fail(std::move(routes.error()));
  auto addresses = network.ipv4_addresses();
  if (!addresses) return fail(std::move(addresses.error()));
  return choose_lan_address(*routes, *addresses);
}

Result<std::string> new_share_token() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return fail("no random bytes for the share's token");
  std::string token;
  // Two hex digits a byte make a token of 32 characters, none of which needs escaping in the link.
  for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

std::optional<QueryMap> decode_query(std::string_view query) {
  QueryMap out;
  while (!query.empty()) {
    // Without an ampersand the pair runs to the end, and the min on the cut keeps it within the
    // text. "a=1&&b" gives a = "1" and b = "", with the empty pair skipped.
    const auto end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    auto key = percent_decode(pair.substr(0, eq), true);
    auto value = percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
    // One undecodable key or value fails the whole query, which the handler answers with 400.
    if (!key || !value) return std::nullopt;
    out.emplace(std::move(*key), std::move(*value));
  }
  return out;
}

// The counterpart of encode_segment, which writes a plus as %2B; a bare plus therefore stays a
// plus.
std::optional<std::string> decode_segment(std::string_view segment) {
  return percent_decode(segment, false);
}

std::string encode_segment(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // isalnum depends on the locale, and the 0x80 test holds it to ASCII. Other bytes are escaped
    // one by one, so C3 A9 becomes %C3%A9, and a slash becomes %2F and can't start a new segment.
    if (std::isalnum(u) != 0 && u < 0x80) {
      out += c;
    } else if (std::string_view("-._~!$'()*,;=:@").find(c) != std::string_view::npos) {
      // Safe in a path segment; "&" is left out so the link needs no entity.
      out += c;
    } else {
      out += fmt::format("%{:02X}", u);
    }
  }
  return out;
}

bool token_matches(const QueryMap& query, std::string_view token) {
  const auto it = query.find("t");  // the first one given
  if (it == query.end() || it->second.size() != token.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the full length with no early exit, so the time taken doesn't
  // show where the first wrong character is.
  for (std::size_t i = 0; i < token.size(); ++i) {
    diff |= static_cast<unsigned char>(it->second[i] ^ token[i]);
  }
  return diff == 0;
}

void log_refused_request(FileShare& share, const net::tcp::endpoint& peer, std::string_view what) {
  // fetch_add returns the count before this call, so the first refusal has n = 1. Refusals 1 to 3
  // are logged, the 4th logs a closing line and later ones log nothing, which keeps a persistent
  // peer from filling the log.
  const std::uint64_t n = std::uint64_t(share.refused.fetch_add(1)) + 1;
  if (n <= 3) {
    logging::warn("security", "file share: refused {} without a valid token from {}", what,
                  peer.address().to_string());
  } else if (n == 4) {
    logging::warn("security", "file share: more refused requests; not logging the rest for this share");
  }
}

std::string size_text(std::optional<std::uint64_t> bytes) {
  if (!bytes) return "";
  const std::uint64_t d = *bytes;
  if (d < 1024) return fmt::format("{} B", d);
  // The unit is chosen before rounding: 1536 bytes give "1.5 KB", and 1048575, one short of a
  // megabyte, gives "1024.0 KB".
  const char* unit = "KB";
  double value = double(d) / 1024.0;
  if (d >= 1073741824ull) {
    unit = "GB";
    value = double(d) / 1073741824.0;
  } else if (d >= 1048576ull) {
    unit = "MB";
    value = double(d) / 1048576.0;
  }
  char number[64];
  std::snprintf(number, sizeof number, "%.1f", value);
  return fmt::format("{} {}", number, unit);
}

// Single quotes are left alone, so the result suits element text and double-quoted attributes, the
// two places render_file_row puts it.
std::string escape_html(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string render_file_row(const FileShare& share, std::size_t index) {
  const SharedFile& file = share.files[index];
  std::error_code ec;
  // A file that can't be measured still gets its row, with the size left blank.
  const auto size = std::filesystem::file_size(file.path, ec);
  const std::string name = escape_html(file.name);
  // A name shared with an earlier file gets its place in the list, so every file is reachable.
  const bool repeated = std::any_of(share.files.begin(), share.files.begin() + long(index),
                                    [&](const SharedFile& f) { return f.name == file.name; });
  // Spelled &amp; because it stands in an HTML attribute; the browser sends a plain ampersand.
  // With two files named a.txt at places 0 and 2, only the second link carries i=2.
  const std::string which = repeated ? fmt::format("&amp;i={}", index) : "";
  return fmt::format(
      "<div class=\"file\"><span class=\"name\">{0}</span><span class=\"size\">{1}</span>"
      "<a href=\"/file/{2}?t={3}{4}\" download=\"{0}\" class=\"btn\">Download</a></div>",
      name, size_text(ec ? std::nullopt : std::optional<std::uint64_t>(size)),
      encode_segment(file.name), share.token, which);
}

std::string file_list_page(const FileShare& share) {
  std::string rows;
  for (std::size_t i = 0; i < share.files.size(); ++i) rows += render_file_row(share, i);
  const std::size_t n = share.files.size();
  // The style goes in as an argument because its braces would be taken for fields in the format
  // string itself.
  return fmt::format(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Tirvane Files</title><style>{}</style>"
      "</head><body><h1>\xF0\x9F\x93\xA6 Tirvane</h1><p class=\"sub\">{} file{} ready</p>{}"
      "</body></html>",
      kStyle, n, n == 1 ? "" : "s", rows);
}

std::string device_label(std::optional<std::string_view> user_agent) {
  if (!user_agent) return "Unknown Device";
  // Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or unsigned (above
  // 0x7E). What passes is plain ASCII, so the cut by bytes below can't split a character.
  const bool printable = std::all_of(user_agent->begin(), user_agent->end(), [](char c) {
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
  if (!printable) return "Unknown Device";
  return std::string(user_agent->substr(0, kDeviceLabelLimit));
}

std::string content_type_for(std::string_view path) {
  const std::string key = path_key(path);
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole key is the name.
  const std::string_view name = std::string_view(key).substr(key.rfind('/') + 1);
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".txt" gets the generic type.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"txt", "text/plain; charset=utf-8"}, {"md", "text/plain; charset=utf-8"},
      {"pdf", "application/pdf"},           {"png", "image/png"},
      {"jpg", "image/jpeg"},                {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},                 {"webp", "image/webp"},
      {"mp4", "video/mp4"},                 {"mov", "video/quicktime"},
      {"mp3", "audio/mpeg"},                {"zip", "application/zip"},
  };
  // Only the text after the last dot counts, and letter case matters: "a.tar.zip" goes by "zip",
  // while "PNG" matches no entry.
  const std::string_view extension = name.substr(dot + 1);
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return std::string(type);
  }
  return "application/octet-stream";
}

// The result goes between quotes in a header, so quotes, backslashes and control characters are
// dropped, and spaces and non-ASCII bytes with them: "my photo.png" becomes "myphoto.png". A name
// with nothing left becomes "file".
std::string download_name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c < 0x21 || c > 0x7E) continue;
    if (std::string_view("\\\"<>|:*?/").find(c) != std::string_view::npos) continue;
    out += c;
  }
  return out.empty() ? "file" : out;
}

net::Handlers file_share_handlers(std::shared_ptr<FileShare> share) {
  net::Handlers handlers;
  handlers.admit = [](const net::RequestHeader&, const net::tcp::endpoint&) {
    net::Admission admission;
    admission.body_limit = 1024;  // both routes are reads
    return admission;
  };
  // Checks run in a fixed order: unknown path 404, wrong method 405, undecodable text 400, wrong
  // token 403. The list and the files are reached only after the token check. The captured pointer
  // keeps the share alive as long as this handler.
  handlers.handle = [share](const net::RequestHeader& header, std::string,
                            const net::tcp::endpoint& peer) -> net::Response {
    const std::string_view target(header.target().data(), header.target().size());
    const auto question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? "" : target.substr(question + 1);
    const bool index = path == "/";
    // 6 is the length of "/file/", after which a name must follow with no further slash. The path
    // is still encoded here, so a %2F passes this test and the decoded name then has to match a
    // listed file.
    const bool download = path.starts_with("/file/") && path.size() > 6 &&
                          path.find('/', 6) == std::string_view::npos;
    if (!index && !download) return {http::status::not_found, {}, {}};
    const auto method = header.method();
    if (method != http::verb::get && method != http::verb::head) {
      net::Response refused{http::status::method_not_allowed, {}, {}};
      refused.headers.emplace_back("Allow", "GET, HEAD");
      return refused;
    }
    const auto fields = decode_query(query);
    // The list page has no name; an empty string in place of nullopt lets the one test below serve
    // both routes.
    const auto name = download ? decode_segment(path.substr(6)) : std::optional<std::string>("");
    if (!fields || !name) return {http::status::bad_request, {}, {}};

    if (!token_matches(*fields, share->token)) {
      log_refused_request(*share, peer, index ? "the file list" : "a download");
      return plain(http::status::forbidden, "Access denied");
    }
    if (index) {
      // exchange returns the old value, so one list request per share emits the event, even when
      // two arrive together.
      if (!share->connected.exchange(true)) {
        const auto agent = header.find(http::field::user_agent);
        share->app->emit(kFileServerConnectionEvent,
                         device_label(agent == header.end()
                                          ? std::nullopt
                                          : std::optional<std::string_view>(
                                                std::string_view(agent->value().data(), agent->value().size()))));
      }
      net::Response page{http::status::ok, file_list_page(*share), "text/html; charset=utf-8"};
      // The token is in this page's address: neither kept nor passed on.
      page.headers.emplace_back("Cache-Control", "no-store");
      page.headers.emplace_back("Referrer-Policy", "no-referrer");
      return page;
    }

    const SharedFile* file = nullptr;
    if (const auto which = fields->find("i"); which != fields->end()) {
      std::size_t i = 0;
      // The whole value has to be a number: "2x" and an empty value fail. An index that is out of
      // range, or whose file has another name, falls back to the first file with the requested
      // name.
      const auto [end, ec] = std::from_chars(which->second.data(),
                                             which->second.data() + which->second.size(), i);
      if (ec == std::errc() && end == which->second.data() + which->second.size() &&
          i < share->files.size() && share->files[i].name == *name) {
        file = &share->files[i];
      }
    }
    if (!file) {
      const auto it = std::find_if(share->files.begin(), share->files.end(),
                                   [&](const SharedFile& f) { return f.name == *name; });
      if (it == share->files.end()) return plain(http::status::not_found, "Not found");
      file = &*it;
    }
    // O_NONBLOCK keeps open from hanging if a FIFO now stands at this path. The type is checked on
    // the open descriptor rather than the path, so the file tested is the file sent.
    const int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      if (fd >= 0) ::close(fd);
      return plain(http::status::internal_server_error, "Read error");
    }
    net::Response body{http::status::ok, {}, content_type_for(file->path)};
    // The descriptor is handed to the body along with the size just read from it, and isn't closed
    // here.
    body.file = std::make_shared<net::FileBody>(fd, std::uint64_t(info.st_size));
    body.headers.emplace_back("Content-Disposition",
                              "attachment; filename=\"" + download_name(*name) + "\"");
    // Tells the browser to go by the stated type instead of guessing one from the content.
    body.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return body;
  };
  return handlers;
}

Result<FileServerInfo> start_file_server(const shell::AppHandle& app, FileServerState& state,
                                         const DroppedPaths& dropped,
                                         const std::vector<std::string>& paths) {
  std::lock_guard lock(state.mutex);
  // The old server is stopped before any step that can fail, so a failed start leaves none running
  // and earlier links stop working.
  if (auto old = std::exchange(state.running, nullptr)) old->stop();

  std::vector<SharedFile> files;
  std::size_t refused = 0;
  // The callback runs under the set's lock while state.mutex is held, so code that needs both must
  // take them in this order. Members refers to the live set and mustn't be kept after the
  // callback.
  const bool usable = dropped.read([&](const DroppedPaths::Members& members) {
    for (const auto& path : paths) {
      if (!members.contains(path)) {
        ++refused;
        continue;
      }
      auto name = file_name_of(path);
      // A dropped folder, or a file that has gone since the drop, is skipped without being counted
      // as refused.
      if (!name || !is_regular_file(path)) continue;
      files.push_back({std::move(*name), path});
    }
  });
  if (!usable) return fail(std::string(kSharingUnavailable));
  if (refused > 0) {
    logging::warn("security", "file share: refused {} path(s) that weren't dropped on the lintel",
                  refused);
  }
  if (files.empty()) return fail(std::string(kNoFilesToServe));

  auto address = state.local_address ? state.local_address()
                                     : lan_address(platform::system_local_network());
  if (!address) return fail(std::move(address.error()));
  auto& io = app->runtime().io();
  // Port 0 lets the system pick a free port, which is read back below for the link. The listener
  // is bound to the chosen address alone, not to every interface.
  auto listener = net::bind_listener(io, {*address, 0});
  if (!listener) return fail(std::move(listener.error()));
  boost::system::error_code ec;
  const auto bound = listener->local_endpoint(ec);
  if (ec) return fail(fmt::format("{} (os error {})", ec.message(), ec.value()));
  auto token = new_share_token();
  if (!token) return fail(std::move(token.error()));

  FileServerInfo info;
  info.port = bound.port();
  info.url = fmt::format("http://{}:{}/?t={}", address->to_string(), info.port, *token);
  // The QR code carries the same link, token included, so scanning it is enough to open the list.
  auto svg = util::qr_svg(info.url);
  if (!svg) return fail(std::move(svg.error()));
  info.qr_base64 = util::to_base64(*svg);

  auto share = std::make_shared<FileShare>();
  share->app = app;
  share->files = std::move(files);
  // Moved only now that its text is in the link; the handlers compare later requests with this
  // copy.
  share->token = std::move(*token);
  auto options = share_options();
  // Work the server passes here goes to spawn_blocking, so waiting on a disk doesn't hold up the
  // io context.
  options.run_blocking = [app](std::function<void()> read) {
    app->runtime().spawn_blocking(std::move(read));
  };
  state.running =
      net::HttpServer::start(io, std::move(*listener), file_share_handlers(share), options);
  return info;
}

void stop_file_server(FileServerState& state) {
  std::lock_guard lock(state.mutex);
  // The pointer is cleared as it is taken, so a second call finds null and does nothing.
  if (auto old = std::exchange(state.running, nullptr)) old->stop();
}

}  // namespace tirvane_lib::commands

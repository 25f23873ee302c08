/*
 * Answers WebKit's requests for local pictures: `serve` copies the scope in force, has
 * `resolve_asset` turn the URI into a path and content type, then opens that file as a stream.
 * Escapes, type and scope are checked before the disk is touched, and each refusal reaches the
 * page as the same "not found". The scope is the shared state: it may be replaced while requests
 * run, and a request keeps the copy it began with.
 */
#include "shell/asset_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <mutex>

namespace tirvane_lib::shell {
namespace {

constexpr std::string_view kPrefix = "asset://localhost/";

std::mutex scope_mutex;
AssetScope current_scope;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%41" passes with i = 0 and size 3, "%4" is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  // The path later goes to GIO as a C string, which ends at the first NUL: "/a%00.png" would be
  // typed as a picture yet open "/a".
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::optional<std::string> picture_type(std::string_view path) {
  const auto slash = path.rfind('/');
  // Without a slash `rfind` gives npos, and npos + 1 wraps to 0: the whole path is the name.
  const std::string_view name = path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".png" has no type.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"},   {"gif", "image/gif"},
      {"webp", "image/webp"}, {"bmp", "image/bmp"},  {"avif", "image/avif"}, {"heic", "image/heic"},
  };
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return std::string(type);
  }
  return std::nullopt;
}

void refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  AssetScope scope;
  {
    // Held just for the copy, so the scope itself runs without the lock.
    std::lock_guard lock(scope_mutex);
    scope = current_scope;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto file = resolve_asset(uri ? uri : "", scope);
  if (!file) return refuse(request);
  GFile* gfile = g_file_new_for_path(file->path.c_str());
  GFileInputStream* stream = g_file_read(gfile, nullptr, nullptr);
  g_object_unref(gfile);
  if (!stream) return refuse(request);
  // WebKit reads the stream as it goes: a large photo is never held whole.
  webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, file->content_type.c_str());
  // WebKit has taken its own reference by now; this drops the one `g_file_read` gave.
  g_object_unref(stream);
}

}  // namespace

std::optional<AssetFile> resolve_asset(std::string_view uri, const AssetScope& scope) {
  if (!scope || !uri.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = uri.substr(kPrefix.size());
  // Cut before decoding, so that an escaped mark stays in the name: "%2Fa%23b.png?v=1" gives
  // "/a#b.png".
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto path = percent_decode(rest);
  if (!path || !path->starts_with('/')) return std::nullopt;
  auto type = picture_type(*path);
  // The scope judges the decoded path, the same string that `serve` opens.
  if (!type || !scope(*path)) return std::nullopt;
  return AssetFile{std::move(*path), std::move(*type)};
}

void set_asset_scope(AssetScope scope) {
  std::lock_guard lock(scope_mutex);
  current_scope = std::move(scope);
}

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(), serve,
                                         nullptr, nullptr);
  // A picture on a page of the program's secure origin must come from a secure scheme.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());
}

}  // namespace tirvane_lib::shell

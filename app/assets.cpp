/*
 * Turns a requested URL path into a complete response from the embedded asset table. The path is
 * resolved to a stored one, that asset is decompressed, and its content type and headers are
 * derived from the resolved path. HTML pages also get a new nonce, written both into the page text
 * and into the Content-Security-Policy, and the two must match for the page's styles to be
 * accepted by it. Failures come back as plain-text 404 or 500 responses.
 */
#include "app/assets.h"

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>

#include "app/asset_table.h"
#include "log/log.h"

namespace tirvane_lib::app {
namespace {

constexpr std::string_view kTarget = "tirvane_lib";
constexpr std::string_view kStyleNoncePlaceholder = "__TIRVANE_STYLE_NONCE__";

// What the served policy adds to a directive's fixed sources.
enum class Adds { nothing, script_hashes, style_nonce, extra_sources, services };

struct Directive {
  std::string_view name;
  std::string_view sources;
  Adds adds = Adds::nothing;
};

// Written to the header in this order. default-src covers fetch directives not listed, such as
// media-src, but base-uri and form-action have no such fallback and must be spelled out. In
// style-src, browsers that support nonces ignore 'unsafe-inline' once a nonce stands beside it.
constexpr std::array kPolicy{
    Directive{"default-src", "'self'"},
    Directive{"script-src", "'self'", Adds::script_hashes},
    Directive{"style-src", "'self' 'unsafe-inline'", Adds::style_nonce},
    Directive{"img-src", "'self' data: asset: https://*.mzstatic.com https://*.dzcdn.net",
              Adds::extra_sources},
    Directive{"font-src", "'self' data:"},
    Directive{"connect-src", "'self'", Adds::services},
    Directive{"object-src", "'none'"},
    Directive{"base-uri", "'self'"},
    Directive{"form-action", "'none'"},
};

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// The pages carry no inline script; one that gains some lists the scripts' hashes here.
constexpr std::array kPageHashes{
    PageHashes{"/index.html", {}},
    PageHashes{"/control-center.html", {}},
};

// A page without an entry gets an empty span, so it adds nothing to script-src.
std::span<const std::string_view> page_hashes(std::string_view page) {
  for (const auto& entry : kPageHashes) {
    if (entry.page == page) return entry.hashes;
  }
  return {};
}

// `nonce` must be the one already put into the page's text. The result is a single header value,
// such as "default-src 'self'; script-src 'self' 'sha256-...'; ...".
std::string policy(std::string_view page, std::string_view nonce) {
  std::string out;
  out.reserve(1024);
  for (const auto& directive : kPolicy) {
    if (!out.empty()) out += "; ";
    out.append(directive.name).append(" ").append(directive.sources);
    switch (directive.adds) {
      case Adds::nothing:
        break;
      case Adds::script_hashes:
        for (auto hash : asset_table::kTable.script_hashes) out.append(" ").append(hash);
        for (auto hash : page_hashes(page)) out.append(" ").append(hash);
        break;
      case Adds::style_nonce:
        out.append(" 'nonce-").append(nonce).append("'");
        break;
      case Adds::services:
        for (auto sources : {asset_table::kServiceOrigins, asset_table::kCspTestSources}) {
          if (!sources.empty()) out.append(" ").append(sources);
        }
        // connect-src takes the extra sources as well as the services; img-src enters at the next
        // label and gets the extra ones alone.
        [[fallthrough]];
      case Adds::extra_sources:
        if (!asset_table::kCspExtraSources.empty()) {
          out.append(" ").append(asset_table::kCspExtraSources);
        }
        break;
    }
  }
  return out;
}

std::optional<std::string> fresh_nonce() {
  unsigned char bytes[16];
  // Without random bytes there is no nonce at all, rather than a predictable one; serve() then
  // answers 500.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  // Base64 makes 4 characters of every 3 bytes begun: 16 bytes give 4 * 6 = 24, plus one for the
  // terminating NUL that EVP_EncodeBlock writes. The returned length, 24, leaves the NUL out.
  char base64[4 * ((sizeof bytes + 2) / 3) + 1];
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64), bytes, sizeof bytes);
  return std::string(base64, length);
}

// The search resumes behind the inserted text, so a replacement is not scanned again. `from` must
// not be empty: it would match at every position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

Served failure(int status, std::string_view reason) {
  constexpr std::string_view kType = "text/plain; charset=utf-8";
  return Served{.status = status,
                .content_type = std::string(kType),
                .body = std::string(reason),
                .headers = {{"Content-Type", std::string(kType)}}};
}

}  // namespace

namespace asset_table {

const Asset* find(std::string_view path) {
  const Table& table = kTable;
  // The slot count is a power of two, so the mask keeps the hash's low bits: with 512 slots, hash
  // & 511. One probe is enough because stored paths never share a slot.
  std::uint16_t slot = table.slots[hash(table.seed, path) & (table.slots.size() - 1)];
  if (slot == 0) return nullptr;
  const Asset& asset = table.assets[slot - 1];
  // An unknown path can land on an occupied slot, so the full comparison decides.
  return asset.path == path ? &asset : nullptr;
}

std::optional<std::string> decode(const Asset& asset) {
  const std::size_t expected = asset.decoded_size;
  bool decoded = false;
  std::string out;
  // The size handed to the callback can exceed the one asked for (libstdc++ 12), so it is unused.
  out.resize_and_overwrite(expected, [&](char* data, std::size_t) {
    // Goes in as the buffer's capacity and comes out as the number of bytes produced; a stream
    // that ends short counts as damaged too.
    std::size_t written = expected;
    decoded = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &written,
                                      reinterpret_cast<std::uint8_t*>(data)) ==
                  BROTLI_DECODER_RESULT_SUCCESS &&
              written == expected;
    // The string is empty after a failure, but also for an empty file, so `decoded` tells the two
    // apart.
    return decoded ? expected : 0;
  });
  if (!decoded) return std::nullopt;
  return out;
}

std::optional<std::string> resolve(std::string_view requested,
                                   const std::function<bool(std::string_view)>& exists) {
  // "/settings/?tab=1#top" becomes "/settings/" here and "/settings" after the loop; "/" becomes
  // empty.
  std::string_view path = requested.substr(0, requested.find_first_of("?#"));
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) path = "/index.html";
  if (exists(path)) return std::string(path);

  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the segment. A
  // dot in an earlier segment, as in "/v1.2/page", does not count as an extension.
  std::string_view last_segment = path.substr(path.rfind('/') + 1);
  if (last_segment.find('.') != std::string_view::npos) return std::nullopt;
  for (std::string candidate : {std::string(path) + ".html", std::string(path) + "/index.html",
                                std::string("/index.html")}) {
    logging::debug(kTarget, "no asset {:?}, trying {:?}", path, candidate);
    if (exists(candidate)) return candidate;
  }
  return std::nullopt;
}

// Looks at what follows the last dot of the last segment, so "/a.min.js" is a script. The
// comparison is case-sensitive: "PNG" gets the fallback type.
std::string_view content_type(std::string_view path) {
  constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript"},
      {"css", "text/css"},
      {"svg", "image/svg+xml"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"json", "application/json"},
      {"png", "image/png"},
  };
  std::string_view last_segment = path.substr(path.rfind('/') + 1);
  if (auto dot = last_segment.rfind('.'); dot != std::string_view::npos) {
    std::string_view extension = last_segment.substr(dot + 1);
    for (auto [known, type] : kTypes) {
      if (known == extension) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace asset_table

Served serve(std::string_view path) {
  auto resolved = asset_table::resolve(
      path, [](std::string_view candidate) { return asset_table::find(candidate) != nullptr; });
  if (!resolved) {
    logging::warn(kTarget, "no asset for {:?}", path);
    return failure(404, "Not Found");
  }
  // find() cannot return null here, since resolve() returns only paths that its `exists` callback,
  // the same lookup, accepted.
  auto body = asset_table::decode(*asset_table::find(*resolved));
  if (!body) {
    logging::error(kTarget, "the embedded asset {:?} is damaged", *resolved);
    return failure(500, "Internal Server Error");
  }

  Served served;
  served.content_type = asset_table::content_type(*resolved);
  served.headers.emplace_back("Content-Type", served.content_type);
  // Tests the resolved path, not the requested one, so "/settings" answered with "/index.html"
  // still gets its nonce and policy.
  if (resolved->ends_with(".html")) {
    auto nonce = fresh_nonce();
    if (!nonce) {
      logging::error(kTarget, "no random bytes for the style nonce of {:?}", *resolved);
      return failure(500, "Internal Server Error");
    }
    replace_all(*body, kStyleNoncePlaceholder, *nonce);
    served.headers.emplace_back("Content-Security-Policy", policy(*resolved, *nonce));
  }
  served.body = std::move(*body);
  return served;
}

// This and the icon getters return views into the constant table; nothing is copied and the caller
// owns nothing.
std::span<const std::string_view> injected_scripts() { return asset_table::kTable.scripts; }

std::span<const unsigned char> default_icon_png() { return asset_table::kTable.icon_png; }
std::span<const unsigned char> tray_icon_png() { return asset_table::kTable.tray_icon_png; }

}  // namespace tirvane_lib::app

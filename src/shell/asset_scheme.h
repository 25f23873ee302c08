#pragma once
// The asset scheme: local pictures the pages may show, as "asset://localhost/<path>" with the
// path percent-encoded whole. What may be served is decided outside the shell, by a scope.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace tirvane_lib::shell {

inline constexpr std::string_view kAssetScheme = "asset";

struct AssetFile {
  std::string path;
  std::string content_type;
  friend bool operator==(const AssetFile&, const AssetFile&) = default;
};

// Whether a path may be served. Any thread.
using AssetScope = std::function<bool(std::string_view path)>;

// The picture a request names, when its scope allows it; none for anything else (another host,
// a broken escape, a relative path, a type that is not a picture).
std::optional<AssetFile> resolve_asset(std::string_view uri, const AssetScope& scope);

// The scope of every page; until one is set, nothing is served.
void set_asset_scope(AssetScope scope);

// Serves the scheme on `context`. Main thread.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace tirvane_lib::shell

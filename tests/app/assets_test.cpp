/*
 * Checks the table of built interface files, the rules that turn a request path into a stored
 * file, and the responses made from both. The table tests take the build output on disk as the
 * truth and compare every decoded entry with it. The serving tests then take the table as the
 * truth: a served page differs from its stored form by a fresh nonce, so helpers read that nonce
 * out of the policy header and put the placeholder back before comparing. The policy test rebuilds
 * the expected script hashes from the injected scripts themselves. The interface must be built
 * first, since the round trip reads its output folder.
 */
#include "app/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/asset_table.h"

namespace fs = std::filesystem;
namespace app = tirvane_lib::app;
namespace table = tirvane_lib::app::asset_table;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Stands in the stored pages where a served page has its nonce. It must match the stored text
// exactly, or unnonced() would rebuild a page that differs from the table.
constexpr std::string_view kPlaceholder = "__TIRVANE_STYLE_NONCE__";

const fs::path& dist() {
  static const fs::path path = fs::path(TIRVANE_SOURCE_DIR) / "ui" / "dist";
  return path;
}

// Binary mode keeps line endings as they are on disk, which the byte-for-byte comparisons need. A
// file that can't be opened reads as an empty string, not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the first header whose name matches exactly, case included. A header that is absent gives
// nullopt, which stays distinct from one with an empty value.
std::optional<std::string> header(const app::Served& served, std::string_view name) {
  for (const auto& [key, value] : served.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// A missing or undecodable asset becomes a marker text, so a comparison fails with a readable
// message and no null pointer is followed.
std::string decoded(std::string_view path) {
  const table::Asset* asset = table::find(path);
  if (asset == nullptr) return "<no asset " + std::string(path) + ">";
  return table::decode(*asset).value_or("<damaged>");
}

// Gives an empty string when there is no policy or no nonce in it; unnonced() relies on that for
// files that aren't pages.
std::string nonce_in_policy(const app::Served& served) {
  std::smatch match;
  // The match holds iterators into this string, so it needs a name and must live until the group
  // is copied out.
  std::string policy = header(served, "Content-Security-Policy").value_or("");
  return std::regex_search(policy, match, std::regex("'nonce-([A-Za-z0-9+/=]+)'")) ? match[1].str()
                                                                                   : "";
}

// The page as stored, with the served nonce written back as the placeholder.
std::string unnonced(const app::Served& served) {
  std::string body = served.body;
  std::string nonce = nonce_in_policy(served);
  // An empty search text is found at every position, so without this return the loop below would
  // insert placeholders without end.
  if (nonce.empty()) return body;
  // Resuming at the start of the replacement is enough: the placeholder ends in underscores, which
  // the nonce pattern doesn't admit, so no match can begin inside it.
  for (auto at = body.find(nonce); at != std::string::npos; at = body.find(nonce, at)) {
    body.replace(at, nonce.size(), kPlaceholder);
  }
  return body;
}

// Builds a script's source expression as the policy writes it, quotes included, so the expected
// hash is computed independently of the served header.
std::string sha256_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // The 32 digest bytes encode to 44 characters, and EVP_EncodeBlock adds a terminating NUL that
  // its returned length leaves out.
  unsigned char base64[64];
  int length = EVP_EncodeBlock(base64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

// Keeps empty parts, so an empty text gives one empty part. The separator must not be empty, or
// the start would stop advancing.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(separator, start);
    // At the last part `end` is npos and the difference is a huge count, which substr cuts down to
    // the rest of the text.
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + separator.size();
  }
}

}  // namespace

TEST(AssetTable, EveryBuiltFileRoundTrips) {
  ASSERT_TRUE(fs::is_directory(dist())) << dist();
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Table keys start with a slash and use forward slashes on every platform, hence
    // generic_string().
    std::string path = "/" + entry.path().lexically_relative(dist()).generic_string();
    const table::Asset* asset = table::find(path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(asset->path, path);
    EXPECT_EQ(table::decode(*asset), read_file(entry.path())) << path;
  }
  // The loop shows that each file has an entry; equal counts then rule out entries left over from
  // files that no longer exist.
  EXPECT_EQ(files, table::kTable.assets.size());
}

// Probes the lookup with texts close to real keys, where a lookup that compared just part of a key
// would answer wrongly. Every probe that isn't itself a key must find nothing.
TEST(AssetTable, NearMissesFindNothing) {
  std::set<std::string, std::less<>> keys;
  for (const auto& asset : table::kTable.assets) keys.emplace(asset.path);

  // The last probe gives its length, 12, because the trailing NUL after the 11 characters of the
  // path would otherwise be lost.
  std::vector<std::string> probes = {"",
                                     "/",
                                     "/index.htm",
                                     "/INDEX.HTML",
                                     "/index.html/x",
                                     "index.html",
                                     "//index.html",
                                     "/index.html ",
                                     "/index.html?",
                                     std::string("/index.html\0", 12)};
  // A fixed seed gives the same probes on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (const auto& key : keys) {
    for (std::size_t n = 0; n < key.size(); ++n) probes.push_back(key.substr(0, n));
    probes.push_back(key + "x");
    probes.push_back(key + "/");
    for (std::size_t i = 0; i < key.size(); ++i) {
      // Steps of one give the neighbouring characters, and 32 turns an ASCII capital into its
      // small letter.
      for (int delta : {1, -1, 32}) {
        std::string changed = key;
        changed[i] = static_cast<char>(changed[i] + delta);
        probes.push_back(changed);
      }
    }
  }
  constexpr std::string_view kChars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./";
  // Tops the list up to 10,000 probes, each a slash followed by 0 to 39 random characters.
  while (probes.size() < 10'000) {
    std::string probe = "/";
    for (std::size_t n = random() % 40; n > 0; --n) probe += kChars[random() % kChars.size()];
    probes.push_back(probe);
  }

  std::size_t checked = 0;
  for (const auto& probe : probes) {
    // A prefix, a changed key or a random text can happen to be a real key, and finding that one
    // is correct.
    if (keys.contains(probe)) continue;
    ++checked;
    EXPECT_EQ(table::find(probe), nullptr) << probe;
  }
  // Guards against a test that passes because nearly everything was skipped.
  EXPECT_GE(checked, 9'000U);
}

// Decoding must notice both a stream cut in half and a recorded size that is one byte too large or
// too small, and give nothing instead of partial text. The damage is done to copies, so the
// table's entry stays intact for other tests.
TEST(AssetTable, DamagedStreamsDoNotDecode) {
  const table::Asset* page = table::find("/index.html");
  ASSERT_NE(page, nullptr);
  table::Asset truncated = *page;
  truncated.brotli = page->brotli.first(page->brotli.size() / 2);
  table::Asset longer = *page;
  longer.decoded_size += 1;
  table::Asset shorter = *page;
  shorter.decoded_size -= 1;
  for (const auto& asset : {truncated, longer, shorter})
    EXPECT_EQ(table::decode(asset), std::nullopt);
}

// The query and fragment are cut off first, then the stored file, the name with ".html" and the
// folder's index.html are candidates, and last the main page. A last segment with an extension
// gets no fallback: "/missing.js" resolves to nothing, while "/v1.2/page" reaches the main page
// because its dot is in an earlier segment.
TEST(AssetResolve, FallsBackOnlyForPathsWithoutExtension) {
  // Static, so the lambda below can use it without a capture.
  static const std::set<std::string, std::less<>> kStored = {
      "/index.html", "/control-center.html", "/docs/index.html", "/app.js", "/assets/x.css"};
  auto exists = [](std::string_view path) { return kStored.contains(path); };
  struct Case {
    std::string_view request;
    std::optional<std::string_view> resolved;
  };
  const Case kCases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"///", "/index.html"},
      {"/index.html?x=1#y", "/index.html"},
      {"/?page=2", "/index.html"},
      {"/app.js#top", "/app.js"},
      {"/control-center", "/control-center.html"},
      {"/control-center/", "/control-center.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/foo", "/index.html"},
      {"/foo/", "/index.html"},
      {"/assets/", "/index.html"},
      {"/v1.2/page", "/index.html"},
      {"/a/b?next=/c.js", "/index.html"},
      {"/missing.js", std::nullopt},
      {"/assets/missing.css", std::nullopt},
      {"/control-center.htm", std::nullopt},
      {"/docs/readme.md?x", std::nullopt},
  };
  for (const auto& [request, resolved] : kCases) {
    EXPECT_EQ(table::resolve(request, exists), resolved) << '"' << request << '"';
  }
}

// The extension is what follows the last dot of the last segment, compared with case. So
// "/archive.tar.gz", "/v1.js/file" and "/page.HTML" all get the generic type.
TEST(AssetResolve, ContentTypeFollowsTheExtension) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/main-ZSJ_-Crq.js", "text/javascript"},
      {"/assets/notice.css", "text/css"},
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/geist-latin-400-normal-x.woff2", "font/woff2"},
      {"/fonts/LEDDotMatrix.ttf", "font/ttf"},
      {"/data.json", "application/json"},
      {"/icon.png", "image/png"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/v1.js/file", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/page.HTML", "application/octet-stream"},
  };
  for (const auto& [path, type] : kCases) EXPECT_EQ(table::content_type(path), type) << path;
}

TEST(Serve, AnswersRequestsWithTheStoredFile) {
  struct Case {
    std::string_view request;
    std::string_view file;  // empty: 404
  };
  const Case kCases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html?x=1#y", "/index.html"},
      {"/control-center", "/control-center.html"},
      {"/foo/", "/index.html"},
      {"/assets/", "/index.html"},
      {"/favicon.svg?v=2", "/favicon.svg"},
      {"/missing.js", ""},
      {"/assets/missing.css", ""},
  };
  for (const auto& [request, file] : kCases) {
    SCOPED_TRACE(std::string(request));
    app::Served served = app::serve(request);
    if (file.empty()) {
      EXPECT_EQ(served.status, 404);
      EXPECT_EQ(header(served, "Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(header(served, "Content-Security-Policy"), std::nullopt);
      continue;
    }
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.content_type, table::content_type(file));
    EXPECT_EQ(header(served, "Content-Type"), served.content_type);
    // Works for pages and other files alike, as unnonced() returns the body untouched when there
    // is no policy.
    EXPECT_EQ(unnonced(served), decoded(file));
  }
}

TEST(Serve, OnlyPagesCarryThePolicy) {
  for (const auto& asset : table::kTable.assets) {
    app::Served served = app::serve(asset.path);
    bool page = asset.path.ends_with(".html");
    EXPECT_EQ(header(served, "Content-Security-Policy").has_value(), page) << asset.path;
    if (!page) {
      // Pages are left out here because their nonce makes them differ from the stored text.
      EXPECT_EQ(served.body, decoded(asset.path)) << asset.path;
    }
  }
}

TEST(Serve, EachPageLoadGetsItsOwnStyleNonce) {
  for (std::string_view page : {"/index.html", "/control-center.html"}) {
    SCOPED_TRACE(std::string(page));
    app::Served first = app::serve(page);
    app::Served second = app::serve(page);
    std::string nonce = nonce_in_policy(first);
    // Sixteen bytes in base64 give 22 characters and two padding signs.
    EXPECT_THAT(nonce, ::testing::MatchesRegex("[A-Za-z0-9+/]{22}=="));
    EXPECT_NE(nonce, nonce_in_policy(second));

    EXPECT_THAT(first.body, Not(HasSubstr(kPlaceholder)));
    std::smatch attribute;
    // The nonce in the page must equal the one in the header, or the browser wouldn't accept it
    // for that style element.
    ASSERT_TRUE(std::regex_search(first.body, attribute, std::regex("<style nonce=\"([^\"]*)\"")));
    EXPECT_EQ(attribute[1].str(), nonce);
    EXPECT_EQ(unnonced(first), decoded(page));
  }
}

// Takes the header apart into a list, which shows order and duplicates, and a map for the values,
// so a wrong directive is reported by itself.
TEST(Serve, PolicyListsTheDirectivesInOrder) {
  app::Served served = app::serve("/control-center.html");
  std::string policy = header(served, "Content-Security-Policy").value_or("");
  std::vector<std::string> names;
  std::map<std::string, std::string> directives;
  for (const auto& directive : split(policy, "; ")) {
    std::string name = directive.substr(0, directive.find(' '));
    names.push_back(name);
    // Skips the name and one space. A directive without a value would make substr throw, so each
    // one needs a value.
    directives[name] = directive.substr(name.size() + 1);
  }
  EXPECT_THAT(names, ElementsAre("default-src", "script-src", "style-src", "img-src", "font-src",
                                 "connect-src", "object-src", "base-uri", "form-action"));

  std::string hashes;
  ASSERT_EQ(app::injected_scripts().size(), 5U);
  for (auto script : app::injected_scripts()) {
    std::string hash = sha256_source(script);
    // Eight characters of opening quote and "sha256-", 44 of base64 and the closing quote make 53.
    EXPECT_EQ(hash.size(), 53U);
    // The leading space lets the list be appended directly after 'self'. The scripts' order
    // counts, since the whole directive is compared as text.
    hashes += " " + hash;
  }
  std::string extra =
      table::kCspExtraSources.empty() ? "" : " " + std::string(table::kCspExtraSources);
  EXPECT_EQ(directives["default-src"], "'self'");
  EXPECT_EQ(directives["script-src"], "'self'" + hashes);
  EXPECT_EQ(directives["style-src"],
            "'self' 'unsafe-inline' 'nonce-" + nonce_in_policy(served) + "'");
  EXPECT_EQ(directives["img-src"],
            "'self' data: asset: https://*.mzstatic.com https://*.dzcdn.net" + extra);
  EXPECT_EQ(directives["font-src"], "'self' data:");
  EXPECT_EQ(directives["connect-src"],
            "'self' https://api.github.com https://github-contributions-api.jogruber.de "
            "https://github.com https://itunes.apple.com https://nominatim.openstreetmap.org "
            "https://api.open-meteo.com" +
                (table::kCspTestSources.empty() ? "" : " " + std::string(table::kCspTestSources)) +
                extra);
  // A test build, as this one is, admits the services' loopback stand-ins.
  EXPECT_EQ(table::kCspTestSources, "http://127.0.0.1:*");
  EXPECT_EQ(directives["object-src"], "'none'");
  EXPECT_EQ(directives["base-uri"], "'self'");
  EXPECT_EQ(directives["form-action"], "'none'");
}

// The comparison covers order as well as content, so a script moved, added or left out fails the
// test.
TEST(Serve, InjectsTheShellScriptsInOrder) {
  const fs::path inject = fs::path(TIRVANE_SOURCE_DIR) / "src" / "shell" / "inject";
  std::vector<std::string> expected;
  for (const char* name : {"ipc.js", "events.js", "opener.js", "drag.js", "immediate.js"}) {
    expected.push_back(read_file(inject / name));
  }
  std::vector<std::string> scripts(app::injected_scripts().begin(), app::injected_scripts().end());
  EXPECT_EQ(scripts, expected);
}

TEST(Serve, DefaultIconIsA256PixelPng) {
  auto png = app::default_icon_png();
  // The reads below reach byte 23, the end of the height field.
  ASSERT_GE(png.size(), 24U);
  const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), png.begin()));
  // PNG stores numbers with the high byte first: 256 is the bytes 0, 0, 1, 0, and 1 shifted by 8
  // gives 256.
  auto be32 = [&](std::size_t at) {
    return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 256);  // IHDR width
  EXPECT_EQ(be32(20), 256);  // IHDR height
}

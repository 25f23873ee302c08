/*
 * Checks how an asset URI is turned into a file path and a picture type, or refused. The scope
 * callback is asked about the decoded path, and a URI is served only if its form, its file type
 * and the scope all agree.
 */
#include "shell/asset_scheme.h"

#include <gtest/gtest.h>

#include <set>

namespace tirvane_lib::shell {
namespace {

TEST(AssetScheme, ServesOnlyPicturesInScope) {
  const std::set<std::string, std::less<>> dropped = {"/home/u/beach.JPG", "/home/u/notes.txt",
                                                      "/home/u/a b#1.png"};
  const AssetScope scope = [&](std::string_view path) { return dropped.contains(path); };
  // The query is cut off before decoding, while an encoded %23 stays part of the name:
  // "a%20b%231.png?x=1" becomes "a b#1.png". The ending is matched without regard to case, so .JPG
  // is a JPEG.
  struct Case {
    std::string_view uri;
    std::optional<AssetFile> served;
  } cases[] = {
      {"asset://localhost/%2Fhome%2Fu%2Fbeach.JPG", AssetFile{"/home/u/beach.JPG", "image/jpeg"}},
      {"asset://localhost/%2Fhome%2Fu%2Fa%20b%231.png?x=1",
       AssetFile{"/home/u/a b#1.png", "image/png"}},
      {"asset://localhost/%2Fhome%2Fu%2Fnotes.txt", std::nullopt},     // not a picture
      {"asset://localhost/%2Fetc%2Fsecret.png", std::nullopt},         // never dropped
      {"asset://localhost/%2Fhome%2Fu%2F..%2F..%2Fetc%2Fx.png", std::nullopt},
      {"asset://localhost/home%2Fu%2Fbeach.JPG", std::nullopt},        // relative
      {"asset://elsewhere/%2Fhome%2Fu%2Fbeach.JPG", std::nullopt},
      {"asset://localhost/%2Fhome%2Fu%2Fbeach.JPG%00.png", std::nullopt},
      {"asset://localhost/%2", std::nullopt},
      {"tirvane://localhost/index.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_asset(c.uri, scope), c.served) << c.uri;
  // Without a scope even a well-formed picture URI is refused.
  EXPECT_EQ(resolve_asset("asset://localhost/%2Fhome%2Fu%2Fbeach.JPG", nullptr), std::nullopt);
}

}  // namespace
}  // namespace tirvane_lib::shell

/*
 * Judges parse_url against Node.js over a table of inputs, then checks its error kinds and the
 * stored parts directly. node_readings writes the cases as JSON lines, runs a reference script on
 * them through the shell and reads the answers back. Cases and answers are matched by position
 * alone, so the script has to print one line per case in the same order. A failed run yields no
 * readings, which fails the comparison test instead of skipping it.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace tirvane_lib::net {
namespace {

// One input for both parsers, with the address it is resolved against, if there is one.
struct Case {
  std::string input;
  std::string base = {};  // empty: none
};

// Directory, file name, query and fragment are all filled in, so a reference shows which of them
// it keeps. By the URL standard "?new" replaces the query and drops the fragment, while "#frag"
// keeps q=1, and "other.ics" replaces x.ics but stays under /cal/.
constexpr const char* kFeed = "http://feed.test/cal/x.ics?q=1#f";

// Inputs that exercise each rule of the parser, judged against the browser engine's own
// reading of them.
const std::vector<Case> kCases = {
    // Clean-up: C0 and space at the ends, tabs and line breaks anywhere.
    {"  http://a.com/x \t\n "},
    {"\x01http://a.com/\x1f"},
    {"ht\ttp://a.c\nom/p\ra"},
    // Schemes, slashes and backslashes.
    {"HTTPS://ZOOM.US/j/1"},
    {"https://zoom.us"},
    {"https://zoom.us\\j\\1"},
    {"http:\\\\a.com\\b"},
    {"http:/a.com"},
    {"http:a.com"},
    {"http:///a.com/"},
    {"ws://a/"},
    {"wss://a:443/"},
    {"ftp://a:21/x"},
    {"http://"},
    {"http:///"},
    {"plain words"},
    {""},
    // User information: the last "@" wins, and a backslash or "#" ends the authority.
    {"https://u@zoom.us/"},
    {"https://:p@zoom.us/"},
    {"http://a:b@c@d/"},
    {"http://a@b@c/"},
    {"https://zoom.us@evil.example/"},
    {"https://evil.example#@zoom.us"},
    {"https://evil.example\\@zoom.us"},
    {"http://us er:pa:ss@h/"},
    {"http://@h/"},
    {"http://a@/"},
    // Ports.
    {"https://zoom.us:443/j"},
    {"http://a.com:80/"},
    {"http://a.com:0080/"},
    {"http://a.com:/"},
    {"http://a.com:8080"},
    {"http://a.com:65535/"},
    {"http://a.com:65536/"},
    {"http://a.com:8x/"},
    {"https://zoom.us:8443/j"},
    // IPv4 in every notation, with the overflow rules.
    {"http://2130706433/"},
    {"http://0x7f.1/"},
    {"http://0177.0.0.1/"},
    {"http://127.1/"},
    {"http://127.0.0.1./"},
    {"http://0x/"},
    {"http://0.1.2.3/"},
    {"http://1.2.3.4.5/"},
    {"http://256.0.0.1/"},
    {"http://1.256/"},
    {"http://1.16777216/"},
    {"http://4294967295/"},
    {"http://4294967296/"},
    {"http://0x100000000/"},
    {"http://1.2.3.09/"},
    {"http://09/"},
    {"http://a.09/"},
    {"http://foo.0x/"},
    {"http://1.0x5/"},
    {"http://999999999999999999999/"},
    {"http://127.0.0.1../"},
    {"http://0X7F.0.0.1/"},
    // IPv6: compression, embedded IPv4, printing.
    {"http://[::ffff:7f00:1]/"},
    {"http://[::127.0.0.1]/"},
    {"http://[fe80::1%25eth0]/"},
    {"http://[2001:DB8::1]/"},
    {"http://[0:0:0:0:0:0:0:1]/"},
    {"http://[1:0:0:2:0:0:0:3]/"},
    {"http://[::]/"},
    {"http://[1::]/"},
    {"http://[::1:2:3:4:5:6:7]/"},
    {"http://[1:2:3:4:5:6:7:8:9]/"},
    {"http://[::ffff:192.168.0.1]/"},
    {"http://[::1.2.3]/"},
    {"http://[::1.2.3.4.5]/"},
    {"http://[1:2:3:4:5:6:1.2.3.4]/"},
    {"http://[::01.2.3.4]/"},
    {"http://[::1]:8080/"},
    {"http://[::1/"},
    {"http://[:1]/"},
    {"http://[1:::2]/"},
    {"http://[0:0::0:0:1]/"},
    {"http://[12345::]/"},
    // Domains: percent-decoding, IDNA, forbidden code points.
    {"https://\xef\xbd\x9a\xef\xbd\x8f\xef\xbd\x8f\xef\xbd\x8d\xef\xbc\x8e\xef\xbd\x95\xef\xbd\x93/"
     "j"},
    {"http://m\xc3\xbcnchen.de/"},
    {"http://M\xc3\x9cNCHEN.de/"},
    {"http://xn--mnchen-3ya.de/"},
    {"http://fa\xc3\x9f.de/"},
    {"http://a\xe3\x80\x82"
     "b.com/"},
    {"http://%7A%6F%6F%6D.us/"},
    {"http://zoom%2eus/"},
    {"http://a%00b/"},
    {"http://a b/"},
    {"http://a<b/"},
    {"http://a%/"},
    {"http://a^b/"},
    {"http://a|b/"},
    {"http://exa_mple.com/"},
    {"http://ex*ample.com/"},
    {"http://\xc2\xadzoom.us/"},
    {"https://./"},
    {"http://../"},
    {"HTTP://LOCALHOST./"},
    {"http://a.b.localhost/"},
    {"http://%E2%80%AEmoc.evil/"},
    {"http://%ff/"},
    {"http://a\xe2\x80\x8b"
     "b.com/"},
    {"http://xn--a.com/"},
    {"http://XN--MNCHEN-3YA.de/"},
    // Paths, queries and fragments: dot segments and the encode sets.
    {"http://EXAMPLE.com./a/../b/./c"},
    {"http://a/%2e%2E/b"},
    {"http://a/b/.."},
    {"http://a/b/."},
    {"http://a/b/%2e"},
    {"http://a/./"},
    {"http://a/b/../../.."},
    {"http://a/b/.%2E/c"},
    {"http://a/\xc3\xa4/?\xc3\xa4#\xc3\xa4"},
    {"http://a/b c?d e#f g"},
    {"http://a/x^y"},
    {"http://a/{}|`"},
    {"http://a/?'\"<>`{}"},
    {"http://a/#\"<>`'{}"},
    {"https://zoom.us/a b"},
    {"http://a/%zz%41?%zz#%zz"},
    {"http://a/?q=$(touch x);a|b&c"},
    {"http://a/\xff\xfe"},
    // References resolved against a feed's address, as a Location header is.
    {"/other.ics", kFeed},
    {"other.ics", kFeed},
    {"../up.ics", kFeed},
    {"?new", kFeed},
    {"#frag", kFeed},
    {"//other.host/p", kFeed},
    {"\\\\other.host\\p", kFeed},
    {"http:rel", kFeed},
    {"https:abs.example/x", kFeed},
    {"", kFeed},
    {"  ", kFeed},
    {"http://127.0.0.1:8080/", kFeed},
    {".", kFeed},
    {"..", kFeed},
    {"/", kFeed},
    {"\\x", kFeed},
    {"///triple", kFeed},
    {"http:", kFeed},
    {"http:/", kFeed},
    {"http://", kFeed},
};

// What Node.js, which follows the same standard, makes of each case.
std::vector<nlohmann::json> node_readings(const std::vector<Case>& cases) {
  tirvane_test::TempDir dir;
  const auto in = dir.path() / "cases.jsonl";
  const auto out = dir.path() / "readings.jsonl";
  {
    // The inner block closes the stream, so the cases are flushed to disk before the command reads
    // them.
    std::ofstream file(in);
    for (const auto& c : cases) {
      nlohmann::json line{{"input", c.input}};
      // The key is left out when there is no base, so the script can tell "no base" from a base
      // that is an empty string.
      if (!c.base.empty()) line["base"] = c.base;
      // Some inputs are not valid UTF-8, such as the one ending in \xff\xfe, and dump would throw
      // on them by default. With the replace handler Node sees U+FFFD instead, while parse_url
      // gets the raw bytes, so the two agree only if the parser decodes bad bytes to U+FFFD as
      // well.
      file << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
  }
  // The literals around TIRVANE_SOURCE_DIR are joined at compile time. The single quotes keep
  // paths with blanks in one piece, and the shell does the redirection from and to the two files.
  const std::string command = "node '" TIRVANE_SOURCE_DIR "/tests/net/url_reference.mjs' < '" +
                              in.string() + "' > '" + out.string() + "'";
  // A missing node or a failing script gives a non-zero status. The empty result then trips the
  // size check in the test.
  if (std::system(command.c_str()) != 0) return {};
  std::vector<nlohmann::json> readings;
  std::ifstream file(out);
  // The parser throws on a line that is not JSON, so stray output from the script ends the test
  // rather than shifting the later answers.
  for (std::string line; std::getline(file, line);) readings.push_back(nlohmann::json::parse(line));
  return readings;
}

TEST(UrlParser, ReadsAddressesAsTheStandardDoes) {
  const auto readings = node_readings(kCases);
  // Has to stop the test, because the loop indexes readings by the position in kCases.
  ASSERT_EQ(readings.size(), kCases.size()) << "node must be installed to judge the parser";
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    const auto& c = kCases[i];
    std::optional<Url> base;
    // A base has to parse by itself first; value() throws if it does not. The optional is declared
    // outside the call because parse_url takes a pointer to it, with null for no base.
    if (!c.base.empty()) base = parse_url(c.base).value();
    const auto ours = parse_url(c.input, base ? &*base : nullptr);
    const auto& theirs = readings[i];
    // Here ASCII-only output is switched on, so control characters and non-ASCII text in an input
    // show up as readable escapes in a failure message.
    const std::string label =
        nlohmann::json(c.input).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // Where Node rejects the input, ours must reject it too. There is nothing more to compare, and
    // the lines below would dereference an empty result.
    if (theirs.contains("error")) {
      EXPECT_FALSE(ours) << label << " parsed as " << ours->href();
      continue;
    }
    // A wrong rejection ends the whole test, since the next lines need the value. The mismatches
    // below are merely recorded and the loop goes on.
    ASSERT_TRUE(ours) << label << " should read as " << theirs["href"];
    EXPECT_EQ(ours->href(), theirs["href"]) << label;
    // The host is compared by itself too, which exercises Host::serialize apart from href.
    EXPECT_EQ(ours->host.serialize(), theirs["host"]) << label;
  }
}

TEST(UrlParser, ToldOtherSchemesApartFromNonsense) {
  // These have a well-formed scheme that the parser does not take, which is reported differently
  // from text it cannot read.
  for (const char* text : {"file:///etc/passwd", "webcal://a/b.ics", "mailto:x", "data:,x"}) {
    EXPECT_EQ(parse_url(text).error(), UrlError::UnsupportedScheme) << text;
  }
  // The first three have no valid scheme: none at all, an empty one, and one that starts with a
  // digit. The last has a supported scheme, so its bad host makes it Invalid and not
  // UnsupportedScheme.
  for (const char* text : {"plain words", "://a", "1http://a/", "http://a b/"}) {
    EXPECT_EQ(parse_url(text).error(), UrlError::Invalid) << text;
  }
}

// Parts are stored without their delimiters: no colon after the scheme, no "?" before the query
// and no "#" before the fragment. The scheme is lower-cased, and port 8443 is kept because it is
// not the default for https.
TEST(UrlParser, KeepsTheParts) {
  const auto url = parse_url("HTTPS://u:p@[::1]:8443/a/%7e/b?x=1#top").value();
  EXPECT_EQ(url.scheme, "https");
  EXPECT_EQ(url.username, "u");
  EXPECT_EQ(url.password, "p");
  EXPECT_EQ(url.host.kind, Host::Kind::IPv6);
  EXPECT_EQ(url.port, 8443);
  // The path is a list of segments without slashes, and an existing escape stays as written: "%7e"
  // is neither decoded nor upper-cased.
  EXPECT_EQ(url.path, (std::vector<std::string>{"a", "%7e", "b"}));
  EXPECT_EQ(url.query, "x=1");
  EXPECT_EQ(url.fragment, "top");
}

}  // namespace
}  // namespace tirvane_lib::net

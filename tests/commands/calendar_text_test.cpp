/*
 * Checks the text helpers that turn calendar content into a clean line, decoded entities and
 * usable meeting links. Finding and judging links are separate steps: find_https_links collects
 * candidates from free text without looking at the host, and allowed_meeting_url decides on a
 * single address and returns its normalised form. The tests are mostly tables of input and
 * expected output, with the limits on length, link count and scanned text tried on both sides.
 */
#include "commands/calendar_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tirvane_lib::commands {
namespace {

using namespace std::string_literals;

TEST(SanitizeText, MakesOneCleanLine) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  // Eleven characters of four bytes each, 44 bytes in all. At a limit of 10, nine remain (36
  // bytes) and the ellipsis is the tenth, so the limit counts characters and a cut can't split
  // one.
  const std::string eleven_smileys = [] {
    std::string s;
    for (int i = 0; i < 11; ++i) s += "\xF0\x9F\x98\x80";
    return s;
  }();
  // Blanks and control characters collapse into one space and are trimmed at the ends, while
  // invisible format characters vanish without leaving a space. The "s" suffix on the NUL case
  // keeps the text from ending at the NUL. A cut isn't trimmed again: "abcdefgh ij" keeps its
  // ninth character, a space, before the ellipsis.
  for (const auto& [text, max, expected] : std::initializer_list<Case>{
           // Two blanks, a word, two no-break spaces, a word, a line break, a zero-width
           // space, a word and two blanks.
           {"  one\u00A0\u00A0two\n\u200Bthree  ", 60, "one two three"},
           // A right-to-left override and a zero-width joiner vanish; the letters join.
           {"ev\u202Eil\u200Dname", 60, "evilname"},
           {"a\tb", 60, "a b"},
           {"a\0b"s, 60, "a b"},
           {"a\u0085b", 60, "a b"},
           {"a\u3000\u2028\x7f\u009F b", 60, "a b"},
           {"\u00AD\u061C\u200B\u200F\u202A\u2060\u2064\u2066\u2069\uFEFF", 60, ""},
           {"", 60, ""},
           {"0123456789", 10, "0123456789"},
           {"0123456789A", 10, "012345678…"},
           {eleven_smileys, 10, eleven_smileys.substr(0, 36) + "…"},
           {"a long text indeed", 1, "…"},
           {"abcdefgh ij", 10, "abcdefgh …"},
           {"abc\xFF"
            "def",
            60,
            "abc\uFFFD"
            "def"},
       }) {
    EXPECT_EQ(sanitize_text(text, max), expected) << text;
  }
}

TEST(HtmlEntities, DecodesInOnePass) {
  struct Case {
    std::string_view text, expected;
  };
  // A plus sign before the digits is accepted, a minus isn't. Surrogates such as D800 and values
  // above 10FFFF aren't characters, so their text stays as written. Length counts from "#" up to
  // the semicolon: "#00000065" is nine bytes and decodes, one more zero doesn't. In "&&amp;" the
  // first ampersand stays and the search starts afresh at the second.
  for (const auto& [text, expected] : std::initializer_list<Case>{
           {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
           {"&#65;&#x42;&#X43;&#+68;&#x+45;", "ABCDE"},
           {"&#x1F600;", "\xF0\x9F\x98\x80"},
           {"&amp;lt;", "&lt;"},  // one pass only
           {"&nbsp;&AMP;&;&#;&#x;&#-1;&#xD800;&#x110000;&#4294967296;",
            "&nbsp;&AMP;&;&#;&#x;&#-1;&#xD800;&#x110000;&#4294967296;"},
           {"&#00000065;", "A"},              // a name of nine bytes
           {"&#000000065;", "&#000000065;"},  // ten: out of reach
           {"a & b; c", "a & b; c"},
           {"&&amp;", "&&"},
           {"&", "&"},
       }) {
    EXPECT_EQ(decode_html_entities(text), expected) << text;
  }
}

TEST(HttpsLinks, FindsLinksInFreeText) {
  struct Case {
    std::string text;
    std::vector<std::string> links;
  };
  for (const auto& [text, links] : std::initializer_list<Case>{
           {"Join: https://zoom.us/j/1. Or call.", {"https://zoom.us/j/1"}},
           {"Room 1 &amp; https://meet.google.com/abc-defg-hij?!",
            {"https://meet.google.com/abc-defg-hij"}},
           {"<a href=\"https://x.example/a\">https://y.example/b</a>",
            {"https://x.example/a", "https://y.example/b"}},
           {"(https://a.example/p)[https://b.example]{https://c.example}",
            {"https://a.example/p", "https://b.example", "https://c.example"}},
           {"https://a.example/x\u00A0tail https://b.example/\ttail",
            {"https://a.example/x", "https://b.example/"}},
           {"https://a.example/?u=https://b.example/",
            {"https://a.example/?u=https://b.example/", "https://b.example/"}},
           {"https://a.example/&#x20;more", {"https://a.example/"}},
           {"HTTPS://upper.example http://plain.example", {}},
           {"https://", {"https://"}},
       }) {
    EXPECT_EQ(find_https_links(text), links) << text;
  }
}

TEST(HttpsLinks, ReadsABoundedPartOfTheText) {
  std::string many;
  for (int i = 0; i < 25; ++i) many += "https://zoom.us/j/" + std::to_string(i) + " ";
  const auto links = find_https_links(many);
  // Of 25 links the first 20 are kept, numbered 0 to 19.
  ASSERT_EQ(links.size(), 20u);
  EXPECT_EQ(links.back(), "https://zoom.us/j/19");

  // Characters, not bytes, count towards the 20,000.
  const std::string padding(19'990, 'x');
  // 19,990 characters, a space and the nine of the link make exactly 20,000.
  EXPECT_EQ(find_https_links(padding + " https://a"), std::vector<std::string>{"https://a"});
  // Five spaces bring the start to 19,995, leaving room for "https" alone, which is no link.
  EXPECT_TRUE(find_https_links(padding + "     https://a").empty());
  std::string wide;
  // Each of these takes two bytes, 39,980 in all; a limit in bytes would lose the link that
  // follows.
  for (int i = 0; i < 19'990; ++i) wide += "\u00E9";
  EXPECT_EQ(find_https_links(wide + " https://a"), std::vector<std::string>{"https://a"});
}

TEST(MeetingLinks, AdmitsOnlyPlainHttpsLinksToMeetingHosts) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  const std::string path_2048 = "https://zoom.us/" + std::string(2048 - 16, 'a');
  // Accepted links come back normalised: lower-case scheme and host, no ":443", a slash after a
  // bare host, backslashes turned round. Subdomains are fine for zoom.us but not for
  // meet.google.com or teams.live.com. A familiar name before "@", or after "#" or "?", isn't the
  // host. White space has to be rejected in the raw text, since a standard URL parser strips tabs
  // and outer spaces and would then accept the rest.
  for (const auto& [text, expected] : std::initializer_list<Case>{
           {"HTTPS://ZOOM.US/j/1", "https://zoom.us/j/1"},
           {"https://zoom.us:443/j", "https://zoom.us/j"},
           {"https://zoom.us", "https://zoom.us/"},
           {"https://zoom.us\\j\\1", "https://zoom.us/j/1"},
           {"https://a.b.zoom.us/", "https://a.b.zoom.us/"},
           {"https://meet.google.com/abc-defg-hij", "https://meet.google.com/abc-defg-hij"},
           {"https://teams.microsoft.com/l/meetup-join/x",
            "https://teams.microsoft.com/l/meetup-join/x"},
           {"https://teams.live.com/meet/1", "https://teams.live.com/meet/1"},
           {"https://agency.zoomgov.com/j/1", "https://agency.zoomgov.com/j/1"},
           {"https://acme.webex.com/meet/x", "https://acme.webex.com/meet/x"},
           {"https://whereby.com/room", "https://whereby.com/room"},
           // A shell would act on these; the link is only ever handed over as one argument.
           {"https://zoom.us/j/1?pwd=$(touch${IFS}x);a|b&c`id`",
            "https://zoom.us/j/1?pwd=$(touch${IFS}x);a|b&c`id`"},
           // International look-alikes are read as the standard reads them.
           {"https://\xef\xbd\x9a\xef\xbd\x8f\xef\xbd\x8f\xef\xbd\x8d.us/j", "https://zoom.us/j"},
           {"https://zo\xd0\xbem.us/j", std::nullopt},  // a Cyrillic o
           {path_2048, path_2048},
           {path_2048 + "a", std::nullopt},
           {"https://zoom.us:8443/j", std::nullopt},
           {"https://u@zoom.us/", std::nullopt},
           {"https://:p@zoom.us/", std::nullopt},
           {"https://zoom.us@evil.example/", std::nullopt},
           {"https://evil.example#@zoom.us", std::nullopt},
           {"https://evil.example\\@zoom.us", std::nullopt},
           {"https://evil.example?.zoom.us", std::nullopt},
           {"https://x.meet.google.com/", std::nullopt},
           {"https://x.teams.live.com/", std::nullopt},
           {"https://notzoom.us/", std::nullopt},
           {"https://zoom.us.evil.example/", std::nullopt},
           {"https://zoom.us./", std::nullopt},
           {"http://zoom.us/", std::nullopt},
           {"https://zoom.us/a b", std::nullopt},
           {" https://zoom.us/", std::nullopt},
           {"https://zoom.us/\u00A0", std::nullopt},
           {"https://zoom.us/\u0085", std::nullopt},
           {"https://zoom.us/\t", std::nullopt},
           {"https://[::1]/", std::nullopt},
           {"https://127.0.0.1/", std::nullopt},
           {"zoom.us/j/1", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(allowed_meeting_url(text), expected) << text;
  }
}

}  // namespace
}  // namespace tirvane_lib::commands

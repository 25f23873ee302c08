/*
 * Checks how text of a declared or unknown encoding becomes UTF-8, and how the encoding's label is
 * taken out of a Content-Type value. decode_text is run over a table of input bytes, optional
 * label and expected UTF-8, while content_type_charset supplies the kind of label that table uses.
 */
#include "util/charset.h"

#include <gtest/gtest.h>

namespace tirvane_lib::util {
namespace {

TEST(Charset, ReadsTheDeclaredEncodingAsBrowsersDo) {
  struct Case {
    std::string_view bytes;
    std::optional<std::string_view> label;
    std::string_view text;
  };
  using namespace std::string_view_literals;
  // Rows with zero bytes need the sv suffix, since a plain literal would end at the first zero.
  // Literals are split after some hex escapes because a following "b" or "C" would be read as
  // another hex digit. In the last row FE FF selects big-endian UTF-16, 00 61 is "a", and the pair
  // D83D DE00 is U+1F600, four bytes in UTF-8.
  for (const auto& [bytes, label, text] : std::initializer_list<Case>{
           {"Caf\xE9", "ISO-8859-1", "Caf\xC3\xA9"},
           // The standard reads latin1 labels as windows-1252, whose 0x80 is the euro sign.
           {"\x80 \x81", "iso-8859-1", "\xE2\x82\xAC \xC2\x81"},
           {"caf\xC3\xA9", std::nullopt, "caf\xC3\xA9"},
           {"caf\xC3\xA9", " UTF-8 ", "caf\xC3\xA9"},
           {"caf\xC3\xA9", "x-no-such-encoding", "caf\xC3\xA9"},
           {"\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251",
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
           {"\x82\xA0", "shift_jis", "\xE3\x81\x82"},
           // Bytes that do not decode become U+FFFD, one per broken sequence.
           {"a\xFF"
            "b",
            "utf-8",
            "a\xEF\xBF\xBD"
            "b"},
           {"a\xE2\x82", std::nullopt, "a\xEF\xBF\xBD"},
           {"\xED\xA0\x80", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
           {"\x82\xA0\x82", "shift_jis", "\xE3\x81\x82\xEF\xBF\xBD"},
           {"a\0\0\xD8"sv, "utf-16le", "a\xEF\xBF\xBD"},
           // A byte order mark decides over the label and is dropped.
           {"\xEF\xBB\xBF"
            "Caf\xC3\xA9",
            "iso-8859-1", "Caf\xC3\xA9"},
           {"\xFF\xFE"
            "a\0\xE9\0"sv,
            "utf-8", "a\xC3\xA9"},
           {"\xFE\xFF\0a\xD8\x3D\xDE\x00"sv, std::nullopt, "a\xF0\x9F\x98\x80"},
       }) {
    EXPECT_EQ(decode_text(bytes, label), text) << bytes;
  }
}

TEST(Charset, FindsTheCharsetOfAContentType) {
  EXPECT_EQ(content_type_charset("text/calendar; charset=ISO-8859-1"), "ISO-8859-1");
  EXPECT_EQ(content_type_charset("text/calendar;charset=\"utf-8\""), "utf-8");
  // The parameter name matches in any case, and the space before the next semicolon is not part of
  // the value.
  EXPECT_EQ(content_type_charset("text/plain; format=flowed; Charset=latin1 ; x=y"), "latin1");
  EXPECT_EQ(content_type_charset("text/calendar"), std::nullopt);
  // Here "charset" is the value of another parameter, so it names no encoding.
  EXPECT_EQ(content_type_charset("text/calendar; name=charset"), std::nullopt);
}

}  // namespace
}  // namespace tirvane_lib::util

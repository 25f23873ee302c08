/*
 * Turns text in a declared character set into UTF-8. content_type_charset takes the label out of a
 * header value; decode_text looks it up in a table of encodings, lets a byte order mark override
 * the choice, and passes the bytes to one of four decoders: UTF-8 repair, a windows-1252 table,
 * UTF-16 done by hand, or iconv. Decoding has no error result: what does not decode becomes
 * U+FFFD, and an encoding that iconv cannot open is read as UTF-8.
 */
#include "util/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <initializer_list>

#include "util/utf8.h"

namespace tirvane_lib::util {
namespace {

enum class Decoder { Utf8, Windows1252, Utf16Le, Utf16Be, Iconv };

// One row of the table. Labels must be written in lower case, because for_label lowers its input
// before comparing, and the first row that holds the label wins.
struct Encoding {
  Decoder decoder;
  const char* iconv_name;  // for Decoder::Iconv
  // An initializer_list only points at its elements; these last because they are written inside
  // the initialiser of the static kEncodings.
  std::initializer_list<std::string_view> labels;
};

// The standard's labels for the encodings libc can decode (the few it leaves out read as UTF-8).
const Encoding kEncodings[] = {
    {Decoder::Utf8,
     nullptr,
     {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {Decoder::Windows1252,
     nullptr,
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
      "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
      "us-ascii", "windows-1252", "x-cp1252"}},
    {Decoder::Utf16Le,
     nullptr,
     {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {Decoder::Utf16Be, nullptr, {"unicodefffe", "utf-16be"}},
    {Decoder::Iconv, "IBM866", {"866", "cp866", "csibm866", "ibm866"}},
    {Decoder::Iconv,
     "ISO-8859-2",
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
      "iso_8859-2:1987", "l2", "latin2"}},
    {Decoder::Iconv,
     "ISO-8859-3",
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
      "iso_8859-3:1988", "l3", "latin3"}},
    {Decoder::Iconv,
     "ISO-8859-4",
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
      "iso_8859-4:1988", "l4", "latin4"}},
    {Decoder::Iconv,
     "ISO-8859-5",
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
      "iso_8859-5", "iso_8859-5:1988"}},
    {Decoder::Iconv,
     "ISO-8859-6",
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
      "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
      "iso_8859-6", "iso_8859-6:1987"}},
    {Decoder::Iconv,
     "ISO-8859-7",
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
      "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {Decoder::Iconv,
     "ISO-8859-8",
     {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
      "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual", "csiso88598i",
      "iso-8859-8-i", "logical"}},
    {Decoder::Iconv,
     "ISO-8859-10",
     {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {Decoder::Iconv, "ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
    {Decoder::Iconv, "ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
    {Decoder::Iconv,
     "ISO-8859-15",
     {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {Decoder::Iconv, "ISO-8859-16", {"iso-8859-16"}},
    {Decoder::Iconv, "KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {Decoder::Iconv, "KOI8-U", {"koi8-ru", "koi8-u"}},
    {Decoder::Iconv, "MACINTOSH", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {Decoder::Iconv,
     "CP874",
     {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {Decoder::Iconv, "CP1250", {"cp1250", "windows-1250", "x-cp1250"}},
    {Decoder::Iconv, "CP1251", {"cp1251", "windows-1251", "x-cp1251"}},
    {Decoder::Iconv, "CP1253", {"cp1253", "windows-1253", "x-cp1253"}},
    {Decoder::Iconv,
     "CP1254",
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
      "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {Decoder::Iconv, "CP1255", {"cp1255", "windows-1255", "x-cp1255"}},
    {Decoder::Iconv, "CP1256", {"cp1256", "windows-1256", "x-cp1256"}},
    {Decoder::Iconv, "CP1257", {"cp1257", "windows-1257", "x-cp1257"}},
    {Decoder::Iconv, "CP1258", {"cp1258", "windows-1258", "x-cp1258"}},
    {Decoder::Iconv,
     "GBK",
     {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
      "iso-ir-58", "x-gbk"}},
    {Decoder::Iconv, "GB18030", {"gb18030"}},
    {Decoder::Iconv, "BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {Decoder::Iconv, "EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {Decoder::Iconv, "ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
    {Decoder::Iconv,
     "CP932",
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
      "x-sjis"}},
    {Decoder::Iconv,
     "CP949",
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
      "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
};

// UTF-8 has to stay the first row: both a missing label and an unknown one end up here.
const Encoding& utf8_encoding() { return kEncodings[0]; }

// Trims ASCII white space and lowers the letters before the search, so " UTF-8" finds "utf-8". The
// result refers into the static table and stays valid.
const Encoding& for_label(std::string_view label) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  };
  while (!label.empty() && space(label.front())) label.remove_prefix(1);
  while (!label.empty() && space(label.back())) label.remove_suffix(1);
  std::string lower(label);
  // Lowered by hand, so the locale has no say: 'A' is 65, and 65 + 32 is 'a'.
  for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const auto& encoding : kEncodings) {
    if (std::ranges::find(encoding.labels, std::string_view(lower)) != encoding.labels.end())
      return encoding;
  }
  return utf8_encoding();
}

// Code points for the bytes 0x80 to 0x9F, where windows-1252 departs from ISO-8859-1: 0x80 is the
// euro sign, U+20AC. The five bytes without a character of their own, such as 0x81, map to the
// control code of the same number, so no byte fails to decode.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // A plain char may be signed, and 0x80 would then be negative and miss the range test below.
    const auto b = static_cast<unsigned char>(ch);
    append_utf8(out, b >= 0x80 && b < 0xA0 ? char32_t(kWindows1252High[b - 0x80]) : char32_t(b));
  }
  return out;
}

// Reads two bytes at a time and joins surrogate pairs. A lone surrogate and an odd byte at the end
// each become one U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  // Reads bytes i and i + 1, so the caller must first make sure that both exist.
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? char32_t((a << 8) | b) : char32_t((b << 8) | a);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    // The test on i + 3 makes sure a whole second unit follows; a high surrogate at the very end
    // falls through to the replacement below.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        // Steps over the first half of the pair; the loop's own step takes the other.
        i += 2;
        continue;
      }
    }
    // An unpaired high surrogate uses up only its own unit, so the unit after it is still decoded
    // in its own right.
    append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? U'\uFFFD' : u);
  }
  if (i < bytes.size()) append_utf8(out, U'\uFFFD');
  return out;
}

// Converts through a fixed buffer, one round at a time. iconv moves `in` and `in_left` past what
// it has consumed, so each round goes on where the last one stopped, and the error code decides
// how.
std::string decode_iconv(std::string_view bytes, const char* name) {
  iconv_t cd = ::iconv_open("UTF-8", name);
  // iconv_open reports failure as -1, not as null; the bytes are then read as UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) return repair_utf8(bytes);
  std::string out;
  char buffer[4096];
  // The cast only suits iconv's signature; it reads the input and does not write to it.
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    const std::size_t done = ::iconv(cd, &in, &in_left, &to, &to_left);
    // Appended before the result is looked at, because a round that ends in an error may have
    // converted text up to that point.
    out.append(buffer, std::size_t(to - buffer));
    if (done != std::size_t(-1)) break;
    // A full buffer is no failure: its content is already saved, and the next round starts at the
    // front of it again.
    if (errno == E2BIG) continue;
    append_utf8(out, U'\uFFFD');
    if (errno == EINVAL) break;  // cut off inside a character
    ++in;                        // EILSEQ: skip the byte that does not decode
    --in_left;
  }
  // Flushes the shift state of stateful encodings.
  char* to = buffer;
  std::size_t to_left = sizeof buffer;
  ::iconv(cd, nullptr, nullptr, &to, &to_left);
  // The flush can yield text too, as some decoders hold a character back until they know whether
  // the next one combines with it.
  out.append(buffer, std::size_t(to - buffer));
  ::iconv_close(cd);
  return out;
}

}  // namespace

// Looks only behind the first ';', so the media type itself is not taken for a parameter. Names
// compare without regard to case, the first charset wins, and its value keeps its case:
// "text/html; Charset=UTF-8" gives "UTF-8".
std::optional<std::string> content_type_charset(std::string_view value) {
  std::size_t semicolon = value.find(';');
  while (semicolon != std::string_view::npos) {
    // From here on `value` starts at the current parameter, and the positions found below count
    // from there.
    value.remove_prefix(semicolon + 1);
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    value.remove_prefix(i);
    const auto equals = value.find('=');
    const auto next = value.find(';');
    // The '=' must come before the next ';', or it belongs to a later parameter. In "foo;
    // charset=x" the ';' is at 3 and the '=' at 12, so foo is passed over.
    if (equals != std::string_view::npos && (next == std::string_view::npos || equals < next)) {
      std::string name(value.substr(0, equals));
      for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      std::string_view rest = value.substr(equals + 1);
      if (name == "charset") {
        if (rest.starts_with('"')) {
          rest.remove_prefix(1);
          // Without a closing quote, find returns npos and substr takes all that is left.
          return std::string(rest.substr(0, rest.find('"')));
        }
        rest = rest.substr(0, rest.find(';'));
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        // "charset=" gives an empty string here, not nullopt; for_label finds no row for it and
        // falls back to UTF-8.
        return std::string(rest);
      }
    }
    semicolon = value.find(';');
  }
  return std::nullopt;
}

std::string decode_text(std::string_view bytes, std::optional<std::string_view> label) {
  const Encoding* encoding = label ? &for_label(*label) : &utf8_encoding();
  Decoder decoder = encoding->decoder;
  // A byte order mark says more than the label, and is not part of the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    decoder = Decoder::Utf8;
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFE\xFF")) {
    decoder = Decoder::Utf16Be;
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFF\xFE")) {
    decoder = Decoder::Utf16Le;
    bytes.remove_prefix(2);
  }
  switch (decoder) {
    case Decoder::Utf8:
      return repair_utf8(bytes);
    case Decoder::Windows1252:
      return decode_windows_1252(bytes);
    case Decoder::Utf16Le:
      return decode_utf16(bytes, false);
    case Decoder::Utf16Be:
      return decode_utf16(bytes, true);
    case Decoder::Iconv:
      // Reached only when no byte order mark changed the decoder, so `encoding` is still a row
      // with an iconv name.
      return decode_iconv(bytes, encoding->iconv_name);
  }
  // Each enumerator returns above; this return serves only a value outside the enum.
  return repair_utf8(bytes);
}

}  // namespace tirvane_lib::util

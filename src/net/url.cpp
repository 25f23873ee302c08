#include "net/url.h"

#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "util/utf8.h"

namespace tirvane_lib::net {
namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

struct Special {
  std::string_view scheme;
  std::uint16_t port;
};
constexpr Special kSpecial[] = {
    {"ftp", 21}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}};

const Special* special(std::string_view scheme) {
  for (const auto& s : kSpecial)
    if (s.scheme == scheme) return &s;
  return nullptr;
}

bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char32_t c) {
  return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char32_t c) {
  if (ascii_digit(c)) return int(c - '0');
  return int((c | 0x20) - 'a' + 10);
}
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The percent-encode sets of the standard, for ASCII bytes; every other byte is encoded.
enum class EncodeSet { Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  const auto any = [b](std::string_view chars) { return chars.find(char(b)) != chars.npos; };
  if (set == EncodeSet::Fragment) return any(" \"<>`");
  if (any(" \"#<>")) return true;
  switch (set) {
    case EncodeSet::Query:
      return false;
    case EncodeSet::SpecialQuery:
      return b == '\'';
    case EncodeSet::Path:
      return any("?`{}");
    default:
      return any("?^`{}/:;=@[\\]|");
  }
}

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  util::append_utf8(bytes, c);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (in_set(b, set)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += ch;
    }
  }
}

std::string percent_decode(std::string_view in) {
  const auto hex = [&](std::size_t i) {
    return ascii_hex(char32_t(static_cast<unsigned char>(in[i])));
  };
  const auto value = [&](std::size_t i) {
    return hex_value(char32_t(static_cast<unsigned char>(in[i])));
  };
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && hex(i + 1) && hex(i + 2)) {
      out += char(value(i + 1) * 16 + value(i + 2));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

bool forbidden_host(char32_t c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}
bool forbidden_domain(char32_t c) {
  return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::vector<std::u32string_view> split_dots(std::u32string_view s) {
  std::vector<std::u32string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '.') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// One part of an IPv4 address in decimal, octal ("0…") or hex ("0x…"); saturates far above
// any valid value, which the caller then refuses.
std::optional<std::uint64_t> ipv4_number(std::u32string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char32_t c : s) {
    int digit = -1;
    if (radix == 16 && ascii_hex(c)) digit = hex_value(c);
    if (radix == 10 && ascii_digit(c)) digit = int(c - '0');
    if (radix == 8 && c >= '0' && c <= '7') digit = int(c - '0');
    if (digit < 0) return std::nullopt;
    value = std::min<std::uint64_t>(value * std::uint64_t(radix) + std::uint64_t(digit),
                                    std::uint64_t(1) << 40);
  }
  return value;
}

bool ends_in_number(std::u32string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::ranges::all_of(last, ascii_digit)) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::u32string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::uint32_t(address);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : kEof; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress >= 0) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && ascii_hex(at(p))) {
      value = value * 16 + unsigned(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= std::size_t(length);
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (at(p) != kEof) {
        int part = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!ascii_digit(at(p))) return std::nullopt;
        while (ascii_digit(at(p))) {
          const int digit = int(at(p) - '0');
          if (part < 0) {
            part = digit;
          } else if (part == 0) {
            return std::nullopt;
          } else {
            part = part * 10 + digit;
          }
          if (part > 255) return std::nullopt;
          ++p;
        }
        address[std::size_t(piece)] = std::uint16_t(address[std::size_t(piece)] * 0x100 + part);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[std::size_t(piece++)] = std::uint16_t(value);
  }
  if (compress >= 0) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[std::size_t(piece)], address[std::size_t(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces is written "::".
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && a[std::size_t(j)] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && a[std::size_t(i)] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    for (unsigned v = a[std::size_t(i)]; v || piece.empty(); v >>= 4)
      piece.insert(0, 1, kHex[v & 15]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out;
}

// UTS #46 with the standard's settings: no STD3 rules, no DNS length check, non-transitional.
std::optional<std::string> domain_to_ascii(const std::u32string& domain) {
  const bool ascii = std::ranges::all_of(domain, [](char32_t c) { return c < 0x80; });
  bool punycode = false;
  for (const auto label : split_dots(domain)) {
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-')
      punycode = true;
  }
  std::string out;
  if (ascii && !punycode) {
    for (const char32_t c : domain) out += char(ascii_lower(c));
  } else {
    char* converted = nullptr;
    const std::string utf8 = util::encode_utf8(domain);
    if (idn2_to_ascii_8z(utf8.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) !=
        IDN2_OK)
      return std::nullopt;
    const std::unique_ptr<char, decltype(&idn2_free)> owned(converted, idn2_free);
    out = converted;
    for (char& c : out) c = char(ascii_lower(char32_t(static_cast<unsigned char>(c))));
  }
  if (out.empty()) return std::nullopt;
  for (const char c : out)
    if (forbidden_domain(char32_t(static_cast<unsigned char>(c)))) return std::nullopt;
  return out;
}

std::optional<Host> parse_host(const std::u32string& input) {
  Host host;
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(std::u32string_view(input).substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    host.kind = Host::Kind::IPv6;
    host.ipv6 = *address;
    return host;
  }
  const std::u32string domain = util::decode_utf8(percent_decode(util::encode_utf8(input)));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  const std::u32string ascii32(ascii->begin(), ascii->end());
  if (ends_in_number(ascii32)) {
    const auto address = parse_ipv4(ascii32);
    if (!address) return std::nullopt;
    host.kind = Host::Kind::IPv4;
    host.ipv4 = *address;
    return host;
  }
  host.domain = std::move(*ascii);
  return host;
}

bool is_double_dot(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = char(ascii_lower(char32_t(c)));
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}
bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  PathStart,
  Path,
  Query,
  Fragment,
};

std::u32string preprocess(std::string_view input) {
  std::u32string s = util::decode_utf8(input);
  const auto c0_or_space = [](char32_t c) { return c <= 0x20; };
  while (!s.empty() && c0_or_space(s.front())) s.erase(s.begin());
  while (!s.empty() && c0_or_space(s.back())) s.pop_back();
  std::erase_if(s, [](char32_t c) { return c == '\t' || c == '\n' || c == '\r'; });
  return s;
}

}  // namespace

std::string Host::serialize() const {
  switch (kind) {
    case Kind::IPv4:
      return std::to_string(ipv4 >> 24) + "." + std::to_string((ipv4 >> 16) & 255) + "." +
             std::to_string((ipv4 >> 8) & 255) + "." + std::to_string(ipv4 & 255);
    case Kind::IPv6:
      return "[" + serialize_ipv6(ipv6) + "]";
    default:
      return domain;
  }
}

std::string Url::path_text() const {
  std::string out;
  for (const auto& segment : path) out += "/" + segment;
  return out;
}

std::string Url::href() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host.serialize();
  if (port) out += ":" + std::to_string(*port);
  out += path_text();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::expected<Url, UrlError> parse_url(std::string_view text, const Url* base) {
  const std::u32string in = preprocess(text);
  const auto at = [&](std::ptrdiff_t i) {
    return i >= 0 && std::size_t(i) < in.size() ? in[std::size_t(i)] : kEof;
  };
  const auto invalid = std::unexpected(UrlError::Invalid);

  Url url;
  State state = State::SchemeStart;
  std::u32string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;

  for (std::ptrdiff_t p = 0;; ++p) {
    const char32_t c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (ascii_alpha(c)) {
          buffer += ascii_lower(c);
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (ascii_alpha(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(c);
        } else if (c == ':') {
          url.scheme.assign(buffer.begin(), buffer.end());
          buffer.clear();
          if (!special(url.scheme)) return std::unexpected(UrlError::UnsupportedScheme);
          state = base && base->scheme == url.scheme ? State::SpecialRelativeOrAuthority
                                                     : State::SpecialAuthoritySlashes;
        } else {
          buffer.clear();
          state = State::NoScheme;
          p = -1;
        }
        break;

      case State::NoScheme:
        if (!base) return invalid;
        state = State::Relative;
        --p;
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::Relative:
        url.scheme = base->scheme;
        if (c == '/' || c == '\\') {
          state = State::RelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!url.path.empty()) url.path.pop_back();
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (c == '/' || c == '\\') {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          for (const char32_t b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? url.password : url.username, b,
                           EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || c == '\\') {
          if (at_sign_seen && buffer.empty()) return invalid;
          p -= std::ptrdiff_t(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += c;
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return invalid;
          auto host = parse_host(buffer);
          if (!host) return invalid;
          url.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || c == '\\') {
          --p;
          if (buffer.empty()) return invalid;
          auto host = parse_host(buffer);
          if (!host) return invalid;
          url.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += c;
        }
        break;

      case State::Port:
        if (ascii_digit(c)) {
          buffer += c;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || c == '\\') {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (const char32_t d : buffer) {
              port = port * 10 + std::uint32_t(d - '0');
              if (port > 65535) return invalid;
            }
            if (port == special(url.scheme)->port) {
              url.port.reset();
            } else {
              url.port = std::uint16_t(port);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return invalid;
        }
        break;

      case State::PathStart:
        state = State::Path;
        if (c != '/' && c != '\\') --p;
        break;

      case State::Path:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          std::string segment = util::encode_utf8(buffer);
          const bool slash = c == '/' || c == '\\';
          if (is_double_dot(segment)) {
            if (!url.path.empty()) url.path.pop_back();
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(segment)) {
            if (!slash) url.path.emplace_back();
          } else {
            url.path.push_back(std::move(segment));
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          // Kept encoded in the buffer: the segment is judged for dots as written.
          std::string encoded;
          percent_encode(encoded, c, EncodeSet::Path);
          buffer.append(encoded.begin(), encoded.end());
        }
        break;

      case State::Query:
        if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          percent_encode(*url.query, c, EncodeSet::SpecialQuery);
        }
        break;

      case State::Fragment:
        if (c != kEof) percent_encode(*url.fragment, c, EncodeSet::Fragment);
        break;
    }
    if (c == kEof && p >= std::ptrdiff_t(in.size())) break;
  }
  return url;
}

}  // namespace tirvane_lib::net

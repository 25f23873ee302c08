// Build-time program: turns the built pages into one C++ source holding every file
// Brotli-compressed, a collision-free hash table over their URL paths, the injected scripts with
// their policy hashes, and the window icon. Inputs are sorted and the file is rewritten only when
// it changes, so a rebuild with the same pages compiles nothing.
//
//   embed_assets --out asset_table.cpp --dist ui/dist --icon app/icons/tirvane.png
//       --tray-icon app/icons/tray.png
//                --inject a.js --inject b.js ...
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_table.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path out;
  fs::path dist;
  fs::path icon;
  fs::path tray_icon;
  std::vector<fs::path> scripts;
};

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 == argc) throw Error("missing value after " + std::string(flag));
    fs::path value = argv[++i];
    if (flag == "--out") {
      options.out = value;
    } else if (flag == "--dist") {
      options.dist = value;
    } else if (flag == "--icon") {
      options.icon = value;
    } else if (flag == "--tray-icon") {
      options.tray_icon = value;
    } else if (flag == "--inject") {
      options.scripts.push_back(value);
    } else {
      throw Error("unknown option " + std::string(flag));
    }
  }
  if (options.out.empty() || options.dist.empty() || options.icon.empty() ||
      options.tray_icon.empty() || options.scripts.empty()) {
    throw Error(
        "usage: embed_assets --out FILE --dist DIR --icon PNG --tray-icon PNG --inject SCRIPT...");
  }
  return options;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot open " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw Error("cannot read " + path.string());
  return bytes;
}

// Paths go into URLs unencoded, so only characters a URL path carries as they are may appear.
bool is_plain_url_path(std::string_view path) {
  constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/";
  return path.find_first_not_of(kAllowed) == std::string_view::npos;
}

std::string compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw Error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), length) + "'";
}

struct File {
  std::string path;  // URL path
  std::string bytes;
};

std::vector<File> read_dist(const fs::path& dist) {
  if (!fs::is_directory(dist)) throw Error(dist.string() + " is not a folder");
  std::vector<File> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    std::string path = "/" + entry.path().lexically_relative(dist).generic_string();
    if (!is_plain_url_path(path)) {
      throw Error(entry.path().string() + ": the name needs URL encoding; it could not be served");
    }
    files.push_back({std::move(path), read_file(entry.path())});
  }
  std::ranges::sort(files, {}, &File::path);
  if (!std::ranges::binary_search(files, std::string_view("/index.html"), {}, &File::path)) {
    throw Error(dist.string() + " has no index.html");
  }
  if (files.size() >= std::numeric_limits<std::uint16_t>::max()) throw Error("too many files");
  return files;
}

struct Layout {
  std::uint64_t seed;
  std::vector<std::uint16_t> slots;
};

// The first seed that gives every path a slot of its own; the table doubles when none does.
Layout place(const std::vector<File>& files) {
  for (std::size_t size = std::bit_ceil(files.size() * 2);; size *= 2) {
    std::vector<std::uint16_t> slots(size);
    for (std::uint64_t seed = 0; seed < (1U << 16); ++seed) {
      std::ranges::fill(slots, 0);
      bool free = true;
      for (std::size_t i = 0; free && i < files.size(); ++i) {
        auto& slot = slots[tirvane_lib::app::asset_table::hash(seed, files[i].path) & (size - 1)];
        free = slot == 0;
        slot = static_cast<std::uint16_t>(i + 1);
      }
      if (free) return {seed, std::move(slots)};
    }
  }
}

// A C++ string literal for any bytes, split into lines; string literals compile far faster than
// brace lists of numbers. Octal escapes are always three digits, so a digit after one is safe.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  std::size_t line = 0;
  for (unsigned char c : bytes) {
    if (line >= 96) {
      out += "\"\n    \"";
      line = 0;
    }
    if (c == '\n') {
      out += "\\n";
      line = 96;  // keeps text readable line by line
    } else if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
      ++line;
    } else {
      char escape[5] = {'\\', static_cast<char>('0' + (c >> 6)),
                        static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7)),
                        0};
      out += escape;
      line += 4;
    }
  }
  out += '"';
  return out;
}

std::string generate(const Options& options) {
  std::vector<File> files = read_dist(options.dist);
  Layout layout = place(files);

  std::ostringstream out;
  out << "// Generated by embed_assets; do not edit.\n"
         "#include \"app/asset_table.h\"\n\n"
         "namespace tirvane_lib::app::asset_table {\n"
         "namespace {\n\n";

  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string packed = compress(files[i].bytes);
    out << "// " << files[i].path << ": " << files[i].bytes.size() << " bytes, " << packed.size()
        << " compressed\n"
        << "constexpr unsigned char kAsset" << i << "[] =\n    " << literal(packed) << ";\n"
        << "constexpr std::size_t kAsset" << i << "Size = " << packed.size() << ";\n\n";
  }

  out << "constexpr Asset kAssets[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "    {" << literal(files[i].path) << ", {kAsset" << i << ", kAsset" << i << "Size}, "
        << files[i].bytes.size() << "},\n";
  }
  out << "};\n\n";

  out << "constexpr std::uint16_t kSlots[" << layout.slots.size() << "] = {";
  for (std::size_t i = 0; i < layout.slots.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << layout.slots[i] << ',';
  }
  out << "\n};\n\n";

  std::vector<std::string> scripts;
  for (const auto& path : options.scripts) scripts.push_back(read_file(path));
  out << "constexpr std::string_view kScripts[] = {\n";
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    out << "    // " << options.scripts[i].filename().string() << "\n"
        << "    std::string_view(" << literal(scripts[i]) << ", " << scripts[i].size() << "),\n";
  }
  out << "};\n\n";
  out << "constexpr std::string_view kScriptHashes[] = {\n";
  for (const auto& script : scripts) out << "    \"" << sha256_source(script) << "\",\n";
  out << "};\n\n";

  std::string icon = read_file(options.icon);
  std::string tray_icon = read_file(options.tray_icon);
  out << "constexpr unsigned char kIcon[] =\n    " << literal(icon) << ";\n\n"
      << "constexpr unsigned char kTrayIcon[] =\n    " << literal(tray_icon) << ";\n\n"
      << "}  // namespace\n\n"
      << "constinit const Table kTable{\n"
      << "    .seed = " << layout.seed << "U,\n"
      << "    .assets = kAssets,\n"
      << "    .slots = kSlots,\n"
      << "    .scripts = kScripts,\n"
      << "    .script_hashes = kScriptHashes,\n"
      << "    .icon_png = {kIcon, " << icon.size() << "},\n"
      << "    .tray_icon_png = {kTrayIcon, " << tray_icon.size() << "},\n"
      << "};\n\n"
      << "}  // namespace tirvane_lib::app::asset_table\n";
  return out.str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
  if (fs::exists(path) && read_file(path) == content) return;
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) throw Error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = parse_options(argc, argv);
    write_if_changed(options.out, generate(options));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << '\n';
    return 1;
  }
}

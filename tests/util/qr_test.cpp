#include "util/qr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace tirvane_lib::util {
namespace {

// A share URL of 62 characters: the most a version 4 symbol at level M holds.
constexpr std::string_view kUrl = "http://192.168.1.123:49152/?t=0123456789abcdef0123456789abcdef";

struct Symbol {
  int side = 0;    // pixels
  int module = 0;  // pixels a module
  std::set<std::pair<int, int>> dark;  // module coordinates, quiet zone excluded
  int modules() const { return side / module - 8; }
  bool at(int x, int y) const { return dark.contains({x, y}); }
};

// Reads the symbol back from the SVG's own numbers.
Symbol parse(const std::string& svg) {
  Symbol s;
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("width=\"(\\d+)\" height=\"(\\d+)\" viewBox=\"0 0 (\\d+) (\\d+)\"")));
  s.side = std::stoi(m[1]);
  EXPECT_EQ(std::stoi(m[2]), s.side);
  EXPECT_EQ(std::stoi(m[3]), s.side);
  const std::regex square("M(\\d+),(\\d+)h(\\d+)v\\3h-\\3z");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), square); it != std::sregex_iterator(); ++it) {
    s.module = std::stoi((*it)[3]);
    s.dark.insert({std::stoi((*it)[1]) / s.module - 4, std::stoi((*it)[2]) / s.module - 4});
  }
  return s;
}

TEST(QrSvg, DrawsLevelMAtTheSmallestVersionWithTheFixedLook) {
  auto svg = qr_svg(kUrl);
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_NE(svg->find("shape-rendering=\"crispEdges\""), std::string::npos);
  EXPECT_NE(svg->find("<rect width=\"205\" height=\"205\" fill=\"transparent\"/>"), std::string::npos);
  EXPECT_NE(svg->find("fill=\"#ffffff\"/></svg>"), std::string::npos);
  const Symbol symbol = parse(*svg);
  EXPECT_EQ(symbol.modules(), 33);  // version 4
  EXPECT_EQ(symbol.module, 5);      // ceil(180 / 41)
  EXPECT_EQ(symbol.side, 205);
  // The finder's corner and the format bits beside it: the level is M (00).
  EXPECT_TRUE(symbol.at(0, 0) && symbol.at(6, 6) && !symbol.at(1, 1) && symbol.at(2, 2));
  unsigned bits = 0;
  const auto put = [&](int i, bool on) { bits |= unsigned(on) << i; };
  for (int i = 0; i <= 5; ++i) put(i, symbol.at(8, i));
  put(6, symbol.at(8, 7));
  put(7, symbol.at(8, 8));
  put(8, symbol.at(7, 8));
  for (int i = 9; i < 15; ++i) put(i, symbol.at(14 - i, 8));
  EXPECT_EQ(((bits ^ 0x5412) >> 13) & 3, 0u) << "format bits " << bits;
}

TEST(QrSvg, StaysTheSameForAFixedUrl) {
  std::ifstream golden(std::string(TIRVANE_SOURCE_DIR) + "/tests/util/golden/qr-share-url.svg");
  std::stringstream text;
  text << golden.rdbuf();
  EXPECT_EQ(*qr_svg(kUrl), text.str());
}

TEST(QrSvg, ModulesNeverShrinkTheImageBelow180) {
  for (std::size_t length : {1u, 20u, 100u, 400u, 2000u}) {
    const Symbol symbol = parse(*qr_svg(std::string(length, 'a')));
    EXPECT_GE(symbol.side, 180) << length;
    EXPECT_LT(symbol.side, 180 + symbol.modules() + 8) << length;
  }
  EXPECT_FALSE(qr_svg(std::string(4000, 'a')));  // more than a symbol holds
}

}  // namespace
}  // namespace tirvane_lib::util

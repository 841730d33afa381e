#include "storage/collation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace tolmo::storage {
namespace {

// The order and the UPPER mapping published with the reference files.
TEST(Collation, MatchesTheReferenceTables) {
  std::ifstream in(tolmo::test::XbaseFixtures() / "COLLATION-ESWIN.txt");
  ASSERT_TRUE(in) << "COLLATION-ESWIN.txt missing";
  std::string line;
  std::getline(in, line);  // title
  std::vector<int> order;
  while (std::getline(in, line) && line.find("UPPER") == std::string::npos) {
    std::istringstream hex(line);
    for (std::string b; hex >> b;) order.push_back(std::stoi(b, nullptr, 16));
  }
  ASSERT_EQ(order.size(), 255u);
  for (size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(WeightOfByte(static_cast<uint8_t>(order[i - 1])), WeightOfByte(static_cast<uint8_t>(order[i])))
        << std::hex << order[i - 1] << " before " << order[i];
  }
  std::getline(in, line);
  std::istringstream pairs(line);
  int mapped = 0;
  for (std::string p; pairs >> p; ++mapped) {
    int from = std::stoi(p.substr(0, 2), nullptr, 16), to = std::stoi(p.substr(4, 2), nullptr, 16);
    EXPECT_EQ(UpperByte(static_cast<uint8_t>(from)), to) << p;
  }
  EXPECT_EQ(mapped, 43);
  // Everything else maps to itself: â ê ý stay small, capitals stay.
  for (int b : {0xE2, 0xEA, 0xFD, 0xFF, 0x41, 0xD1, 0x31, 0x20})
    EXPECT_EQ(UpperByte(static_cast<uint8_t>(b)), b);
}

TEST(Collation, ComparesTextsLikeTheReferenceRuntime) {
  const struct {
    const char* a;
    const char* b;
  } ascending[] = {
      {"AVILA", "\xC1VILA"},          // A before Á
      {"\xC1VILA", "BANCO"},          // Á before B
      {"NZ", "\xD1"},                 // N ... then Ñ
      {"\xD1", "O"},
      {"ZZZZ", "__SIN"},              // capitals before _
      {"Z", "a"},                     // capitals before small letters
      {"garc", "\xE2"},               // â sorts after the letters
      {"1\xBA", "A"},
      {"BANCO", "BANCO "},            // a proper prefix first
  };
  for (const auto& c : ascending) {
    EXPECT_LT(CompareCollated(c.a, c.b), 0) << c.a << " < " << c.b;
    EXPECT_GT(CompareCollated(c.b, c.a), 0);
  }
  EXPECT_EQ(CompareCollated("MU\xD1OZ", "MU\xD1OZ"), 0);
  std::string w = "MU\xD1OZ";
  BytesToWeights(reinterpret_cast<uint8_t*>(w.data()), w.size());
  WeightsToBytes(reinterpret_cast<uint8_t*>(w.data()), w.size());
  EXPECT_EQ(w, "MU\xD1OZ");
  EXPECT_EQ(UpperText("mu\xF1oz \xE2"), "MU\xD1OZ \xE2");
}

}  // namespace
}  // namespace tolmo::storage

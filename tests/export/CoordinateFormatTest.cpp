#include "export/CoordinateFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "FakeDocument.h"

namespace zuv::exporting {
namespace {

std::string CoordinateField(double value) {
  std::string s(kFieldWidth, ' ');
  FormatField(value, s.data());
  return s;
}

std::string Text(double v) {
  char buf[kFieldWidth];
  return std::string(buf, NumberText(v, buf));
}

std::string PrintfG(double v, int precision = 15) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", precision, v);
  return buf;
}

TEST(NumberText, Table) {
  struct Case { double value; const char* text; };
  const Case cases[] = {
      {1234.5, "1234.5"},
      {-67.25, "-67.25"},
      {0.0, "0"},
      {-0.0, "0"},
      {125.0, "125"},
      {0.1 + 0.2, "0.3"},
      {1e15, "1E+15"},
      {-1e15, "-1E+15"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.5, "1E+15"},         // rounds up into exponent form
      {123456789012345678.0, "1.23456789012346E+17"},
      {0.0001, "0.0001"},
      {0.00012345678901234567, "0.000123456789012346"},
      {0.000099999999999999995, "0.0001"},  // rounds up into positional form
      {0.00001, "1E-05"},
      {1.13686837721616e-13, "1.13686837721616E-13"},
      {3512345.123456789, "3512345.12345679"},
      {-3512345.5, "-3512345.5"},
      {0.1, "0.1"},
      {1e100, "1E+100"},
      {std::numeric_limits<double>::infinity(), "INF"},
      // Longer than 20 characters in "%.15G": one digit fewer until it fits.
      {-0.00012345678901234, "-0.00012345678901234"},  // 21 with 15 digits
      {-1.23456789012344e-15, "-1.2345678901234E-15"},
      {1.23456789012344e-100, "1.2345678901234E-100"},
      {-1.23456789012344e+100, "-1.234567890123E+100"},
      {DBL_MAX, "1.7976931348623E+308"},
      {-DBL_MAX, "-1.797693134862E+308"},
      {-4.9406564584124654e-324, "-4.940656458412E-324"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.value), c.text) << PrintfG(c.value);
  }
}

// Positional values with a fraction as printf rounds them: an exact tie to
// the even digit, a carry into a new whole digit, the widest text.
TEST(NumberText, RoundingOfPositionalValues) {
  struct Case { double value; const char* text; };
  const Case cases[] = {
      {123456789012345.5, "123456789012346"},
      {123456789012346.5, "123456789012346"},
      {1234567890123.125, "1234567890123.12"},
      {-1234567890123.375, "-1234567890123.38"},
      {100000000000000.5, "100000000000000"},
      {281474976710655.75, "281474976710656"},
      {99999999999999.95, "100000000000000"},
      {9.9999999999999995, "10"},
      {-123456789.012345, "-123456789.012345"},  // 17 characters
      {-1.5, "-1.5"},
      {1.0, "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.value), c.text) << PrintfG(c.value);
    EXPECT_EQ(CoordinateField(c.value), std::string(kFieldWidth - std::strlen(c.text), ' ') + c.text);
  }
}

// The fast positional path against the C library over many magnitudes, and
// every other value against the 20-character rule.
TEST(NumberText, AgreesWithPrintfAndAlwaysFits) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> exponent(-8.0, 17.0);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int i = 0; i < 400000; ++i) {
    double v;
    switch (i % 4) {
      case 0: v = unit(rng) * std::pow(10.0, std::floor(exponent(rng))); break;
      case 1: v = std::round(unit(rng) * 1e6) / std::pow(10.0, i % 9); break;  // "nice" values
      case 2: v = std::bit_cast<double>(rng()); break;                       // any bit pattern
      default: v = std::nextafter(std::pow(10.0, (i / 4) % 24 - 6), (i & 8) ? 0.0 : 1e300);
    }
    if (std::isnan(v)) continue;
    if (i & 16) v = -v;
    // The most significant digits up to 15 that fit into 20 characters.
    int precision = 15;
    std::string expected = v == 0.0 ? "0" : PrintfG(v);
    while (expected.size() > kFieldWidth) expected = PrintfG(v, --precision);
    ASSERT_EQ(Text(v), expected) << std::hexfloat << v << " " << PrintfG(v);
  }
}

// The exponent form around the magnitudes that survey data hold in it:
// 1E-14 to 1E-3, and 1E15 to beyond 2^64, with the neighbours of the range
// ends; negative values there need the 20-character rule.
TEST(NumberText, ExponentFormAgreesWithPrintf) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::vector<double> values;
  for (int e = -14; e <= -3; ++e)
    for (int i = 0; i < 2000; ++i) values.push_back(unit(rng) * std::pow(10.0, e));
  for (int e = 15; e <= 20; ++e)
    for (int i = 0; i < 2000; ++i) values.push_back(unit(rng) * std::pow(10.0, e));
  for (double edge : {1e-13, 1e-4, 9007199254740992.0, 18446744073709551616.0, 1e15, 1e19}) {
    double below = edge, above = edge;
    for (int i = 0; i < 50; ++i) {
      values.push_back(below = std::nextafter(below, 0.0));
      values.push_back(above = std::nextafter(above, 1e300));
    }
    values.push_back(edge);
  }
  // Whole numbers that end in an exact half of the last digit kept.
  for (double tie : {12345678901234550.0, 12345678901234650.0, 123456789012345500.0})
    values.push_back(tie);
  for (double v : values) {
    for (double signed_v : {v, -v}) {
      int precision = 15;
      std::string expected = PrintfG(signed_v);
      while (expected.size() > kFieldWidth) expected = PrintfG(signed_v, --precision);
      ASSERT_EQ(Text(signed_v), expected) << std::hexfloat << signed_v;
    }
  }
}

TEST(CoordinateLine, FieldsAndLineEnd) {
  EXPECT_EQ(CoordinateField(0.0), std::string(19, ' ') + "0");
  EXPECT_EQ(CoordinateLine({1234.5, -67.25, 0.0}),
            std::string(14, ' ') + "1234.5 " + std::string(14, ' ') + "-67.25 " +
                std::string(19, ' ') + "0");
  char line[kLineBytes];
  FormatLine({-1.23456789012344e-15, -DBL_MAX, 5e-324}, line);
  EXPECT_EQ(std::string(line, kLineBytes),
            "-1.2345678901234E-15 -1.797693134862E+308 4.9406564584125E-324\r\n");
}

TEST(EntityPoint, ChoosesThePointByClassAndAlignment) {
  const host::Point ins{1, 2, 3}, align{4, 5, 6}, centre{7, 8, 9};
  const auto text = [&](std::int32_t alignment) {
    return test::FakeEntity(kTextClass, "0")
        .With("Alignment", alignment)
        .With("InsertionPoint", ins)
        .With("TextAlignmentPoint", align);
  };
  for (std::int32_t a : {0, 3, 5}) EXPECT_EQ(EntityPoint(text(a), kTextClass), ins) << a;
  for (std::int32_t a : {1, 2, 4, 6, 7, 11, 14}) EXPECT_EQ(EntityPoint(text(a), kTextClass), align) << a;

  EXPECT_EQ(EntityPoint(test::FakeEntity(kCircleClass, "0").With("Center", centre), kCircleClass),
            centre);
  EXPECT_EQ(EntityPoint(test::FakeEntity(kPointClass, "0").With("Coordinates", centre), kPointClass),
            centre);
  EXPECT_EQ(EntityPoint(test::FakeEntity(kBlockReferenceClass, "0").With("InsertionPoint", ins),
                        kBlockReferenceClass),
            ins);
  // A circle has no insertion point: the host's failure passes on.
  try {
    EntityPoint(test::FakeEntity(kCircleClass, "0").With("Center", centre), kBlockReferenceClass);
    FAIL() << "no failure";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.Number(), host::err::MemberNotSupported);
  }
}

}  // namespace
}  // namespace zuv::exporting

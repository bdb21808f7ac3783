// Tables of number/text conversions: the general, fixed, scientific,
// currency and PRINT forms over the whole double range, and the VAL scan.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/errors.h"
#include "expr/convert.h"

namespace bas {
namespace {

// Edge values used in the tables: the infinities, NaN, the largest finite double and the smallest
// subnormal.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kMax = std::numeric_limits<double>::max();
const double kTiny = std::numeric_limits<double>::denorm_min();

// A value and the text a conversion must give for it. ValScan reuses this struct with text as the
// input and v as the expected result.
struct NumCase {
  double v;
  const char* text;
};

// Nine significant digits with trailing zeros dropped. Values from 0.0001 up to 123456789 print
// plainly and the rest use E notation, so 0.00001 gives 1E-5. 999999999.6 rounds up to ten digits
// and so turns into 1E9.
TEST(Convert, GeneralText9IsStr) {
  const NumCase cases[] = {
      {0, "0"}, {-0.0, "0"}, {0.1, "0.1"}, {1e10, "1E10"}, {-0.5, "-0.5"},
      {1.0 / 3, "0.333333333"}, {100, "100"}, {2.5, "2.5"}, {0.0001, "0.0001"},
      {0.00001, "1E-5"}, {0.0123, "0.0123"}, {123456789, "123456789"},
      {1234567891, "1.23456789E9"}, {1e9, "1E9"}, {999999999.6, "1E9"},
      {1234567885, "1.23456789E9"},  // exact tie: away from zero
      {-1234567885, "-1.23456789E9"}, {0.5, "0.5"}, {123.456, "123.456"},
      {1e-300, "1E-300"}, {-1e-300, "-1E-300"}, {kMax, "1.79769313E308"},
      {kTiny, "4.94065646E-324"}, {2147483648.0, "2.14748365E9"}, {-7, "-7"},
      {kInf, "INF"}, {-kInf, "-INF"}, {kNaN, "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(generalText9(c.v), c.text) << c.v;
}

// Fifteen digits hide the binary error, so 0.1 + 0.2 prints as 0.3.
TEST(Convert, GeneralText15) {
  const NumCase cases[] = {
      {0.1 + 0.2, "0.3"}, {1e15, "1E15"}, {123456789012345, "123456789012345"},
      {1.0 / 3, "0.333333333333333"}, {2.5, "2.5"}, {-1e-5, "-1E-5"}, {kMax, "1.79769313486232E308"},
  };
  for (const auto& c : cases) EXPECT_EQ(generalText15(c.v), c.text) << c.v;
  // The second argument replaces the decimal point, in E notation too.
  EXPECT_EQ(generalText15(2.5, ','), "2,5");
  EXPECT_EQ(generalText15(1.5e-20, ','), "1,5E-20");
}

// fixedText always writes exactly the requested number of decimals and never switches to E
// notation, so 1e20 comes out with all 21 integer digits.
TEST(Convert, FixedText) {
  struct Case {
    double v;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, "3"}, {-2.5, 0, "-3"}, {0.125, 2, "0.13"}, {-0.125, 2, "-0.13"},
      {1.005, 2, "1.00"},  // 1.005 is 1.00499999... in binary
      {-1e-300, 9, "0.000000000"}, {-0.0, 1, "0.0"}, {1e20, 1, "100000000000000000000.0"},
      {kTiny, 3, "0.000"}, {3.5, 9, "3.500000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixedText(c.v, c.decimals, '.'), c.text) << c.v;
  // kMax has 309 integer digits, so with 0 decimals the text is exactly 309 characters, with no
  // sign or point.
  EXPECT_EQ(fixedText(kMax, 0, '.').size(), 309u);
  EXPECT_EQ(fixedText(-3.25, 2, ','), "-3,25");
}

// Exact ties round away from zero; the double just below a tie rounds down.
TEST(Convert, TiesRoundAwayFromZero) {
  // k + 0.25 is exact in binary, so one decimal gives a true tie. For example, 3.25 gives 3.3,
  // -3.25 gives -3.3, and the next double toward zero gives 3.2.
  for (int k = 0; k < 2000; ++k) {
    double tie = k + 0.25;  // exactly k.25: a tie at one decimal
    std::string up = std::to_string(k) + ".3", down = std::to_string(k) + ".2";
    EXPECT_EQ(fixedText(tie, 1, '.'), up);
    EXPECT_EQ(fixedText(-tie, 1, '.'), "-" + up);
    EXPECT_EQ(fixedText(std::nextafter(tie, 0.0), 1, '.'), down);
    // k + 0.5 is exact as well, so at 0 decimals it rounds up to k + 1, as 2.5 gives 3.
    EXPECT_EQ(fixedText(k + 0.5, 0, '.'), std::to_string(k + 1));
  }
  // generalText counts significant digits, not decimals: 0.125 to 2 digits is a tie and gives
  // 0.13.
  EXPECT_EQ(generalText(0.125, 2, '.'), "0.13");
  EXPECT_EQ(generalText(std::nextafter(0.125, 0.0), 2, '.'), "0.12");
  EXPECT_EQ(generalText(2.5e-5, 1, '.'), "3E-5");  // not a tie in binary: 2.50000000000000012e-5
  EXPECT_EQ(generalText(1e23, 1, '.'), "1E23");
  // 15 and 25 to one significant digit are exact ties and go up. They give 2E1 and 3E1 because one
  // digit cannot reach the units place.
  EXPECT_EQ(generalText(15, 1, '.'), "2E1");
  EXPECT_EQ(generalText(25, 1, '.'), "3E1");
  // Ties whose neighbouring doubles lie further apart than the last digit.
  EXPECT_EQ(generalText(239151396479516.875, 17, '.'), "239151396479516.88");
  EXPECT_EQ(fixedText(239151396479516.875, 2, '.'), "239151396479516.88");
  // This value lies below 2^52, where doubles are 0.5 apart, so it is an exact tie and rounds up
  // at 0 decimals.
  EXPECT_EQ(fixedText(4503599627370495.5, 0, '.'), "4503599627370496");
  // Rounding up can add a digit: 9.5 becomes 10 and 99.5 becomes 100.
  EXPECT_EQ(fixedText(9.5, 0, '.'), "10");
  EXPECT_EQ(fixedText(99.5, 0, '.'), "100");
  // In the general form the carry turns 99.5 to 2 digits into 1E2, and scientificText likewise
  // turns 9.5 into 1E+1.
  EXPECT_EQ(generalText(99.5, 2, '.'), "1E2");
  EXPECT_EQ(scientificText(9.5, 1, 0, '.'), "1E+1");
}

// Whole values in the 32-bit signed range print as integers, and other small values get nine
// decimals. 3e9 and 2147483648 lie outside that range and get one decimal, left-padded to 16
// characters. -1e-300 loses its sign.
TEST(Convert, PrintNumberText) {
  const NumCase cases[] = {
      {2, "2"}, {-2.5, "-2.500000000"}, {1e20, "100000000000000000000.0"},
      {3e9, "    3000000000.0"}, {2147483647, "2147483647"}, {-2147483648.0, "-2147483648"},
      {2147483648.0, "    2147483648.0"}, {-0.0, "0"}, {1e-300, "0.000000000"},
      {-1e-300, "0.000000000"}, {0.5, "0.500000000"}, {1.0 / 3, "0.333333333"},
      {kInf, "INF"}, {kNaN, "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(printNumberText(c.v, '.'), c.text) << c.v;
  EXPECT_EQ(printNumberText(0.1, ','), "0,100000000");
  EXPECT_EQ(printNumberText(1e17, ','), "100000000000000000,0");
}

// 4294967295 stays in plain digits while 1e20 switches to E notation.
TEST(Convert, ShortNumberText) {
  EXPECT_EQ(shortNumberText(42, '.'), "42");
  EXPECT_EQ(shortNumberText(-2.5, ','), "-2,5");
  EXPECT_EQ(shortNumberText(1e20, '.'), "1E20");
  EXPECT_EQ(shortNumberText(4294967295.0, '.'), "4294967295");
}

// precision counts significant digits and expDigits is the minimum number of exponent digits,
// where 0 uses only the digits needed. The exponent always carries a sign here.
TEST(Convert, ScientificText) {
  struct Case {
    double v;
    int precision, expDigits;
    const char* text;
  } cases[] = {
      {1234.5, 4, 2, "1.235E+03"}, {0, 4, 2, "0.000E+00"}, {-1e-5, 3, 0, "-1.00E-5"},
      {1234.5, 15, 3, "1.23450000000000E+003"}, {9.99, 2, 1, "1.0E+1"}, {kMax, 3, 0, "1.80E+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(scientificText(c.v, c.precision, c.expDigits, '.'), c.text);
}

// precision caps the significant digits: 1.23456789 with 4 becomes 1.235, then is padded to 6
// decimals. When the integer part needs more digits than that, E notation is used, so 123456 with
// 3 gives 1.23E5. A separator of 0 means none.
TEST(Convert, FixedAndCurrencyWithPrecision) {
  EXPECT_EQ(fixedTextPrec(1234567.891, 18, 2, '.', ','), "1,234,567.89");
  EXPECT_EQ(fixedTextPrec(-999.5, 18, 0, '.', ','), "-1,000");
  EXPECT_EQ(fixedTextPrec(1.23456789, 4, 6, '.', 0), "1.235000");
  EXPECT_EQ(fixedTextPrec(999.96, 4, 2, '.', 0), "1000.00");
  EXPECT_EQ(fixedTextPrec(123456, 3, 2, '.', 0), "1.23E5");  // too many integer digits
  EXPECT_EQ(fixedTextPrec(0, 5, 2, '.', 0), "0.00");
  // The sign goes before the dollar sign, and a value that rounds to zero drops its sign.
  EXPECT_EQ(currencyText(-1234.5, 18, 2, '.', ','), "-$1,234.50");
  EXPECT_EQ(currencyText(0.004, 18, 2, '.', ','), "$0.00");
  EXPECT_EQ(currencyText(-0.004, 18, 2, '.', ','), "$0.00");
}

// The rows show the codes: 0 general, 1 scientific, 2 fixed, 3 fixed with thousands separators,
// and 4 currency. The last argument is the number of decimals for codes 2 to 4 and the minimum
// number of exponent digits for codes 0 and 1.
TEST(Convert, FormatNumCodes) {
  EXPECT_EQ(formatNumText(1234.5678, 0, 6, 0), "1234.57");
  EXPECT_EQ(formatNumText(1e20, 0, 6, 2), "1E20");
  EXPECT_EQ(formatNumText(1e-20, 0, 6, 3), "1E-020");
  EXPECT_EQ(formatNumText(1234.5678, 1, 5, 2), "1.2346E+03");
  EXPECT_EQ(formatNumText(1234.5678, 2, 15, 2), "1234.57");
  EXPECT_EQ(formatNumText(1234.5678, 3, 15, 2), "1,234.57");
  EXPECT_EQ(formatNumText(1234.5678, 4, 15, 2), "$1,234.57");
  EXPECT_EQ(formatNumText(-5, 4, 15, 0), "-$5");
}

// Over random doubles of every exponent: 17 significant digits read back
// to the same double, and 9-digit mantissas agree with the C library's.
TEST(Convert, RandomDoublesRoundTrip) {
  // A fixed seed makes every run test the same 100000 bit patterns.
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 100000; ++i) {
    // One xorshift step with shifts 13, 7 and 17.
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    double v;
    // The raw 64 bits are read as a double, which reaches every exponent. Infinities and NaNs are
    // skipped.
    std::memcpy(&v, &state, 8);
    if (!std::isfinite(v)) continue;
    double back = 0;
    // 17 significant digits identify any double, so parsing them back must give the identical
    // value.
    ASSERT_TRUE(tryDecimal(generalText(v, 17, '.'), back)) << generalText(v, 17, '.');
    ASSERT_EQ(back, v) << generalText(v, 17, '.');
    char want[64];
    // %.8E gives 9 significant digits, the same count asked of scientificText; only the parts
    // before 'E' are compared.
    std::snprintf(want, sizeof want, "%.8E", v);
    std::string got = scientificText(v, 9, 2, '.');
    ASSERT_EQ(got.substr(0, got.find('E')), std::string(want).substr(0, std::string(want).find('E')));
  }
}

// valText skips spaces even inside the number, so " 1 2 " is 12 and "1 e 2" is 100. It stops at
// the first character that cannot continue the number, so "1-2" is 1 and "1.2.3" is 1.2. Text with
// no digits, and an underflowing exponent, give 0.
TEST(Convert, ValScan) {
  const NumCase cases[] = {
      {12, "12abc"}, {12, " 1 2 "}, {1500, "1.5e+3"}, {1, "1-2"}, {0, "abc"}, {0, "e5"},
      {3.5, "3.5kg"}, {0, ""}, {-0.5, "-.5"}, {5, "5."}, {1.2, "1.2.3"}, {1e5, "1e5.5"},
      {5, "+5"}, {100, "1 e 2"}, {0, "1e-400"}, {-12, "-12"}, {0.25, "2.5E-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valText(c.text), c.v) << c.text;
    double v = -1;
    // tryValText accepts the same rows and stores the same value.
    EXPECT_TRUE(tryValText(c.text, v));
    EXPECT_EQ(v, c.v) << c.text;
  }
}

// Text that starts a number but cannot finish it, or overflows as 1e400 does, throws BasError. The
// message quotes the scanned part without its spaces, so "1 e+ x" is reported as '1e+'.
TEST(Convert, ValScanErrors) {
  const char* cases[][2] = {
      {"--5", "'-' is not a valid floating point value"},
      {"-", "'-' is not a valid floating point value"},
      {".", "'.' is not a valid floating point value"},
      {"+.", "'+.' is not a valid floating point value"},
      {"1e", "'1e' is not a valid floating point value"},
      {"1 e+ x", "'1e+' is not a valid floating point value"},
      {"1e400", "'1e400' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    try {
      valText(c[0]);
      ADD_FAILURE() << c[0] << " converted";
    } catch (const BasError& err) {
      EXPECT_EQ(std::string(err.what()), c[1]);
    }
    // On failure tryValText must leave v untouched, so v is preset to 7 to detect a write.
    double v = 7;
    EXPECT_FALSE(tryValText(c[0], v)) << c[0];
    EXPECT_EQ(v, 7);
  }
}

// Only the first 32767 characters are scanned. With 32766 spaces the 5 is the last character read;
// one more space pushes it out and the result is 0.
TEST(Convert, ValScanReadsAtMost32767Characters) {
  EXPECT_EQ(valText(std::string(32766, ' ') + "5"), 5);
  EXPECT_EQ(valText(std::string(32767, ' ') + "5"), 0);
}

// tryDecimal is stricter than VAL: apart from surrounding spaces, the whole text must be one
// decimal number. Trailing letters, INF or NaN, hex and a comma point are all rejected.
TEST(Convert, TryDecimal) {
  double v = 0;
  EXPECT_TRUE(tryDecimal("12", v));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(tryDecimal("  -2.5e1 ", v));
  EXPECT_EQ(v, -25);
  for (const char* bad : {"", " ", "abc", "12abc", "INF", "nan", "0x10", "1,5", "1e", "--1"})
    EXPECT_FALSE(tryDecimal(bad, v)) << bad;
}

// The process locale never changes a conversion.
TEST(Convert, IgnoresTheProcessLocale) {
  // setlocale's result may be overwritten by the next call, so the name is copied before
  // switching.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  // If neither comma locale is installed, the checks still run in the old locale, and the test is
  // reported as skipped at the end.
  bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
  EXPECT_EQ(generalText9(2.5), "2.5");
  EXPECT_EQ(printNumberText(2.5, '.'), "2.500000000");
  EXPECT_EQ(valText("2.5"), 2.5);
  // The locale is restored before the possible skip, so later tests run in the original one.
  std::setlocale(LC_ALL, saved.c_str());
  if (!comma) GTEST_SKIP() << "no comma locale installed";
}

}  // namespace
}  // namespace bas

/*
 * Checks three text parsers. leadingInteger reads an optional minus and digits after leading white
 * space, saturating at the int limits. leadingDecimal reads a sign, digits with one point and an
 * exponent; it returns nothing for text without a digit and overflows to plus or minus HUGE_VAL.
 * programLevelFromText turns a decibel figure into a program level.
 */
#include "model/ValueText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

TEST (ValueText, LeadingIntegerSaturatesInsteadOfWrapping)
{
    struct Case { const char* text; int value; };
    // A plus sign is not accepted, and text with no digits reads 0. Digits past the int range pin
    // the result to INT_MAX or INT_MIN instead of wrapping.
    const std::vector<Case> cases {
        { "512 / 1023", 512 }, { "   7", 7 }, { "\t-3x", -3 }, { "", 0 }, { "abc", 0 }, { "+5", 0 }, { "-", 0 },
        { "2147483647", INT_MAX }, { "-2147483648", INT_MIN },
        { "2147483648", INT_MAX }, { "4294967297", INT_MAX }, { "99999999999999999999999", INT_MAX },
        { "-2147483649", INT_MIN }, { "-4294967297", INT_MIN },
        { "0000000000000000000042", 42 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (leadingInteger (c.text), c.value) << '"' << c.text << '"';
}

TEST (ValueText, LeadingDecimalReadsOnlyFiniteLookingNumbers)
{
    struct Case { const char* text; double value; };
    // An exponent is used only when digits follow it, so 3e and 3e- both read 3. Long mantissas
    // and exponents combine exactly, and 1e-400 underflows to 0.
    const std::vector<Case> numbers {
        { "-6.0 dB", -6.0 }, { " +2.5", 2.5 }, { ".5", 0.5 }, { "7.", 7.0 }, { "0", 0.0 }, { "-0.2 dB", -0.2 },
        { "1e3", 1000.0 }, { "1E+2x", 100.0 }, { "25e-1", 2.5 }, { "3e", 3.0 }, { "3e-", 3.0 }, { "1e40", 1e40 },
        { "0.000000000000000000000000000001e30", 1.0 }, { "12345678901234567890123456789e-28", 1.2345678901234567890123456789 },
        { "1e-400", 0.0 }, { "0e999999999999", 0.0 },
        { "0.1.9", 0.1 }, { "2..5", 2.0 }, { "1.5.2e3", 1.5 },   // a second point ends the number
    };
    for (const auto& c : numbers)
    {
        const auto read = leadingDecimal (c.text);
        ASSERT_TRUE (read.has_value()) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ (*read, c.value) << '"' << c.text << '"';
    }

    for (const char* text : { "1e400", "99999e99999999999999" })
        EXPECT_EQ (leadingDecimal (text), std::optional<double> (HUGE_VAL)) << text;
    EXPECT_EQ (leadingDecimal ("-1e400"), std::optional<double> (-HUGE_VAL));

    // Spelled infinities and NaN are refused. So are a lone point or sign, and an exponent with no
    // digit before it.
    for (const char* text : { "", "  ", "loud", "inf", "-inf", "Info", "nan", "nano", "NaN", ".", "-.", "+", "e5", ".e5" })
        EXPECT_FALSE (leadingDecimal (text).has_value()) << '"' << text << '"';
}

TEST (ValueText, ProgramLevelGoesToTheNearestEndOfAnInt)
{
    struct Case { const char* text; int value; };
    // The level is 90 + 5 * dB, rounded: -6.0 gives 60, -17.8 gives 1 and 10 gives 140, with no
    // clamp at 120. Unreadable text counts as 0 dB and gives 90. Results past the int range
    // saturate.
    const std::vector<Case> cases {
        { "-6.0 dB", 60 }, { "0", 90 }, { "10 dB", 140 }, { "-17.8 dB", 1 }, { "-18.0 dB", 0 }, { "6.0 dB", 120 },
        { "-17.5", 2 },   // 2.5 rounds to even, as JUCE's roundToInt does
        { "-17.3", 4 },
        { "-6.5.9 dB", 58 },   // the second point ends the number: -6.5, not -6.59
        { "loud", 90 }, { "Info", 90 }, { "nano", 90 }, { "inf", 90 }, { "", 90 },
        { "1e9", INT_MAX }, { "1e40", INT_MAX }, { "1e400", INT_MAX },
        { "-1e9", INT_MIN }, { "-1e40", INT_MIN },
    };
    for (const auto& c : cases)
        EXPECT_EQ (programLevelFromText (c.text), c.value) << '"' << c.text << '"';
}

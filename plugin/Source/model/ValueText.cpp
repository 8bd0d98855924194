/*
 * Reads numbers from the start of typed text without locale or exceptions. Integers are added up
 * digit by digit in 64 bits and capped. Decimals are first split by readDecimal into significant
 * digits and a power of ten; valueOf then turns them into a double through std::from_chars, with
 * exponents outside the range settled beforehand. Program level builds on leadingDecimal and
 * converts to float before it scales and rounds.
 */
#include "model/ValueText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
    // ASCII space plus tab, line feed, vertical tab, form feed and carriage return.
    bool isSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    std::string_view skipSpace (std::string_view text)
    {
        size_t i = 0;
        while (i < text.size() && isSpace (text[i]))
            ++i;
        return text.substr (i);
    }

    // Past this every digit more only confirms an overflow.
    constexpr std::int64_t integerCap = std::int64_t (INT_MAX) + 1;
    // Exponent digits stop adding once this is reached, so a long exponent cannot overflow long;
    // the result is then far past valueOf's limits of 400 either way.
    constexpr int exponentCap = 100000;
    // More digits than a double can tell apart; the rest cannot change it.
    constexpr size_t maxSignificantDigits = 40;

    // A decimal number as 0.digits x 10^exponent, digits without leading zeros.
    struct Decimal
    {
        bool negative = false;
        std::string digits;
        long exponent = 0;
    };

    // The number at the start of the text, or false when it begins with none.
    bool readDecimal (std::string_view text, Decimal& number)
    {
        size_t i = 0;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            number.negative = text[i++] == '-';

        bool anyDigit = false, pointSeen = false;
        for (; i < text.size(); ++i)
        {
            const char c = text[i];
            if (c == '.' && ! pointSeen)
            {
                pointSeen = true;
                continue;
            }
            if (! isDigit (c))
                break;

            anyDigit = true;
            // Leading zeros are not stored; after the point each one lowers the exponent, so
            // "0.0045" gives digits "45" and exponent -2.
            if (number.digits.empty() && c == '0')
            {
                if (pointSeen)
                    --number.exponent;   // a zero between the point and the first digit
                continue;
            }
            if (number.digits.size() < maxSignificantDigits)
                number.digits += c;
            // Digits before the point raise the exponent even past the 40-digit cap, so "120.5"
            // gives digits "1205" and exponent 3, and a 50-digit integer keeps its size.
            if (! pointSeen)
                ++number.exponent;
        }

        if (! anyDigit)
            return false;

        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            size_t j = i + 1;
            bool negativeExponent = false;
            if (j < text.size() && (text[j] == '-' || text[j] == '+'))
                negativeExponent = text[j++] == '-';

            long exponent = 0;
            for (; j < text.size() && isDigit (text[j]); ++j)
                if (exponent < exponentCap)
                    exponent = exponent * 10 + (text[j] - '0');

            number.exponent += negativeExponent ? -exponent : exponent;
        }

        return true;
    }

    double valueOf (const Decimal& number)
    {
        const double huge = std::numeric_limits<double>::infinity();
        double magnitude = 0.0;

        if (number.digits.empty())
            magnitude = 0.0;
        else if (number.exponent > 400)
            magnitude = huge;
        else if (number.exponent < -400)
            magnitude = 0.0;
        else
        {
            const auto text = "0." + number.digits + "e" + std::to_string (number.exponent);
            const auto result = std::from_chars (text.data(), text.data() + text.size(), magnitude);
            // For a value past either end of double's range, from_chars leaves its output
            // unchanged, so the value is set here to infinity or zero.
            if (result.ec == std::errc::result_out_of_range)
                magnitude = number.exponent > 0 ? huge : 0.0;
        }

        return number.negative ? -magnitude : magnitude;
    }

    // The nearest int, ties to even as JUCE's roundToInt; beyond int, its nearest end.
    int roundToIntWithin (float value)
    {
        // The negated comparison also sends a NaN to INT_MAX; floats just below 2^31 still fit in
        // int.
        if (! (value < 2147483648.0f))
            return INT_MAX;
        if (value < -2147483648.0f)
            return INT_MIN;
        return (int) std::nearbyint ((double) value);
    }

    float toFloat (double value)
    {
        constexpr double floatMax = std::numeric_limits<float>::max();
        // A double beyond float's range becomes a signed infinity here, because converting it
        // directly is undefined.
        if (std::abs (value) > floatMax)
            return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        return (float) value;
    }
}

int leadingInteger (std::string_view text)
{
    text = skipSpace (text);
    const bool negative = ! text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix (1);

    std::int64_t magnitude = 0;
    for (size_t i = 0; i < text.size() && isDigit (text[i]); ++i)
        if (magnitude < integerCap)
            magnitude = magnitude * 10 + (text[i] - '0');

    if (negative)
        return magnitude >= integerCap ? INT_MIN : (int) -magnitude;
    return magnitude >= integerCap ? INT_MAX : (int) magnitude;
}

std::optional<double> leadingDecimal (std::string_view text)
{
    Decimal number;
    if (! readDecimal (skipSpace (text), number))
        return std::nullopt;
    return valueOf (number);
}

int programLevelFromText (std::string_view text)
{
    const float level = toFloat (leadingDecimal (text).value_or (0.0));
    // "-6.0 dB" gives (−6 + 18) x 5 = 60, "6" gives 120, and text without a number gives 90.
    return roundToIntWithin ((level + 18.0f) * 5.0f);
}

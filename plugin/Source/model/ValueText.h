#pragma once

#include <optional>
#include <string_view>

// Reading the number a user typed for a parameter. Each reads the number at
// the start of the text (leading ASCII white space skipped) and ignores what
// follows, so "512 / 1023" reads 512 and "-6.0 dB" reads -6. A number too
// large to hold goes to the nearest end instead of wrapping around.

// An optional "-" and the decimal digits after it; 0 without digits.
int leadingInteger (std::string_view text);

// An optional sign, digits with at most one decimal point and an optional
// exponent ("1e3"). Empty when the text does not begin with a number; words
// such as "inf" or "nan" are no numbers. A number beyond a double's range is
// infinite, with its sign.
std::optional<double> leadingDecimal (std::string_view text);

// Program level's raw value for a text in dB: (level + 18) x 5, in float and
// rounded to the nearest integer (ties to even); a text without a number
// counts as 0 dB. Never clamped to 0..120, but kept within int.
int programLevelFromText (std::string_view text);

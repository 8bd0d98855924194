#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// A fixed list of CC values, one per named value of a row. Behaves like a
// read-only vector so the table can be constant-initialised: it is complete
// before any static object of another file could look at it.
struct ChoiceCcValues
{
    constexpr ChoiceCcValues() = default;

    template <std::size_t N>
    constexpr ChoiceCcValues (const int (&list)[N]) : first (list), count (N) {}

    constexpr std::size_t size() const noexcept   { return count; }
    constexpr bool empty() const noexcept         { return count == 0; }
    constexpr const int* data() const noexcept    { return first; }
    constexpr const int* begin() const noexcept   { return first; }
    constexpr const int* end() const noexcept     { return first + count; }
    constexpr int operator[] (std::size_t i) const noexcept { return first[i]; }

    const int* first = nullptr;
    std::size_t count = 0;
};

// One program parameter of the synthesizer. Raw values are plain integers in
// minValue..maxValue, the same numbers the controller messages carry.
struct ParameterSpec
{
    const char* id;            // "program.<snake_case>", also the host parameter id
    const char* name;          // display name
    int maxValue;
    int defaultValue;
    int ccNumber;              // -1: none
    int nrpnNumber;            // -1: none; LSB only, the MSB is always 0
    int byteOffset;            // first byte of the value in ProgramData
    int byteWidth;             // 1, or 2 for 16-bit little endian
    int minValue;
    int bitCount;              // 7, 8 or 10; above 7 the low 3 bits travel on CC 63
    ChoiceCcValues choiceCcValues;  // CC value of each named value; empty without CC or names
    const char* choiceNames;   // names joined by "|", "" for numeric rows
};

constexpr int kParameterCount = 92;

// Row numbers that code elsewhere needs by number.
constexpr int kProgramLevelRow = 2;
// Program level is stored in ProgramData as its value plus this bias; values and
// controller messages carry the plain 0..120.
constexpr int kProgramLevelBias = 12;

extern const std::array<ParameterSpec, kParameterCount> kParameterTable;

// The row whose id equals the given one exactly (case counts), or -1.
int findParameterIndex (std::string_view id);

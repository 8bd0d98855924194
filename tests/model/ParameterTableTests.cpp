/*
 * Checks the invariants of kParameterTable, row by row and in groups: id form and uniqueness,
 * ranges and defaults, choice names and CC value lists, bit counts and byte widths, controller and
 * NRPN numbers, byte coverage of the program, and exact id lookup. The helpers turn table fields
 * into vectors and sets, so a whole group of rows can be compared in one expectation.
 */
#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Splits a '|'-joined list, and an empty string gives no names. getline yields nothing after a
// trailing '|', so the empty last name is added by hand: "A|B|" gives A, B and an empty name,
// which the non-empty check then catches.
std::vector<std::string> splitNames (const char* joined)
{
    std::vector<std::string> names;
    if (*joined == '\0')
        return names;

    std::stringstream in (joined);
    std::string name;
    while (std::getline (in, name, '|'))
        names.push_back (name);
    if (std::string (joined).back() == '|')
        names.emplace_back();
    return names;
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lowerCase (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

std::vector<int> ccListOf (int row)
{
    const auto& list = kParameterTable[(size_t) row].choiceCcValues;
    return { list.begin(), list.end() };
}

// Takes a plain function pointer, which the captureless lambdas in the tests convert to, and
// returns the matching rows in order.
std::set<int> rowsWhere (bool (*pred) (const ParameterSpec&))
{
    std::set<int> rows;
    for (int r = 0; r < kParameterCount; ++r)
        if (pred (kParameterTable[(size_t) r]))
            rows.insert (r);
    return rows;
}

std::set<int> rowRange (int first, int last)
{
    std::set<int> rows;
    for (int r = first; r <= last; ++r)
        rows.insert (r);
    return rows;
}
} // namespace

// Every id is "program." followed by at least one lowercase letter, digit or underscore; ids and
// display names are unique across the 92 rows.
TEST (ParameterTable, IdsAreDistinctSnakeCaseUnderProgramAndNamesDistinct)
{
    std::set<std::string> ids, names;
    for (const auto& spec : kParameterTable)
    {
        const std::string id = spec.id;
        ASSERT_EQ (id.rfind ("program.", 0), 0u) << id;
        const auto word = id.substr (8);
        EXPECT_FALSE (word.empty());
        EXPECT_TRUE (std::all_of (word.begin(), word.end(), [] (char c)
                                  { return std::islower ((unsigned char) c) || std::isdigit ((unsigned char) c) || c == '_'; }))
            << id;
        EXPECT_TRUE (ids.insert (id).second) << id;
        EXPECT_TRUE (names.insert (spec.name).second) << spec.name;
    }
    EXPECT_EQ (ids.size(), 92u);
}

TEST (ParameterTable, RangesAndDefaults)
{
    for (int r = 0; r < kParameterCount; ++r)
    {
        const auto& spec = kParameterTable[(size_t) r];
        SCOPED_TRACE (spec.id);
        EXPECT_LE (spec.minValue, spec.defaultValue);
        EXPECT_LE (spec.defaultValue, spec.maxValue);
        EXPECT_EQ (spec.minValue, (r == 46 || r == 91) ? 1 : 0);
    }

    // Every row absent from this map defaults to its minimum, which is 1 only for rows 46 and 91.
    const std::map<int, int> nonMinimumDefaults { { 2, 90 }, { 8, 512 }, { 12, 512 }, { 38, 512 }, { 43, 512 },
                                                  { 85, 100 }, { 86, 100 }, { 87, 100 }, { 88, 100 }, { 89, 100 }, { 90, 100 } };
    for (int r = 0; r < kParameterCount; ++r)
    {
        const auto& spec = kParameterTable[(size_t) r];
        const auto found = nonMinimumDefaults.find (r);
        EXPECT_EQ (spec.defaultValue, found != nonMinimumDefaults.end() ? found->second : spec.minValue) << spec.id;
    }

    EXPECT_EQ (kParameterTable[91].maxValue, 25);
    EXPECT_STREQ (kParameterTable[91].choiceNames, "");
    EXPECT_STREQ (kParameterTable[78].id, "program.cutoff_velocity");
    EXPECT_STREQ (kParameterTable[78].name, "EG Velocity (Table Alias: Cutoff Velocity)");
}

// A named row needs one name per value, maxValue - minValue + 1, with no empty or padded name and
// no two names equal once lowercased. Row 46, with minimum 1, has five names.
TEST (ParameterTable, ChoiceNamesFitTheRangeAndDifferIgnoringCase)
{
    int rowsWithNames = 0;
    for (const auto& spec : kParameterTable)
    {
        const auto names = splitNames (spec.choiceNames);
        if (names.empty())
            continue;

        SCOPED_TRACE (spec.id);
        ++rowsWithNames;
        EXPECT_EQ ((int) names.size(), spec.maxValue - spec.minValue + 1);

        std::set<std::string> seen;
        for (const auto& name : names)
        {
            ASSERT_FALSE (name.empty());
            EXPECT_FALSE (std::isspace ((unsigned char) name.front()) || std::isspace ((unsigned char) name.back())) << name;
            EXPECT_TRUE (seen.insert (lowerCase (name)).second) << name;
        }
    }
    EXPECT_EQ (rowsWithNames, 41);

    EXPECT_EQ (splitNames (kParameterTable[46].choiceNames).front(), "CHORUS");
    EXPECT_EQ (splitNames (kParameterTable[46].choiceNames).back(), "USER");
}

TEST (ParameterTable, CcValueListsExistExactlyForNamedRowsWithACc)
{
    std::map<size_t, std::vector<int>> listBySize;
    int rowsWithList = 0;
    for (int r = 0; r < kParameterCount; ++r)
    {
        const auto& spec = kParameterTable[(size_t) r];
        SCOPED_TRACE (spec.id);
        const bool named = *spec.choiceNames != '\0';
        const auto list = ccListOf (r);

        // A row has a CC value list exactly when it has names and a CC. The list has one entry per
        // value, runs from 0 to 127 and rises strictly, since adjacent_find with greater_equal
        // finds any pair that does not.
        EXPECT_EQ (! list.empty(), named && spec.ccNumber >= 0);
        if (list.empty())
            continue;

        ++rowsWithList;
        EXPECT_EQ ((int) list.size(), spec.maxValue - spec.minValue + 1);
        EXPECT_EQ (list.front(), 0);
        EXPECT_EQ (list.back(), 127);
        EXPECT_TRUE (std::adjacent_find (list.begin(), list.end(), std::greater_equal<int>()) == list.end());

        // Every list of one length is the same list.
        const auto inserted = listBySize.emplace (list.size(), list);
        EXPECT_EQ (inserted.first->second, list);
    }
    EXPECT_EQ (rowsWithList, 27);

    const std::set<int> namedWithoutCc { 5, 64, 66, 68, 69, 71, 75, 76, 77, 80, 81, 82, 83, 84 };
    EXPECT_EQ (rowsWhere ([] (const ParameterSpec& s) { return *s.choiceNames != '\0' && s.choiceCcValues.empty(); }),
               namedWithoutCc);
}

TEST (ParameterTable, UnevenCcValueListsHoldTheSynthesizersValues)
{
    EXPECT_EQ (ccListOf (46), (std::vector<int> { 0, 38, 64, 84, 127 }));
    EXPECT_EQ (ccListOf (7), (std::vector<int> { 0, 42, 84, 127 }));
    EXPECT_EQ (ccListOf (47), (std::vector<int> { 0, 16, 32, 48, 64, 80, 96, 127 }));
    EXPECT_EQ (ccListOf (19), (std::vector<int> { 0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 127 }));
    EXPECT_EQ (ccListOf (59), (std::vector<int> { 0, 8, 15, 22, 29, 36, 43, 50, 57, 64, 72, 79, 86, 93, 100, 107, 117, 127 }));
    EXPECT_EQ (ccListOf (55), (std::vector<int> { 0, 7, 13, 20, 26, 32, 39, 45, 52, 58, 64, 71, 77, 84, 90, 96, 103, 109, 116, 127 }));

    // The rows sharing CC 103 have different numbers of names, so different lists.
    EXPECT_EQ (ccListOf (18).size(), 4u);
    EXPECT_EQ (ccListOf (19).size(), 16u);
    EXPECT_EQ (ccListOf (20).size(), 16u);
}

TEST (ParameterTable, BitCountsAndWidthsFollowTheRange)
{
    // Ten-bit rows are exactly the two-byte rows and the rows with maximum 1023, 32 in all. 8-bit
    // rows are exactly those with maximum 200 and have no CC, so they travel only as NRPN. Every
    // other row is one byte of 7 or 8 bits.
    const auto tenBit = rowsWhere ([] (const ParameterSpec& s) { return s.bitCount == 10; });
    EXPECT_EQ (tenBit.size(), 32u);
    EXPECT_EQ (tenBit, rowsWhere ([] (const ParameterSpec& s) { return s.byteWidth == 2; }));
    EXPECT_EQ (tenBit, rowsWhere ([] (const ParameterSpec& s) { return s.maxValue == 1023; }));

    const std::set<int> eightBit { 65, 67, 70, 72, 85, 86, 87, 88, 89, 90 };
    EXPECT_EQ (rowsWhere ([] (const ParameterSpec& s) { return s.bitCount == 8; }), eightBit);
    EXPECT_EQ (rowsWhere ([] (const ParameterSpec& s) { return s.maxValue == 200; }), eightBit);

    for (const auto& spec : kParameterTable)
    {
        SCOPED_TRACE (spec.id);
        if (spec.bitCount == 8)
            EXPECT_EQ (spec.ccNumber, -1);
        if (spec.bitCount != 10)
        {
            EXPECT_EQ (spec.byteWidth, 1);
            EXPECT_TRUE (spec.bitCount == 7 || spec.bitCount == 8);
        }
    }
}

TEST (ParameterTable, ControllerNumbers)
{
    // Rows 2, 5 and 62 to 91 have only an NRPN, rows 18 to 26 have both, and every row has at
    // least one of the two.
    auto nrpnOnly = rowRange (62, 91);
    nrpnOnly.insert ({ 2, 5 });
    EXPECT_EQ (rowsWhere ([] (const ParameterSpec& s) { return s.ccNumber < 0 && s.nrpnNumber >= 0; }), nrpnOnly);
    EXPECT_EQ (rowsWhere ([] (const ParameterSpec& s) { return s.ccNumber >= 0 && s.nrpnNumber >= 0; }), rowRange (18, 26));
    EXPECT_TRUE (rowsWhere ([] (const ParameterSpec& s) { return s.ccNumber < 0 && s.nrpnNumber < 0; }).empty());

    std::map<int, std::set<int>> rowsByCc;
    std::set<int> nrpns;
    for (int r = 0; r < kParameterCount; ++r)
    {
        const auto& spec = kParameterTable[(size_t) r];
        if (spec.ccNumber >= 0)
        {
            EXPECT_LE (spec.ccNumber, 127);
            rowsByCc[spec.ccNumber].insert (r);
        }
        if (spec.nrpnNumber >= 0)
        {
            // NRPN numbers lie in 16..80, and no two rows share one.
            EXPECT_GE (spec.nrpnNumber, 16) << spec.id;
            EXPECT_LE (spec.nrpnNumber, 80) << spec.id;
            EXPECT_TRUE (nrpns.insert (spec.nrpnNumber).second) << spec.id;
        }
    }

    std::map<int, std::set<int>> shared;
    for (const auto& [cc, rows] : rowsByCc)
        if (rows.size() > 1)
            shared[cc] = rows;
    // Only four CCs are shared: 103, 54 and 104 by three rows each, and 96 by five.
    const std::map<int, std::set<int>> expectedShared { { 103, rowRange (18, 20) }, { 54, rowRange (21, 23) },
                                                        { 104, rowRange (24, 26) }, { 96, rowRange (47, 51) } };
    EXPECT_EQ (shared, expectedShared);

    // The controller mapping finds the addressed row from these offsets.
    for (int type = 0; type <= 2; ++type)
    {
        // For type t, the 7-bit rows 18 + t sit at byte 39 + t, and the 10-bit rows 21 + t and 24
        // + t sit two bytes apart at 42 + 2t and 48 + 2t; mod FX rows 46 + t sit at 89 + t.
        EXPECT_EQ (kParameterTable[(size_t) (18 + type)].byteOffset, type + 39);
        EXPECT_EQ (kParameterTable[(size_t) (21 + type)].byteOffset, 2 * type + 42);
        EXPECT_EQ (kParameterTable[(size_t) (24 + type)].byteOffset, 2 * type + 48);
    }
    for (int type = 1; type <= 5; ++type)
        EXPECT_EQ (kParameterTable[(size_t) (46 + type)].byteOffset, type + 89);
}

TEST (ParameterTable, RowsCoverTheirBytesWithoutOverlap)
{
    std::map<int, int> owner;
    for (int r = 0; r < kParameterCount; ++r)
    {
        const auto& spec = kParameterTable[(size_t) r];
        for (int b = spec.byteOffset; b < spec.byteOffset + spec.byteWidth; ++b)
            EXPECT_TRUE (owner.emplace (b, r).second) << "byte " << b << " of " << spec.id << " already belongs to row " << owner[b];
    }

    std::set<int> covered;
    for (const auto& entry : owner)
        covered.insert (entry.first);

    // Together the rows cover bytes 17 to 150, except byte 18, byte 122 and bytes 142 to 149.
    auto expected = rowRange (17, 150);
    for (int gap : { 18, 122, 142, 143, 144, 145, 146, 147, 148, 149 })
        expected.erase (gap);
    EXPECT_EQ (covered, expected);

    // From row 3 on the rows follow their offsets.
    for (int r = 4; r < kParameterCount; ++r)
        EXPECT_GT (kParameterTable[(size_t) r].byteOffset, kParameterTable[(size_t) (r - 1)].byteOffset) << r;
}

TEST (ParameterTable, FindParameterIndexMatchesIdsExactly)
{
    for (int r = 0; r < kParameterCount; ++r)
        EXPECT_EQ (findParameterIndex (kParameterTable[(size_t) r].id), r);

    EXPECT_EQ (findParameterIndex ("program.cutoff"), 0);
    EXPECT_EQ (findParameterIndex ("program.program_transpose"), 91);
    // Case, surrounding spaces, the bare prefix and the bare word all fail to match.
    for (const char* absent : { "program.Cutoff", "PROGRAM.CUTOFF", "program.cutoff ", " program.cutoff", "", "program.", "cutoff" })
        EXPECT_EQ (findParameterIndex (absent), -1) << '"' << absent << '"';
    // The 16-character string holds a NUL and an x after the cutoff id, so a lookup that stopped
    // at the NUL would find row 0 instead of -1.
    EXPECT_EQ (findParameterIndex (std::string ("program.cutoff\0x", 16)), -1);
}

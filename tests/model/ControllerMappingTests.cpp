/*
 * Checks the conversion between parameter rows and MIDI controller messages in both directions.
 * The builders turn a row value or the master volume into CC or NRPN messages.
 * mapControllerToParameter reads one incoming controller at a time and updates a KnownState
 * holding the pending low bits, the selected NRPN and each row's last value. Shared CCs address a
 * row chosen by type values in that state, so results depend on earlier messages, and each case
 * starts from a fresh KnownState.
 */
#include "model/ControllerMapping.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using Messages = std::vector<ControllerMessage>;

// Compares and prints controller and value only, so EXPECT_EQ can compare and show whole message
// lists.
static bool operator== (const ControllerMessage& a, const ControllerMessage& b)
{
    return a.controller == b.controller && a.value == b.value;
}

static std::ostream& operator<< (std::ostream& out, const ControllerMessage& m)
{
    return out << "(" << m.controller << ", " << m.value << ")";
}

TEST (KnownState, IsBuiltResetAndResetRestoresDefaults)
{
    // nrpnLatch -1 means no NRPN is selected; resetKnownState restores it, clears the low bits and
    // puts back every table default.
    KnownState known;
    EXPECT_EQ (known.lowBitsLatch, 0);
    EXPECT_EQ (known.nrpnLatch, -1);
    for (int row = 0; row < kParameterCount; ++row)
        EXPECT_EQ (known.values[(size_t) row], kParameterTable[(size_t) row].defaultValue) << row;

    known.lowBitsLatch = 7;
    known.nrpnLatch = 20;
    known.values.fill (3);
    resetKnownState (known);
    EXPECT_EQ (known.lowBitsLatch, 0);
    EXPECT_EQ (known.nrpnLatch, -1);
    EXPECT_EQ (known.values[2], 90);
    EXPECT_EQ (known.values[46], 1);
    EXPECT_EQ (known.values[0], 0);
}

TEST (ParameterMessages, BuildsTheSynthesizersControllerForms)
{
    struct Case
    {
        int row, value;
        Messages expected;
    };
    // Ten-bit CC rows send value & 7 on CC 63 first, then value >> 3 on their own CC, so 1023
    // gives 7 and 127. Choice rows send their CC list entry at value - minValue, so row 59 value
    // 16 sends 117. NRPN rows send 99 0, then 98 with the number, 63 with the low bits and 6 with
    // the rest. 8-bit row 85 splits 101 into 12 * 8 + 5, while 7-bit rows send 0 and the whole
    // value.
    const std::vector<Case> cases {
        { 0, 1023, { { 63, 7 }, { 43, 127 } } },                       // 10-bit CC
        { 0, 8, { { 63, 0 }, { 43, 1 } } },
        { 0, 0, { { 63, 0 }, { 43, 0 } } },
        { 3, 100, { { 5, 100 } } },                                     // 7-bit CC
        { 6, 2, { { 50, 127 } } },                                      // choice CC value
        { 6, 1, { { 50, 64 } } },
        { 46, 1, { { 88, 0 } } },                                       // range starts at 1
        { 46, 5, { { 88, 127 } } },
        { 59, 16, { { 90, 117 } } },
        { 2, 90, { { 99, 0 }, { 98, 63 }, { 63, 0 }, { 6, 90 } } },     // no storage bias
        { 2, 120, { { 99, 0 }, { 98, 63 }, { 63, 0 }, { 6, 120 } } },
        { 5, 4, { { 99, 0 }, { 98, 16 }, { 63, 0 }, { 6, 4 } } },       // named, NRPN only
        { 65, 200, { { 99, 0 }, { 98, 35 }, { 63, 0 }, { 6, 25 } } },   // 8-bit NRPN
        { 85, 101, { { 99, 0 }, { 98, 64 }, { 63, 5 }, { 6, 12 } } },
        { 21, 1023, { { 99, 0 }, { 98, 20 }, { 63, 7 }, { 6, 127 } } }, // CC and NRPN: NRPN wins
        { 19, 15, { { 99, 0 }, { 98, 18 }, { 63, 0 }, { 6, 15 } } },
        { 91, 25, { { 99, 0 }, { 98, 80 }, { 63, 0 }, { 6, 25 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (buildParameterMessages (c.row, c.value), c.expected) << "row " << c.row << " value " << c.value;
}

TEST (ParameterMessages, RefusesRowsAndValuesOutOfRange)
{
    // Values outside minValue..maxValue and rows outside 0..91 build nothing.
    EXPECT_TRUE (buildParameterMessages (0, 1024).empty());
    EXPECT_TRUE (buildParameterMessages (0, -1).empty());
    EXPECT_TRUE (buildParameterMessages (46, 0).empty());
    EXPECT_TRUE (buildParameterMessages (91, 0).empty());
    EXPECT_TRUE (buildParameterMessages (2, 121).empty());
    EXPECT_TRUE (buildParameterMessages (92, 0).empty());
    EXPECT_TRUE (buildParameterMessages (-1, 0).empty());
}

TEST (VolumeMessages, SplitIntoSevenAndSevenBits)
{
    // Master volume uses NRPN 127 with 14 bits, 0..16383; 12900 = 100 * 128 + 100, so both halves
    // are 100.
    EXPECT_EQ (buildVolumeMessages (12900), (Messages { { 99, 0 }, { 98, 127 }, { 63, 100 }, { 6, 100 } }));
    EXPECT_EQ (buildVolumeMessages (16383), (Messages { { 99, 0 }, { 98, 127 }, { 63, 127 }, { 6, 127 } }));
    EXPECT_EQ (buildVolumeMessages (0), (Messages { { 99, 0 }, { 98, 127 }, { 63, 0 }, { 6, 0 } }));
    EXPECT_TRUE (buildVolumeMessages (16384).empty());
    EXPECT_TRUE (buildVolumeMessages (-1).empty());
}

// Every message that sets a value, fed back in, gives that value on that row.
TEST (ControllerMapping, EverySentValueMapsBackToItsRow)
{
    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        for (int value = spec.minValue; value <= spec.maxValue; ++value)
        {
            // Each value starts from a fresh state. Only the last message of a sequence has to
            // give the result; earlier ones only set latches.
            KnownState known;
            if (row >= 47 && row <= 51)
                known.values[46] = row - 46;   // the mod FX type that CC 96 addresses

            std::optional<ParameterChange> last;
            for (const auto& m : buildParameterMessages (row, value))
            {
                // Every built message must fit a 7-bit data byte.
                ASSERT_GE (m.value, 0);
                ASSERT_LE (m.value, 127);
                last = mapControllerToParameter (known, m.controller, m.value);
            }

            ASSERT_TRUE (last.has_value()) << spec.id << " " << value;
            EXPECT_EQ (last->row, row) << spec.id << " " << value;
            EXPECT_EQ (last->value, value) << spec.id;
            EXPECT_EQ (known.values[(size_t) row], value) << spec.id;
        }
    }
}

TEST (ControllerMapping, IncomingSequences)
{
    struct Step
    {
        int controller, value;
        int row;        // -1: no result
        int mapped;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    // Low bits combine as data * 8 + latch: 100 * 8 + 5 = 805, and of 13 only 13 & 7 = 5 is kept.
    // A choice CC picks the nearest list entry, taking the lower on a tie. In row 7's list 0, 42,
    // 84, 127, the value 63 is 21 from both 42 and 84, so it maps to 1. Multi type 1 on CC 53
    // moves CC 103, 54 and 104 from rows 18, 21 and 24 to rows 19, 22 and 25.
    const std::vector<Case> cases {
        { "low bits then cutoff, latch cleared after", { { 63, 5, -1, 0 }, { 43, 100, 0, 805 }, { 43, 100, 0, 800 } } },
        { "any other controller clears the low bits", { { 63, 5, -1, 0 }, { 120, 0, -1, 0 }, { 43, 100, 0, 800 } } },
        { "only the low three bits count", { { 63, 13, -1, 0 }, { 43, 1, 0, 13 } } },
        { "tie goes to the lower choice", { { 48, 63, 7, 1 }, { 48, 64, 7, 2 }, { 48, 0, 7, 0 }, { 48, 127, 7, 3 } } },
        { "choice range starting at 1", { { 88, 40, 46, 2 }, { 88, 0, 46, 1 }, { 88, 127, 46, 5 } } },
        { "NRPN program level stays latched", { { 98, 63, -1, 0 }, { 6, 90, 2, 90 }, { 6, 80, 2, 80 } } },
        { "NRPN 8-bit uses the low bits", { { 99, 0, -1, 0 }, { 98, 35, -1, 0 }, { 63, 0, -1, 0 }, { 6, 25, 65, 200 } } },
        { "NRPN value out of range is not applied", { { 98, 16, -1, 0 }, { 6, 9, -1, 0 } } },
        { "NRPN 7-bit named row takes the value as it is", { { 98, 16, -1, 0 }, { 6, 3, 5, 3 } } },
        { "data entry without an NRPN", { { 6, 10, -1, 0 } } },
        { "master volume NRPN is no parameter", { { 98, 127, -1, 0 }, { 6, 100, -1, 0 } } },
        { "CC 99 changes no latch", { { 63, 5, -1, 0 }, { 98, 63, -1, 0 }, { 99, 0, -1, 0 }, { 6, 90, 2, 90 } } },
        { "7-bit CC", { { 5, 127, 3, 127 } } },
        { "unknown controller", { { 7, 100, -1, 0 } } },
        { "shared CCs after a reset address noise and chorus", { { 103, 127, 18, 3 }, { 54, 1, 21, 8 }, { 104, 2, 24, 16 }, { 96, 16, 47, 1 } } },
        { "multi type VPM moves the shared CCs", { { 53, 64, 17, 1 }, { 103, 127, 19, 15 }, { 54, 2, 22, 16 }, { 104, 3, 25, 24 } } },
        { "multi type USER", { { 53, 127, 17, 2 }, { 103, 8, 20, 1 }, { 54, 127, 23, 1016 } } },
        { "mod FX type USER moves CC 96", { { 88, 127, 46, 5 }, { 96, 127, 51, 15 } } },
        { "mod FX type ENSEMBLE", { { 88, 38, 46, 2 }, { 96, 64, 48, 1 } } },
        { "shared rows also answer their NRPN", { { 98, 19, -1, 0 }, { 6, 12, 20, 12 } } },
    };

    for (const auto& c : cases)
    {
        KnownState known;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& s = c.steps[i];
            const auto result = mapControllerToParameter (known, s.controller, s.value);
            SCOPED_TRACE (std::string (c.what) + ", step " + std::to_string (i));
            if (s.row < 0)
            {
                EXPECT_FALSE (result.has_value());
                continue;
            }
            ASSERT_TRUE (result.has_value());
            EXPECT_EQ (result->row, s.row);
            EXPECT_EQ (result->value, s.mapped);
            EXPECT_EQ (known.values[(size_t) s.row], s.mapped);
        }
    }
}

TEST (ControllerMapping, RefusedValuesLeaveTheKnownStateAlone)
{
    KnownState known;
    known.values[5] = 2;
    // NRPN 16 is row 5, and 9 is outside its range, so there is no result, yet the NRPN stays
    // selected.
    mapControllerToParameter (known, 98, 16);
    EXPECT_FALSE (mapControllerToParameter (known, 6, 9));
    EXPECT_EQ (known.values[5], 2);
    EXPECT_EQ (known.nrpnLatch, 16);

    // Not a control change: nothing at all changes.
    known.lowBitsLatch = 5;
    const auto before = known.values;
    // Controllers or values outside 0..127, such as 63 with 200 or 98 with 128, change no latch.
    for (auto [controller, value] : { std::pair { 43, 128 }, { 43, -1 }, { 128, 0 }, { -1, 0 }, { 63, 200 }, { 98, 128 } })
        EXPECT_FALSE (mapControllerToParameter (known, controller, value));
    EXPECT_EQ (known.lowBitsLatch, 5);
    EXPECT_EQ (known.nrpnLatch, 16);
    EXPECT_EQ (known.values, before);
}

TEST (ControllerMapping, ActiveRowsFollowTheKnownTypes)
{
    KnownState known;
    // Rows that share a CC are active only when picked. Multi type t in values[17] picks rows 18 +
    // t, 21 + t and 24 + t for t 0..2, and mod FX type t in values[46] picks row 46 + t for t
    // 1..5.
    auto activeRows = [&known] (int first, int last)
    {
        std::vector<int> rows;
        for (int r = first; r <= last; ++r)
            if (isParameterRowActive (known, r))
                rows.push_back (r);
        return rows;
    };

    EXPECT_EQ (activeRows (18, 26), (std::vector<int> { 18, 21, 24 }));
    EXPECT_EQ (activeRows (47, 51), (std::vector<int> { 47 }));

    known.values[17] = 2;
    known.values[46] = 4;
    EXPECT_EQ (activeRows (18, 26), (std::vector<int> { 20, 23, 26 }));
    EXPECT_EQ (activeRows (47, 51), (std::vector<int> { 50 }));

    // Outside the known types no shared row is addressed.
    known.values[17] = 3;
    known.values[46] = 0;
    EXPECT_TRUE (activeRows (18, 26).empty());
    EXPECT_TRUE (activeRows (47, 51).empty());

    // Rows with a CC of their own, or none, are always active.
    for (int row : { 0, 2, 17, 46, 62, 91 })
        EXPECT_TRUE (isParameterRowActive (known, row)) << row;
}

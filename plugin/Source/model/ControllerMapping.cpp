/*
 * Converts between parameter rows and MIDI control changes. Outgoing values become one of three
 * forms: an NRPN sequence, a mapped choice value, or a low-bits CC 63 followed by the main
 * controller. Incoming changes pass through KnownState, whose latches hold CC 63 and CC 98 until
 * the controller they qualify arrives. Several rows share one CC number, and the known value of a
 * type row decides which of them that CC currently addresses.
 */
#include "model/ControllerMapping.h"

#include <cstdlib>

namespace
{
constexpr int kLowBitsController = 63;
constexpr int kDataEntryController = 6;
constexpr int kNrpnLsbController = 98;
constexpr int kNrpnMsbController = 99;
constexpr int kMasterVolumeNrpn = 127;

const ParameterSpec& specOf (int row)
{
    return kParameterTable[(std::size_t) row];
}

int knownValueOf (const KnownState& known, const char* id)
{
    // Expects an id that is present in the table, since the result is used as an index; both
    // callers pass ids of rows listed there.
    return known.values[(std::size_t) findParameterIndex (id)];
}

// The nearest choice to an incoming CC value; a tie goes to the lower choice.
int nearestChoice (const ParameterSpec& spec, int ccValue)
{
    const auto& list = spec.choiceCcValues;
    std::size_t best = 0;
    for (std::size_t k = 1; k < list.size(); ++k)
        if (std::abs (list[k] - ccValue) < std::abs (list[best] - ccValue))
            best = k;

    // The index is counted from minValue. For a row with minimum 1 and the list {0, 38, 64, 84,
    // 127}, CC 70 is nearest to 64 at index 2 and gives value 3.
    return (int) best + spec.minValue;
}

bool isMidiByte (int value)
{
    return value >= 0 && value <= 127;
}
} // namespace

KnownState::KnownState()
{
    resetKnownState (*this);
}

void resetKnownState (KnownState& known)
{
    known.lowBitsLatch = 0;
    known.nrpnLatch = -1;
    for (int row = 0; row < kParameterCount; ++row)
        known.values[(std::size_t) row] = specOf (row).defaultValue;
}

std::vector<ControllerMessage> buildParameterMessages (int row, int value)
{
    if (row < 0 || row >= kParameterCount)
        return {};

    const auto& spec = specOf (row);
    if (value < spec.minValue || value > spec.maxValue)
        return {};

    // Values wider than 7 bits are split into a 3-bit low part and the rest, so 1023 sends 7 and
    // then 127.
    const bool twoPart = spec.bitCount > 7;

    // NRPN takes priority: a row with both a CC and an NRPN is always sent as NRPN, in the order
    // 99, 98, 63, 6.
    if (spec.nrpnNumber >= 0)
        return { { kNrpnMsbController, 0 },
                 { kNrpnLsbController, spec.nrpnNumber },
                 { kLowBitsController, twoPart ? value % 8 : 0 },
                 { kDataEntryController, twoPart ? value / 8 : value } };

    if (! spec.choiceCcValues.empty())
        return { { spec.ccNumber, spec.choiceCcValues[(std::size_t) (value - spec.minValue)] } };

    if (! twoPart)
        return { { spec.ccNumber, value } };

    return { { kLowBitsController, value % 8 }, { spec.ccNumber, value / 8 } };
}

std::vector<ControllerMessage> buildVolumeMessages (int volume)
{
    if (volume < 0 || volume > 16383)
        return {};

    // This is a 7-bit split, so 16383 sends 127 on CC 63 and 127 on data entry.
    return { { kNrpnMsbController, 0 },
             { kNrpnLsbController, kMasterVolumeNrpn },
             { kLowBitsController, volume % 128 },
             { kDataEntryController, volume / 128 } };
}

bool isParameterRowActive (const KnownState& known, int row)
{
    if (row < 0 || row >= kParameterCount)
        return false;

    const auto& spec = specOf (row);
    switch (spec.ccNumber)
    {
        // The rows sharing a CC sit at consecutive byte offsets, so with multi type 1, CC 103
        // addresses the row at offset 40.
        case 103: return spec.byteOffset == knownValueOf (known, "program.multi_type") + 39;
        case 54:  return spec.byteOffset == 2 * knownValueOf (known, "program.multi_type") + 42;
        case 104: return spec.byteOffset == 2 * knownValueOf (known, "program.multi_type") + 48;
        case 96:  return spec.byteOffset == knownValueOf (known, "program.mod_fx_type") + 89;
        default:  return true;
    }
}

int typeRowOfSharedController (int row)
{
    if (row < 0 || row >= kParameterCount)
        return -1;

    switch (specOf (row).ccNumber)
    {
        case 103: case 54: case 104: return findParameterIndex ("program.multi_type");
        case 96:  return findParameterIndex ("program.mod_fx_type");
        default:  return -1;
    }
}

std::optional<ParameterChange> mapControllerToParameter (KnownState& known, int controller, int value)
{
    // Not a control change at all: leave everything as it is.
    if (! isMidiByte (controller) || ! isMidiByte (value))
        return std::nullopt;

    switch (controller)
    {
        case kLowBitsController:  known.lowBitsLatch = value; return std::nullopt;
        case kNrpnLsbController:  known.nrpnLatch = value;    return std::nullopt;
        // CC 99 leaves nrpnLatch untouched, so a latched NRPN number stays until a new CC 98
        // replaces it.
        case kNrpnMsbController:  return std::nullopt;
        default: break;
    }

    // The low bits belong to the very next controller only.
    const int combined = known.lowBitsLatch % 8 + 8 * value;
    // The latch is cleared by every other controller, so an old CC 63 never leaks into a later
    // value.
    known.lowBitsLatch = 0;

    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = specOf (row);
        const bool asNrpn = controller == kDataEntryController && spec.nrpnNumber >= 0
                            && spec.nrpnNumber == known.nrpnLatch;
        // A row matched by NRPN is never also matched by CC, and a CC match on a shared number
        // also needs the row to be active.
        const bool asCc = ! asNrpn && spec.ccNumber >= 0 && spec.ccNumber == controller
                          && isParameterRowActive (known, row);
        if (! asNrpn && ! asCc)
            continue;

        int candidate = value;
        // Wide rows take the combined value whether they arrived by NRPN or by CC. Choice mapping
        // applies only to CC input, so NRPN values arrive raw.
        if (spec.bitCount > 7)
            candidate = combined;
        else if (asCc && ! spec.choiceCcValues.empty())
            candidate = nearestChoice (spec, value);

        // An out-of-range candidate skips the row and the search goes on, so a later row matching
        // the same controller may still take the value. The first in-range match wins.
        if (candidate >= spec.minValue && candidate <= spec.maxValue)
        {
            known.values[(std::size_t) row] = candidate;
            return ParameterChange { row, candidate };
        }
    }

    return std::nullopt;
}

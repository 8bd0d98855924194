#pragma once

#include "model/ParameterTable.h"

#include <array>
#include <optional>
#include <vector>

// One control change, controller and value both 0..127.
struct ControllerMessage
{
    int controller;
    int value;
};

// A parameter value decoded from an incoming controller.
struct ParameterChange
{
    int row;
    int value;
};

// The last known hardware value of every parameter, with the two latches that
// incoming two-part values need. Built reset.
struct KnownState
{
    KnownState();

    int lowBitsLatch;                           // last CC 63 value
    int nrpnLatch;                              // last CC 98 value, -1 for none
    std::array<int, kParameterCount> values;    // raw value per row
};

// The messages that set the row to the value, in sending order; empty when the
// row or the value is out of range.
std::vector<ControllerMessage> buildParameterMessages (int row, int value);

// The NRPN 127 messages for a master volume of 0..16383; empty outside it.
std::vector<ControllerMessage> buildVolumeMessages (int volume);

// Takes one incoming control change: updates the latches and, when it sets a
// parameter, that row's known value.
std::optional<ParameterChange> mapControllerToParameter (KnownState& known, int controller, int value);

// Whether the row is the one its (possibly shared) CC currently addresses.
bool isParameterRowActive (const KnownState& known, int row);

// The row whose known value picks the row that the row's shared CC addresses
// ("program.multi_type" or "program.mod_fx_type"); -1 when the CC is its own.
int typeRowOfSharedController (int row);

void resetKnownState (KnownState& known);

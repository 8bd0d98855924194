#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct KnownState;

// One program exactly as the program dump carries it, beginning with "PROG".
using ProgramData = std::array<uint8_t, 1024>;

constexpr std::size_t kProgramDataSize = 1024;

// Byte offsets of the fields outside the parameter table.
constexpr int kProgramNameOffset = 4;         // 12 bytes
constexpr int kProgramNameLength = 12;
constexpr int kKeyboardOctaveOffset = 16;     // 0..4, shown as -2..+2
constexpr int kStepRecordBitsOffset = 162;    // 162-163, one bit per step
constexpr int kTempoLowOffset = 164;          // tempo in tenths of a BPM, bits 0-7
constexpr int kTempoHighOffset = 165;         // tempo bits 8-11 in the low nibble
constexpr int kStepCountOffset = 166;
constexpr int kStepResolutionOffset = 167;
constexpr int kStepNoteFlagsOffset = 170;     // 170-171, one bit per step
constexpr int kMotionSlotOffset = 174;        // bit 0 of 174 + 2 * slot, slots 0..3
constexpr int kStepRecordsOffset = 190;       // sixteen records from here
constexpr int kStepRecordSize = 52;           // +0 notes, +8 velocities, +16 slot bytes

// The payload is a program dump's System Exclusive data WITHOUT the F0/F7
// framing: 1177 bytes (1179 with the framing, which the sender or backup adds).
constexpr std::size_t kProgramDumpPayloadSize = 1177;
constexpr std::size_t kProgramDumpMessageSize = 1179;

// The image of a dump for the given channel (1..16), or nothing when any check fails.
std::optional<ProgramData> decodeProgramDump (const uint8_t* payload, std::size_t length, int channel);

// The 1177 payload bytes (no F0/F7) of the dump for the channel, or empty outside 1..16.
std::vector<uint8_t> encodeProgramDump (const ProgramData& image, int channel);

// The row's value (row 2 without its storage bias), or -1 when the row is
// unknown or the stored value lies outside the row's range.
int readProgramValue (const ProgramData& image, int row);

// Takes every in-range value of the image into known.values; out-of-range rows
// keep their known value, and the latches stay as they are.
void decodeProgramValues (const ProgramData& image, KnownState& known);

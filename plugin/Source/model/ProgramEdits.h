#pragma once

#include "model/ProgramData.h"

#include <vector>

// What an edited image must hold.
constexpr int kMaxKeyboardOctave = 4;
constexpr int kMinTempo = 100;     // tenths of a BPM
constexpr int kMaxTempo = 3000;

// Sets the bits of `mask` in the byte at `offset` to those of `value`.
struct BufferEdit
{
    int offset;
    int mask;     // 1..255
    int value;    // 0..255, only the masked bits count
};

// Whether one edit touches only what the system may change, within its range.
bool isProgramEditLegal (const BufferEdit& edit);

// Applies the list in order when every edit is legal, then checks the edited
// image (octave at most 4, tempo 100..3000). On false the image may already be
// changed: work on a copy.
bool applyProgramEdits (ProgramData& image, const std::vector<BufferEdit>& edits);

// Whether the image read back after a write holds every edit's masked bits.
bool writtenEditsMatch (const ProgramData& readBack, const std::vector<BufferEdit>& edits);

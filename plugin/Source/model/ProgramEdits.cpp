/*
 * Checks byte edits to a program image and applies them. Each edit is first checked on its own by
 * offset, mask and value, and none is applied unless all pass. The combined image is then checked
 * for octave and tempo, because tempo spans two bytes that separate edits may each change.
 */
#include "model/ProgramEdits.h"

namespace
{
// Sixteen records of 52 bytes starting at offset 190 end at byte 1021.
constexpr int kLastStepRecordByte = kStepRecordsOffset + 16 * kStepRecordSize - 1;

bool isMotionSlotOffset (int offset)
{
    return offset == 174 || offset == 176 || offset == 178 || offset == 180;
}

// Legality by what the byte holds; mask and value are already within 8 bits.
bool isLegalAt (int offset, int mask, int value)
{
    if (offset == kKeyboardOctaveOffset)
        return mask == 255 && value <= kMaxKeyboardOctave;
    if (offset == kTempoLowOffset)
        return mask == 255;
    if (offset == kTempoHighOffset)
        return mask == 15 && value <= 15;
    if (offset == kStepRecordBitsOffset || offset == kStepRecordBitsOffset + 1)
        return true;
    if (offset == kStepNoteFlagsOffset || offset == kStepNoteFlagsOffset + 1)
        return true;
    if (isMotionSlotOffset (offset))
        return mask == 1;

    if (offset >= kStepRecordsOffset && offset <= kLastStepRecordByte)
    {
        // Field is the position inside one record: offset 245 is 190 + 52 + 3, field 3 of the
        // second record, a note byte limited to 127.
        const int field = (offset - kStepRecordsOffset) % kStepRecordSize;
        if (field < 16)
            return value <= 127;     // note numbers and velocities
        return field < 24;           // slot bytes; the rest is never edited
    }

    return false;
}

int tempoOf (const ProgramData& image)
{
    return image[kTempoLowOffset] + 256 * (image[kTempoHighOffset] & 0x0F);
}
} // namespace

bool isProgramEditLegal (const BufferEdit& edit)
{
    if (edit.mask < 1 || edit.mask > 255 || edit.value < 0 || edit.value > 255)
        return false;

    return isLegalAt (edit.offset, edit.mask, edit.value);
}

bool applyProgramEdits (ProgramData& image, const std::vector<BufferEdit>& edits)
{
    for (const auto& edit : edits)
        if (! isProgramEditLegal (edit))
            return false;

    for (const auto& edit : edits)
    {
        auto& byte = image[(std::size_t) edit.offset];
        // Only the masked bits change: byte 0xA3 with mask 0x0F and value 0x05 becomes 0xA5.
        byte = (uint8_t) ((edit.value & edit.mask) | (byte & ~edit.mask));
    }

    // A tempo of 1200, stored as low byte 0xB0 and high nibble 4, is 120.0 BPM and passes.
    const int tempo = tempoOf (image);
    return image[kKeyboardOctaveOffset] <= kMaxKeyboardOctave && tempo >= kMinTempo && tempo <= kMaxTempo;
}

bool writtenEditsMatch (const ProgramData& readBack, const std::vector<BufferEdit>& edits)
{
    bool allMatch = true;
    for (const auto& edit : edits)
    {
        // An offset outside the image counts as a mismatch and is not read; every edit is still
        // checked after a mismatch.
        if (edit.offset < 0 || edit.offset >= (int) kProgramDataSize)
        {
            allMatch = false;
            continue;
        }

        if ((readBack[(std::size_t) edit.offset] & edit.mask) != (edit.value & edit.mask))
            allMatch = false;
    }

    return allMatch;
}

/*
 * Checks BufferEdit lists of {offset, mask, value} applied to a program image. It covers which
 * offsets, masks and values are legal, and that applying sets only the masked bits, in list order.
 * A list holding any illegal edit must change nothing. The edited image must still hold an octave
 * of at most 4 and a tempo of 100..3000, and the read-back check compares only the masked bits.
 * tempoImage builds images with a chosen tempo for the tempo cases.
 */
#include "ModelTestData.h"

#include "model/ProgramEdits.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Edits = std::vector<BufferEdit>;

ProgramData tempoImage (int tenths)
{
    auto image = loadLectroFluteImage();
    // The tempo is a 12-bit number: low 8 bits in byte 164, high 4 bits in the low nibble of byte
    // 165, whose upper nibble is kept. For 1200, which is 0x4B0, byte 164 gets 0xB0 and the low
    // nibble of 165 gets 4.
    image[164] = (uint8_t) (tenths & 0xFF);
    image[165] = (uint8_t) ((image[165] & 0xF0) | (tenths >> 8));
    return image;
}
} // namespace

TEST (ProgramEdits, LegalityByOffset)
{
    struct Case
    {
        BufferEdit edit;
        bool legal;
    };
    // Offset 16 takes only mask 255 with values 0..4, and 164 takes only mask 255. 165 takes only
    // mask 15 with values up to 15. A value may carry bits outside its mask, as in {174, 1, 255}.
    // 190 refuses 128, while 242 to 993 take a full byte. Offsets such as 0, 4, 60, 135, 214 and
    // 994 upward are refused.
    const std::vector<Case> cases {
        { { 16, 255, 4 }, true },     { { 16, 255, 0 }, true },    { { 16, 255, 5 }, false },   { { 16, 15, 4 }, false },
        { { 164, 255, 255 }, true },  { { 164, 255, 0 }, true },   { { 164, 15, 1 }, false },
        { { 165, 15, 15 }, true },    { { 165, 15, 16 }, false },  { { 165, 255, 1 }, false },
        { { 162, 8, 8 }, true },      { { 163, 255, 255 }, true }, { { 170, 1, 1 }, true },     { { 171, 128, 0 }, true },
        { { 174, 1, 255 }, true },    { { 180, 1, 0 }, true },     { { 174, 3, 1 }, false },    { { 175, 1, 1 }, false },
        { { 182, 1, 1 }, false },
        { { 190, 255, 127 }, true },  { { 190, 255, 128 }, false }, { { 190, 1, 127 }, true },  { { 205, 255, 127 }, true },
        { { 206, 128, 255 }, true },  { { 213, 255, 182 }, true },  { { 214, 255, 0 }, false }, { { 241, 255, 0 }, false },
        { { 242, 255, 60 }, true },   { { 970, 255, 60 }, true },   { { 993, 255, 0 }, true },  { { 994, 255, 0 }, false },
        { { 1021, 255, 0 }, false },  { { 1022, 255, 0 }, false },  { { 1023, 255, 0 }, false },
        { { 0, 255, 'P' }, false },   { { 4, 255, 65 }, false },    { { 17, 255, 0 }, false },  { { 60, 255, 0 }, false },
        { { 135, 255, 102 }, false }, { { 166, 255, 16 }, false },  { { 167, 255, 0 }, false }, { { 189, 255, 0 }, false },
        { { -1, 255, 0 }, false },    { { 1024, 255, 0 }, false },  { { 100000, 1, 0 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isProgramEditLegal (c.edit), c.legal) << "{" << c.edit.offset << ", " << c.edit.mask << ", " << c.edit.value << "}";

    // Mask and value outside 8 bits are illegal everywhere.
    for (int offset : { 16, 164, 165, 162, 170, 174, 190, 206 })
        for (auto [mask, value] : { std::pair { 0, 0 }, { 256, 0 }, { -1, 0 }, { 1, -1 }, { 1, 256 }, { 255, 1000 } })
            EXPECT_FALSE (isProgramEditLegal ({ offset, mask, value })) << offset << " " << mask << " " << value;
}

TEST (ProgramEdits, ApplyingSetsOnlyTheMaskedBitsInOrder)
{
    auto image = loadLectroFluteImage();
    image[170] = 0;
    image[174] = 0xF0;
    image[206] = 0x80 | 0x2A;
    const auto original = image;

    // Each edit gives (old & ~mask) | (value & mask), in order. Byte 171 becomes 0x0F, then
    // clearing mask 0x0C leaves 0x03. 174 goes from 0xF0 to 0xF1 because only bit 0 of 255 is
    // used, and 206 goes from 0xAA to 0x2A.
    ASSERT_TRUE (applyProgramEdits (image, { { 170, 1, 1 }, { 170, 2, 2 }, { 174, 1, 255 }, { 206, 128, 0 },
                                             { 171, 0xFF, 0x0F }, { 171, 0x0C, 0x00 } }));
    EXPECT_EQ (image[170], 0x03);
    EXPECT_EQ (image[174], 0xF1);
    EXPECT_EQ (image[206], 0x2A);
    EXPECT_EQ (image[171], 0x03);

    // Every byte not named in the list must be unchanged.
    for (size_t i = 0; i < image.size(); ++i)
        if (i != 170 && i != 171 && i != 174 && i != 206)
            ASSERT_EQ (image[i], original[i]) << i;
}

TEST (ProgramEdits, IllegalListsChangeNothing)
{
    auto image = loadLectroFluteImage();
    const auto original = image;
    // The first two edits are legal but offset 214 is not, so the whole list is refused and the
    // image keeps every byte.
    EXPECT_FALSE (applyProgramEdits (image, { { 170, 1, 1 }, { 16, 255, 2 }, { 214, 255, 0 } }));
    EXPECT_EQ (image, original);
}

TEST (ProgramEdits, EditedImageMustHoldAPlayableOctaveAndTempo)
{
    struct Case
    {
        const char* what;
        int tempoBefore;
        Edits edits;
        bool accepted;
    };
    const std::vector<Case> cases {
        { "tempo 3000", 1200, { { 164, 255, 184 }, { 165, 15, 11 } }, true },
        { "tempo 3001", 1200, { { 164, 255, 185 }, { 165, 15, 11 } }, false },
        { "tempo 100", 1200, { { 164, 255, 100 }, { 165, 15, 0 } }, true },
        { "tempo 99", 1200, { { 164, 255, 99 }, { 165, 15, 0 } }, false },
        { "octave edit leaves a bad tempo", 99, { { 16, 255, 2 } }, false },
        { "empty list on a bad tempo", 50, {}, false },
        { "empty list on a good image", 1200, {}, true },
        { "octave 4", 1200, { { 16, 255, 4 } }, true },
    };
    for (const auto& c : cases)
    {
        // The check runs on the whole image after the edits, so an empty or unrelated list still
        // fails on a bad starting tempo.
        auto image = tempoImage (c.tempoBefore);
        EXPECT_EQ (applyProgramEdits (image, c.edits), c.accepted) << c.what;
    }

    // The upper nibble of byte 165 is no part of the tempo.
    auto image = tempoImage (1200);
    image[165] |= 0xF0;
    EXPECT_TRUE (applyProgramEdits (image, {}));
    EXPECT_TRUE (applyProgramEdits (image, { { 164, 255, 184 }, { 165, 15, 11 } }));
    // The upper nibble 0xF0 is kept, and 11 lands in the low nibble.
    EXPECT_EQ (image[165], 0xFB);

    auto highOctave = tempoImage (1200);
    highOctave[16] = 5;
    // Octave 5 in byte 16 fails with no edits and with an edit elsewhere. Only an edit that brings
    // byte 16 back into 0..4 passes.
    EXPECT_FALSE (applyProgramEdits (highOctave, {}));
    EXPECT_FALSE (applyProgramEdits (highOctave, { { 170, 1, 1 } }));
    EXPECT_TRUE (applyProgramEdits (highOctave, { { 16, 255, 0 } }));
}

TEST (ProgramEdits, WrittenEditCheckComparesOnlyTheMaskedBits)
{
    auto readBack = loadLectroFluteImage();
    readBack[170] = 0x07;
    readBack[16] = 3;
    readBack[174] = 0xFE;

    // Byte 170 is 0x07, so bit 2 (mask 4) is set and bit 3 (mask 8) is clear.
    EXPECT_TRUE (writtenEditsMatch (readBack, { { 170, 4, 4 } }));
    EXPECT_TRUE (writtenEditsMatch (readBack, { { 170, 4, 4 }, { 16, 255, 3 }, { 174, 1, 0 } }));
    EXPECT_TRUE (writtenEditsMatch (readBack, {}));
    EXPECT_FALSE (writtenEditsMatch (readBack, { { 170, 8, 8 } }));
    // One mismatch anywhere in the list fails it: bit 0 of 0xFE is 0, not 1.
    EXPECT_FALSE (writtenEditsMatch (readBack, { { 16, 255, 3 }, { 174, 1, 1 }, { 170, 4, 4 } }));
    // Offsets outside the image fail rather than being skipped.
    EXPECT_FALSE (writtenEditsMatch (readBack, { { 2000, 255, 0 } }));
    EXPECT_FALSE (writtenEditsMatch (readBack, { { -1, 255, 0 } }));
}

/*
 * Checks how a program image is encoded into a program dump payload and decoded back. The payload
 * is a 6-byte header that names the channel, then the image in groups of seven bytes. Each group
 * is led by one byte that carries the group's seven top bits, so every payload byte stays below
 * 0x80. Two helpers rebuild the byte layout apart from the encoder so the tests can check it.
 * Decoding must refuse a wrong length, a wrong header byte, a mismatched channel, a stray bit 7 or
 * an out-of-range image field. readProgramValue turns image fields into parameter values and gives
 * -1 for stored values outside a row's range.
 */
#include "ModelTestData.h"

#include "model/ControllerMapping.h"
#include "model/ProgramData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Payload = std::vector<uint8_t>;

// Payload position of image byte i: header, then 8 bytes per full group.
size_t packedPosition (size_t i)
{
    // Each group starts with its top-bit byte, so a data byte sits one place after it. Image byte
    // 8 is group 1, slot 1, so it sits at 6 + 8 + 1 + 1 = 16.
    return 6 + (i / 7) * 8 + 1 + i % 7;
}

size_t topBitPosition (size_t i)
{
    // Bit i % 7 of this byte holds bit 7 of image byte i. Image byte 8 has its top bit in bit 1 of
    // payload byte 14.
    return 6 + (i / 7) * 8;
}

// LectroFlute with bit 7 set in many bytes outside the parameter fields, so the
// packing of the top bits is exercised in every group.
ProgramData imageWithHighBits()
{
    auto image = loadLectroFluteImage();
    // 37 is odd, so every run of 256 indices takes each byte value once, and half of those values
    // have bit 7 set. The fields the decoder checks (0 to 3, 60 to 63 and 135) lie below 160, so
    // this image still decodes.
    for (size_t i = 160; i < image.size(); ++i)
        image[i] = (uint8_t) (i * 37 + 11);
    return image;
}

bool decodes (const Payload& payload, int channel)
{
    // Only success or failure matters here, and the payload is checked against the given session
    // channel.
    return decodeProgramDump (payload.data(), payload.size(), channel).has_value();
}
} // namespace

TEST (ProgramDump, RoundTripKeepsRealImagesOnEveryChannel)
{
    // The stock image and one with many top bits set must both survive the round trip unchanged on
    // all sixteen channels.
    for (const auto& image : { loadLectroFluteImage(), imageWithHighBits() })
        for (int channel = 1; channel <= 16; ++channel)
        {
            const auto payload = encodeProgramDump (image, channel);
            ASSERT_EQ (payload.size(), kProgramDumpPayloadSize);
            const auto decoded = decodeProgramDump (payload.data(), payload.size(), channel);
            ASSERT_TRUE (decoded.has_value()) << "channel " << channel;
            EXPECT_EQ (*decoded, image);
        }
}

TEST (ProgramDump, EncodingLaysOutHeaderAndSevenBitGroups)
{
    const auto image = imageWithHighBits();
    const auto payload = encodeProgramDump (image, 16);
    // 1177 is 6 header bytes, plus 146 full groups of 8, plus a last group of 1 top-bit byte and 2
    // data bytes. That carries 146 * 7 + 2 = 1024 image bytes.
    ASSERT_EQ (payload.size(), 1177u);

    EXPECT_EQ (Payload (payload.begin(), payload.begin() + 6), (Payload { 0x42, 0x3F, 0x00, 0x01, 0x51, 0x40 }));
    // Header byte 1 is 0x30 + channel - 1, so it is 0x30 for channel 1 and 0x3F for channel 16.
    EXPECT_EQ (encodeProgramDump (image, 1)[1], 0x30);

    for (size_t i = 0; i < image.size(); ++i)
    {
        // Each data byte must hold the low seven bits of its image byte. Its group's top-bit byte
        // must hold bit 7 of that image byte at position i % 7.
        ASSERT_EQ (payload[packedPosition (i)], image[i] & 0x7F) << "image byte " << i;
        ASSERT_EQ ((payload[topBitPosition (i)] >> (i % 7)) & 1, image[i] >> 7) << "image byte " << i;
    }
    for (auto byte : payload)
        ASSERT_LE (byte, 0x7F);

    // The last group holds two bytes: its top-bit byte uses only bits 0 and 1.
    EXPECT_EQ (topBitPosition (1022), 1174u);
    // Image bytes 1022 and 1023 are slots 0 and 1 of the last group, so only bits 0 and 1 may be
    // set and the byte stays below 4.
    EXPECT_LT (payload[1174], 4);
}

TEST (ProgramDump, EncodingRefusesChannelsOutsideOneToSixteen)
{
    const auto image = loadLectroFluteImage();
    // An empty payload marks refusal for channel 0, channel 17 and negative channels.
    EXPECT_TRUE (encodeProgramDump (image, 0).empty());
    EXPECT_TRUE (encodeProgramDump (image, 17).empty());
    EXPECT_TRUE (encodeProgramDump (image, -1).empty());
}

TEST (ProgramDump, DecodingRefusesBadFraming)
{
    const auto payload = encodeProgramDump (loadLectroFluteImage(), 1);
    ASSERT_TRUE (decodes (payload, 1));

    // Payloads one byte short and one byte long both fail, because the decoder wants exactly
    // kProgramDumpPayloadSize bytes.
    EXPECT_FALSE (decodeProgramDump (payload.data(), 1176, 1));
    Payload longer (payload);
    longer.push_back (0);
    EXPECT_FALSE (decodes (longer, 1));
    // A null pointer is refused even when the length is right.
    EXPECT_FALSE (decodeProgramDump (nullptr, 1177, 1));

    // The whole message with F0 and F7 is not a payload.
    Payload framed { 0xF0 };
    framed.insert (framed.end(), payload.begin(), payload.end());
    framed.push_back (0xF7);
    // Adding F0 and F7 makes 1179 bytes and moves the header off byte 0, so the decoder refuses
    // it.
    EXPECT_FALSE (decodes (framed, 1));

    // The session channel must itself lie in 1..16 and must match the channel in header byte 1.
    EXPECT_FALSE (decodes (payload, 0));
    EXPECT_FALSE (decodes (payload, 17));
    EXPECT_FALSE (decodes (payload, 3));   // the dump names channel 1
}

TEST (ProgramDump, DecodingRefusesEveryWrongHeaderByte)
{
    const auto payload = encodeProgramDump (loadLectroFluteImage(), 5);
    for (size_t i = 0; i < 6; ++i)
    {
        auto bad = payload;
        // Flipping bit 0 of each header byte in turn shows that all six bytes are compared, the
        // channel byte included.
        bad[i] ^= 0x01;
        EXPECT_FALSE (decodes (bad, 5)) << "header byte " << i;
    }

    // Another channel's dump while the session is on channel 1.
    auto other = encodeProgramDump (loadLectroFluteImage(), 1);
    // 0x32 names channel 3 (0x30 + 3 - 1), so the dump is refused on channel 1 and accepted on
    // channel 3.
    other[1] = 0x32;
    EXPECT_FALSE (decodes (other, 1));
    EXPECT_TRUE (decodes (other, 3));
}

TEST (ProgramDump, DecodingRefusesPackedBytesWithBitSeven)
{
    const auto payload = encodeProgramDump (loadLectroFluteImage(), 1);
    // The positions cover the first top-bit byte (6), the first data byte (7), one byte inside the
    // body, both bytes for image byte 700, the last top-bit byte (1174) and the last data byte
    // (1176).
    for (size_t pos : { size_t (6), size_t (7), size_t (500), topBitPosition (700), packedPosition (700), size_t (1174), size_t (1176) })
    {
        auto bad = payload;
        bad[pos] |= 0x80;
        EXPECT_FALSE (decodes (bad, 1)) << "payload byte " << pos;
    }
}

TEST (ProgramDump, LastTopBitByteMayOnlyCarryTwoBits)
{
    auto payload = encodeProgramDump (loadLectroFluteImage(), 1);
    // 0x03 sets the top bits of image bytes 1022 and 1023. Any bit from 2 up would point at image
    // bytes that do not exist, so decoding refuses it.
    payload[1174] = 0x03;
    const auto decoded = decodeProgramDump (payload.data(), payload.size(), 1);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ ((*decoded)[1022] >> 7, 1);
    EXPECT_EQ ((*decoded)[1023] >> 7, 1);

    for (uint8_t top : { 0x04, 0x08, 0x40, 0x7F })
    {
        payload[1174] = top;
        EXPECT_FALSE (decodes (payload, 1)) << int (top);
    }
}

TEST (ProgramDump, DecodingChecksTheImageItself)
{
    struct Case
    {
        const char* what;
        std::function<void (ProgramData&)> change;
        bool accepted;
    };
    // Each change is made on the image before encoding, so these cases test the checks on the
    // unpacked image. Bytes 0 to 3 must spell PROG, and byte 135 must lie in 12..132. The
    // little-endian cutoff (60, 61) and resonance (62, 63) must not exceed 1023. Name bytes 4 to
    // 15 and byte 21 are not checked.
    const std::vector<Case> cases {
        { "name bytes freely", [] (ProgramData& d) { d[4] = 0xFF; d[15] = 0x00; }, true },
        { "no PROG", [] (ProgramData& d) { d[0] = 'p'; }, false },
        { "PROX", [] (ProgramData& d) { d[3] = 'X'; }, false },
        { "program level byte 11", [] (ProgramData& d) { d[135] = 11; }, false },
        { "program level byte 12", [] (ProgramData& d) { d[135] = 12; }, true },
        { "program level byte 132", [] (ProgramData& d) { d[135] = 132; }, true },
        { "program level byte 133", [] (ProgramData& d) { d[135] = 133; }, false },
        { "cutoff 1023", [] (ProgramData& d) { d[60] = 0xFF; d[61] = 0x03; }, true },
        { "cutoff 1024", [] (ProgramData& d) { d[60] = 0x00; d[61] = 0x04; }, false },
        { "resonance 1024", [] (ProgramData& d) { d[62] = 0x00; d[63] = 0x04; }, false },
        { "voice mode type 9 is not checked", [] (ProgramData& d) { d[21] = 9; }, true },
    };

    for (const auto& c : cases)
    {
        auto image = loadLectroFluteImage();
        c.change (image);
        const auto payload = encodeProgramDump (image, 2);
        const auto decoded = decodeProgramDump (payload.data(), payload.size(), 2);
        EXPECT_EQ (decoded.has_value(), c.accepted) << c.what;
        // An accepted image must come back byte for byte.
        if (decoded)
            EXPECT_EQ (*decoded, image) << c.what;
    }
}

TEST (ProgramValues, EveryParameterOfTheRealProgramReadsInRange)
{
    const auto image = loadLectroFluteImage();
    EXPECT_EQ (std::string (image.begin() + 4, image.begin() + 15), "LectroFlute");

    for (int row = 0; row < kParameterCount; ++row)
    {
        // Each row's bounds come from kParameterTable, and every value read from the stock image
        // must fall within them.
        const auto& spec = kParameterTable[(size_t) row];
        const int value = readProgramValue (image, row);
        EXPECT_GE (value, spec.minValue) << spec.id;
        EXPECT_LE (value, spec.maxValue) << spec.id;
    }

    // Little endian 16-bit fields, and the bias of program level.
    EXPECT_EQ (readProgramValue (image, 0), image[60] + 256 * image[61]);
    EXPECT_EQ (readProgramValue (image, 0), 314);
    EXPECT_EQ (readProgramValue (image, 34), 1023);
    EXPECT_EQ (image[135], 102);
    // Program level is stored with a bias of 12. Stored 102 reads 90, and the accepted range
    // 12..132 reads as 0..120.
    EXPECT_EQ (readProgramValue (image, 2), 90);
    EXPECT_EQ (readProgramValue (image, 91), 13);
}

TEST (ProgramValues, OutOfRangeStoredValuesAndRowsReadAsMinusOne)
{
    auto image = loadLectroFluteImage();
    image[21] = 9;      // voice mode type, 0..4
    image[89] = 0;      // mod fx type, 1..5
    image[150] = 26;    // transpose, 1..25
    image[135] = 11;    // program level below its bias
    image[114] = 201;   // joystick range, 0..200
    image[60] = 0x00;
    image[61] = 0x04;   // cutoff 1024

    // Each of these rows reads a byte changed above that is now one step past its range, so each
    // row reads -1.
    for (int row : { 5, 46, 91, 2, 65, 0 })
        EXPECT_EQ (readProgramValue (image, row), -1) << row;

    // The ends of the stored range map to the ends of the value range: 132 - 12 = 120 and 12 - 12
    // = 0.
    image[135] = 132;
    EXPECT_EQ (readProgramValue (image, 2), 120);
    image[135] = 12;
    EXPECT_EQ (readProgramValue (image, 2), 0);

    EXPECT_EQ (readProgramValue (image, -1), -1);
    EXPECT_EQ (readProgramValue (image, 92), -1);
}

TEST (ProgramValues, DecodingIntoKnownStateSkipsOutOfRangeRowsAndKeepsLatches)
{
    auto image = loadLectroFluteImage();
    image[21] = 9;

    KnownState known;
    known.values[5] = 3;
    known.lowBitsLatch = 5;
    known.nrpnLatch = 63;
    // decodeProgramValues copies readProgramValue into known.values row by row, except where the
    // read gives -1. Row 5 therefore keeps its earlier 3, and both latches are left untouched.
    decodeProgramValues (image, known);

    EXPECT_EQ (known.values[5], 3);
    EXPECT_EQ (known.lowBitsLatch, 5);
    EXPECT_EQ (known.nrpnLatch, 63);
    for (int row = 0; row < kParameterCount; ++row)
        if (row != 5)
            EXPECT_EQ (known.values[(size_t) row], readProgramValue (image, row)) << row;
}

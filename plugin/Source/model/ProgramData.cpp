/*
 * Converts between a program's 1024-byte image and the 1177-byte System Exclusive payload of a
 * program dump, and reads parameter values out of the image. Decoding checks the length, the
 * six-byte header for the channel, the 7-bit packing, the "PROG" tag and three sample rows before
 * it returns an image. Encoding packs the image the other way without checking it. Values are read
 * through kParameterTable's offsets, widths and ranges, with program level's storage bias removed.
 */
#include "model/ProgramData.h"

#include "model/ControllerMapping.h"
#include "model/ParameterTable.h"

#include <algorithm>

namespace
{
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kGroupSize = 7;
constexpr uint8_t kDumpFunction = 0x40;

void writeHeader (std::vector<uint8_t>& out, int channel)
{
    // The second byte carries the channel as 0x30 + channel - 1, so channel 1 gives 0x30 and
    // channel 16 gives 0x3F; hasHeader builds the same bytes to compare against.
    const uint8_t header[kHeaderSize] { 0x42, (uint8_t) (0x30 + channel - 1), 0x00, 0x01, 0x51, kDumpFunction };
    out.insert (out.end(), header, header + kHeaderSize);
}

bool hasHeader (const uint8_t* payload, int channel)
{
    const uint8_t header[kHeaderSize] { 0x42, (uint8_t) (0x30 + channel - 1), 0x00, 0x01, 0x51, kDumpFunction };
    return std::equal (header, header + kHeaderSize, payload);
}

// Undoes the 7-bit packing: each group is a top-bit byte (bit k = bit 7 of the
// group's k-th byte) followed by up to seven bytes with bit 7 cleared.
bool unpack (const uint8_t* payload, std::size_t length, ProgramData& image)
{
    std::size_t out = 0;
    std::size_t pos = kHeaderSize;

    while (pos < length)
    {
        const uint8_t top = payload[pos];
        if (top > 0x7F)
            return false;

        // 1024 bytes make 146 full groups and a last group of 2, so the payload is 6 + 147 + 1024
        // = 1177 bytes; in that last group the top byte may use only bits 0 and 1, which the shift
        // test checks.
        const std::size_t n = std::min (kGroupSize, kProgramDataSize - out);
        if (n == 0 || (top >> n) != 0 || pos + 1 + n > length)
            return false;

        for (std::size_t k = 0; k < n; ++k)
        {
            const uint8_t data = payload[pos + 1 + k];
            if (data > 0x7F)
                return false;
            image[out++] = (uint8_t) (data | (((top >> k) & 1) << 7));
        }

        pos += 1 + n;
    }

    return out == kProgramDataSize;
}

// The stored number of a row with the storage bias of program level removed.
int storedValue (const ProgramData& image, const ParameterSpec& spec, int row)
{
    const auto offset = (std::size_t) spec.byteOffset;
    // Two-byte rows are little endian, so bytes 0x10 and 0x02 give 16 + 512 = 528; program level
    // stored as 132 reads as 120.
    int raw = image[offset];
    if (spec.byteWidth == 2)
        raw += 256 * image[offset + 1];

    return row == kProgramLevelRow ? raw - kProgramLevelBias : raw;
}

bool inRange (const ParameterSpec& spec, int value)
{
    return value >= spec.minValue && value <= spec.maxValue;
}
} // namespace

std::optional<ProgramData> decodeProgramDump (const uint8_t* payload, std::size_t length, int channel)
{
    if (payload == nullptr || length != kProgramDumpPayloadSize)
        return std::nullopt;
    if (channel < 1 || channel > 16 || ! hasHeader (payload, channel))
        return std::nullopt;

    ProgramData image {};
    if (! unpack (payload, length, image))
        return std::nullopt;

    if (! std::equal (image.begin(), image.begin() + 4, "PROG"))
        return std::nullopt;

    // Cutoff, resonance and program level tell a real program from garbage.
    for (int row : { 0, 1, kProgramLevelRow })
        if (readProgramValue (image, row) < 0)
            return std::nullopt;

    return image;
}

std::vector<uint8_t> encodeProgramDump (const ProgramData& image, int channel)
{
    std::vector<uint8_t> out;
    if (channel < 1 || channel > 16)
        return out;

    out.reserve (kProgramDumpPayloadSize);
    writeHeader (out, channel);

    // Each group's top byte collects bit 7 of the group's bytes (bit k for the k-th byte), and the
    // bytes follow with bit 7 cleared, so every payload byte stays below 0x80.
    for (std::size_t start = 0; start < kProgramDataSize; start += kGroupSize)
    {
        const std::size_t n = std::min (kGroupSize, kProgramDataSize - start);
        uint8_t top = 0;
        for (std::size_t k = 0; k < n; ++k)
            top = (uint8_t) (top | ((image[start + k] >> 7) << k));

        out.push_back (top);
        for (std::size_t k = 0; k < n; ++k)
            out.push_back ((uint8_t) (image[start + k] & 0x7F));
    }

    return out;
}

int readProgramValue (const ProgramData& image, int row)
{
    if (row < 0 || row >= kParameterCount)
        return -1;

    const auto& spec = kParameterTable[(std::size_t) row];
    const int value = storedValue (image, spec, row);
    // A stored number outside minValue..maxValue reads as -1, and decodeProgramDump and
    // decodeProgramValues treat such a row as unusable.
    return inRange (spec, value) ? value : -1;
}

void decodeProgramValues (const ProgramData& image, KnownState& known)
{
    for (int row = 0; row < kParameterCount; ++row)
    {
        // Rows that read -1 keep their earlier entry in known.values, so a partly damaged image
        // still updates every other row.
        const int value = readProgramValue (image, row);
        if (value >= 0)
            known.values[(std::size_t) row] = value;
    }
}

// Any bytes, any channel into the dump decoder. Byte 0 picks the channel
// (-2..17, so both sides of the legal range come up), the rest is the payload
// without its F0/F7 framing.
//
// Beyond "no crash and no undefined behaviour", what the decoder accepts must
// be a real program: it encodes back to a dump that decodes to the same image,
// and every value read from it lies in its row's range or is -1.

#include "model/ProgramModel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// A failed check is a finding: say which, then stop as a crash would.
#define check(condition) \
    do { if (! (condition)) { std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); std::abort(); } } while (false)
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const int channel = (int) (data[0] % 20) - 2;
    const uint8_t* payload = data + 1;
    const size_t length = size - 1;

    // An exact-size copy, so that any read past the payload is caught.
    auto* copy = static_cast<uint8_t*> (std::malloc (length == 0 ? 1 : length));
    std::memcpy (copy, payload, length);
    const auto image = decodeProgramDump (copy, length, channel);
    std::free (copy);

    if (! image.has_value())
        return 0;

    check (channel >= 1 && channel <= 16);
    check (length == kProgramDumpPayloadSize);
    check (std::memcmp (image->data(), "PROG", 4) == 0);

    const auto encoded = encodeProgramDump (*image, channel);
    check (encoded.size() == kProgramDumpPayloadSize);
    const auto again = decodeProgramDump (encoded.data(), encoded.size(), channel);
    check (again.has_value() && *again == *image);

    KnownState known;
    decodeProgramValues (*image, known);
    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        const int value = readProgramValue (*image, row);
        check (value == -1 || (value >= spec.minValue && value <= spec.maxValue));
        if (value >= 0)
            check (known.values[(size_t) row] == value);
    }
    return 0;
}

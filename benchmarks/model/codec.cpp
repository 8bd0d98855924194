/*
 * Times one round trip through the program dump codec: a program image read from test data is
 * encoded once for channel 1, and each iteration decodes that payload and encodes the image again.
 */
#include "model/ProgramData.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>

namespace
{
ProgramData loadImage()
{
    ProgramData image {};
    std::ifstream in (KESTRO_TEST_DATA_DIR "/LectroFlute.prog_bin", std::ios::binary);
    // A missing or short file stops the run instead of timing a partly zero image.
    if (! in.read (reinterpret_cast<char*> (image.data()), (std::streamsize) image.size()))
        throw std::runtime_error ("tests/data/LectroFlute.prog_bin is missing or short");
    return image;
}

// One received dump checked and unpacked, then packed again as for a write.
void decodeThenEncodeOneDump (benchmark::State& state)
{
    const auto payload = encodeProgramDump (loadImage(), 1);

    for (auto _ : state)
    {
        auto image = decodeProgramDump (payload.data(), payload.size(), 1);
        if (! image)
            throw std::runtime_error ("the dump did not decode");
        auto packed = encodeProgramDump (*image, 1);
        benchmark::DoNotOptimize (packed.data());
        benchmark::ClobberMemory();
    }

    // Each iteration decodes and encodes one payload, hence the factor of two.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) payload.size() * 2);
}
} // namespace

BENCHMARK (decodeThenEncodeOneDump);

#include "support/ScenarioDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr uint32_t firstSeed = 1;
constexpr uint32_t sequences = 150;
constexpr size_t bytesPerSequence = 4 * 40;

bool brokeWith (const ScenarioDriver& driver, const std::string& words)
{
    return std::any_of (driver.broken.begin(), driver.broken.end(),
                        [&] (const std::string& b) { return b.find (words) != std::string::npos; });
}
} // namespace

// Seeded random sequences of user, synthesizer and machine actions: each must
// end with every promise kept. A failure prints the sequence played.
TEST (ScenarioChecker, SeededSequencesKeepEveryPromise)
{
    for (uint32_t seed = firstSeed; seed < firstSeed + sequences; ++seed)
    {
        ScenarioDriver driver;
        const auto bytes = ScenarioDriver::bytesForSeed (seed, bytesPerSequence);
        driver.playBytes (bytes.data(), bytes.size());
        ASSERT_TRUE (driver.broken.empty()) << "seed " << seed << ":\n" << driver.report();
    }
}

// The checks themselves: a wrong the session did not make is still seen.
TEST (ScenarioChecker, SeesPlantedBreaches)
{
    struct Case
    {
        const char* name;
        std::function<void (ScenarioDriver&)> plant;
        const char* expected;
    };

    const Case cases[] = {
        { "edit buffer changed behind the session's back",
          [] (ScenarioDriver& d)
          {
              auto image = d.synth->editBuffer();
              image[(size_t) kParameterTable[0].byteOffset] ^= 0x10;
              d.synth->setEditBuffer (image);
          },
          "panel and synthesizer differ on program.cutoff" },
        { "a manual backup file nobody asked for",
          [] (ScenarioDriver& d)
          {
              d.backupFolder.createDirectory();
              const auto dump = EmulatedSynth::makeProgramDump (d.synth->storedProgram (7), 1);
              d.backupFolder.getChildFile ("20260101-000000-manual-backup.syx")
                  .replaceWithData (dump.getRawData(), (size_t) dump.getRawDataSize());
          },
          "manual backup holds a sound" },
        { "the synthesizer's sequencer started without a word",
          [] (ScenarioDriver& d)
          {
              d.synth->vanished = true;     // its Start never reaches the session
              d.synth->startOwnTransport();
              d.wait (2.0);
              d.synth->vanished = false;
          },
          "PLAY dark while the synthesizer's sequencer runs" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScenarioDriver driver;
        driver.connectLive();
        c.plant (driver);
        driver.finish();
        EXPECT_TRUE (brokeWith (driver, c.expected)) << driver.report();
    }
}

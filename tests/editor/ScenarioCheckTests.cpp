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

// Sequences a long run found, kept as they were found.
TEST (ScenarioChecker, FoundSequencesKeepEveryPromise)
{
    struct Found
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Found found[] {
        // The synthesizer's own Start reaches the old connection just as Connect is
        // clicked after a replug: it goes with that connection, as an already
        // running sequence would.
        { "a synthesizer Start racing a Connect",
          { 0x1b, 0x02, 0x00, 0x01, 0x0e, 0x04, 0x00, 0x09, 0x1c, 0x00, 0x00, 0x03, 0x0d, 0xff,
            0xf6, 0x0b, 0x23, 0x00, 0x00, 0x03, 0x04, 0x01, 0x00, 0x09, 0x1f, 0x00, 0x00, 0x0a,
            0x20, 0xff, 0xfa, 0x02, 0x10, 0x00, 0x00, 0x00, 0xf5, 0x0d, 0x10, 0x00, 0x00, 0x09 } },
        // A knob turned just before a program change starts, whose backup then
        // fails: the program stays, and so does the knob's value, on both sides.
        { "a knob waiting when a cancelled program change starts",
          { 0x1b, 0x02, 0x00, 0x04, 0x01, 0x40, 0x00, 0x09, 0xc6, 0xc6, 0xc6, 0xc6, 0xc6, 0x1c,
            0x00, 0x00, 0x03, 0x0d, 0xff, 0xf6, 0x3d, 0x0b, 0x23, 0x00, 0x00, 0x03, 0x25, 0x04,
            0x01, 0x00, 0x09, 0x1f, 0x00, 0x00, 0x0a, 0x20, 0xff, 0xfa, 0x02, 0x00, 0x80, 0x09 } },
        // A knob moved on the synthesizer after its cable was pulled: nothing
        // is judged before the port check has found the cable gone.
        { "a synthesizer knob after the cable was pulled",
          { 0xd8, 0x1c, 0x70, 0x72, 0x6f, 0x67, 0x72, 0x31, 0x5f, 0x6f, 0x63, 0x74, 0x61, 0x76,
            0x64, 0x00, 0x00, 0x72 } },
        // The synthesizer's own Start crossing an own program change on the
        // wire: which came first there cannot be told.
        { "a synthesizer Start crossing an own program change",
          { 0x0c, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x29, 0x09, 0x00, 0x00, 0x88, 0x0d, 0x7c,
            0x70, 0x72, 0x6f, 0x67, 0x72, 0x61, 0x6d, 0x2e, 0x76, 0x70, 0x6d, 0x5f, 0x70, 0x61,
            0x72, 0xbb, 0xbb, 0xbb, 0x61, 0x6d, 0x34, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00,
            0x09 } },
        // The synthesizer changed program while its cable was out and back in
        // before the port check looked: only an explicit read can show that.
        { "a synthesizer program change while the cable was out",
          { 0xd8, 0xe4, 0x03, 0x31, 0x2e, 0xfc, 0x53, 0x00, 0x60, 0xda, 0x00, 0x00, 0xfe, 0xff,
            0xff, 0xd6, 0xff, 0xff, 0xff, 0xff, 0x72 } },
        // One knob turned on the synthesizer and 2 ms later on the panel: the
        // synthesizer's older report must not land on the panel after the user's value.
        { "a knob turned on both sides at once",
          { 0x00, 0x00, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f,
            0x00, 0x00, 0x15, 0x09, 0x0a, 0x0d, 0x15, 0xff, 0x02, 0x00, 0x00, 0x03, 0x03, 0x5a,
            0x03, 0x6c, 0x96, 0x06, 0x03, 0x5a, 0x03, 0x5d, 0x08 } },
        // Knob sends lost while the cable was out, then a write whose backup
        // fails: the readback its read replaced still says the values differ.
        { "a lost knob send before a write its backup cancels",
          { 0xd8, 0xe4, 0x03, 0x00, 0x00, 0x20, 0x60, 0x00, 0x02, 0x00, 0x01, 0x0e, 0x04, 0x00,
            0x0d, 0x68, 0x6f, 0xbf, 0x68, 0x00, 0xff, 0xfb, 0xd6, 0xff, 0xfe, 0xff, 0xff, 0xff,
            0x72 } },
        { "two lost knob sends and an octave write its backup cancels",
          { 0xd8, 0xee, 0x60, 0x00, 0x00, 0x00, 0x60, 0x03, 0x00, 0x60, 0x0a, 0x00, 0x52, 0x27,
            0x60, 0x00, 0x68, 0xbf, 0x68, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xd6, 0xff, 0xff,
            0xff, 0xbf, 0x68, 0x00, 0xfe, 0xef, 0xff, 0xd6, 0xff, 0xa4, 0xd6, 0xff, 0xff, 0xfb,
            0xff, 0x72 } },
        // "Readback differs" shown, then a BACKUP that fails: the backup's text
        // comes last, and the values still differ as the user was told.
        { "a failed BACKUP after a readback that differs",
          { 0xd8, 0xe4, 0x03, 0x00, 0x00, 0x60, 0x00, 0x43, 0x22, 0x36, 0x8d, 0x4f, 0x61, 0xef,
            0x23, 0x00, 0x68, 0xbf, 0x68, 0x00, 0xfe, 0xff, 0xff, 0x27, 0x68, 0x00, 0xbf, 0x68,
            0x09, 0xd6, 0xff, 0xff, 0x72 } },
    };

    for (const auto& f : found)
    {
        ScenarioDriver driver;
        driver.playBytes (f.bytes.data(), f.bytes.size());
        EXPECT_TRUE (driver.broken.empty()) << f.name << ":\n" << driver.report();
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

// Fault soak: the real worker thread against the emulated synthesizer, cycle
// after cycle of the faults a user meets, for a bounded time
// (KESTRO_SOAK_SECONDS, 60 by default, at most 180). An audio thread plays
// notes, sustain and pitch bend throughout.
//
// After every cycle: the session is ready or disconnected as the fault asks,
// nothing it played is left sounding once it is disconnected, no program-data
// write went out without a backup file before it, no stored program was
// written; at the end the memory has stayed flat.
//
// The session's clock runs on the real one, with jumps: a test that waits for a
// time-out or a port check skips ahead instead of sleeping.

#include "support/SessionRig.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#if JUCE_WINDOWS
 #include "support/WindowsHeaders.h"
 #include <psapi.h>
#else
 #include <unistd.h>
#endif

namespace
{
double soakSeconds()
{
    const char* text = std::getenv ("KESTRO_SOAK_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 60.0;
    return juce::jlimit (5.0, 180.0, seconds);
}

// Resident memory from /proc/self/statm (on Windows the working set), in kB.
long residentKb()
{
   #if JUCE_WINDOWS
    PROCESS_MEMORY_COUNTERS counters {};
    if (! K32GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)))
        return 0;
    return (long) (counters.WorkingSetSize / 1024);
   #else
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * (::sysconf (_SC_PAGESIZE) / 1024);
   #endif
}

bool isEditBufferWrite (const juce::MidiMessage& message)
{
    return message.isSysEx() && message.getSysExDataSize() == (int) kProgramDumpPayloadSize
        && message.getSysExData()[5] == 0x40;
}

bool isDumpRequest (const juce::MidiMessage& message)
{
    return message.isSysEx() && message.getSysExDataSize() == 6 && message.getSysExData()[5] == 0x10;
}

class SoakRig : public SessionRig
{
public:
    SoakRig() : SessionRig (Timing::real), session (std::make_unique<DeviceSession> (sessionOptions()))
    {
        audio = std::thread ([this] { playNotes(); });
    }

    ~SoakRig() override
    {
        stopAudio = true;
        audio.join();
        session.reset();
    }

    // Takes the session's events as the processor's timer would.
    void collect()
    {
        for (const auto& event : session->takeEvents())
            if (event.kind == SessionEventKind::Status)
                texts.push_back (event.text);
    }

    bool saw (const juce::String& text) const
    {
        return std::find (texts.begin(), texts.end(), text) != texts.end();
    }

    // For failure messages: what the session said, and where it stands.
    std::string story() const
    {
        juce::String told;
        for (const auto& text : texts)
            told << "\n  " << text;
        return ("ready " + juce::String ((int) session->isReady()) + ", live " + juce::String ((int) session->isLiveEnabled())
                + ", channel " + juce::String (session->getChannel()) + ", ports open "
                + juce::String ((int) synth->isInputOpen()) + juce::String ((int) synth->isOutputOpen())
                + "; statuses:" + told).toStdString();
    }

    // Generous: a loaded two-core machine runs this too.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            collect();
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        collect();
        return condition();
    }

    bool live() const { return session->isReady() && session->isLiveEnabled(); }

    bool disconnected() const
    {
        return session->getChannel() == 0 && ! session->isReady() && ! session->isLiveEnabled()
            && ! synth->isInputOpen() && ! synth->isOutputOpen();
    }

    bool connectLive()
    {
        texts.clear();
        session->connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
        return waitFor ([this] { return live(); });
    }

    bool disconnectCleanly()
    {
        session->disconnect();
        return waitFor ([this] { return disconnected() && saw (SessionStatus::disconnected); });
    }

    int backupFilesNow() const
    {
        return backupFolder.isDirectory()
                 ? backupFolder.getNumberOfChildFiles (juce::File::findFiles, "*-before-buffer-edit*.syx")
                 : 0;
    }

    // The folder becomes a plain file, so no backup can be saved in it.
    void makeBackupsUnwritable()
    {
        backupsRemoved += backupFilesNow();
        backupFolder.deleteRecursively();
        ASSERT_TRUE (backupFolder.create().wasOk());
    }

    void makeBackupsWritable() { backupFolder.deleteFile(); }

    // The checks that hold after every cycle.
    void checkAfterCycle (const char* cycle)
    {
        SCOPED_TRACE (cycle);
        collect();

        int writes = 0;
        for (const auto& received : synth->received())
            if (isEditBufferWrite (received.message))
                ++writes;
        synth->clearReceived();     // the record would grow without end
        writesSeen += writes;

        EXPECT_LE (writesSeen, backupsRemoved + backupFilesNow()) << "a program-data write without a backup";
        EXPECT_FALSE (synth->storedProgramWritten());

        if (disconnected())
        {
            EXPECT_TRUE (synth->heldNotes().empty());
            EXPECT_FALSE (synth->sustainDown());
            EXPECT_EQ (synth->pitchBend(), 8192);
        }
    }

    std::unique_ptr<DeviceSession> session;
    std::vector<juce::String> texts;
    int writesSeen = 0;
    int backupsRemoved = 0;

private:
    // The audio thread: a note, the pedal and the bend in every block.
    void playNotes()
    {
        std::minstd_rand random (7);
        bool wasPlaying = true;
        for (int block = 0; ! stopAudio; ++block)
        {
            juce::MidiBuffer midi;
            if (! playing)
            {
                // Once: pedal up and bend centred, then silence.
                if (wasPlaying)
                {
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
                    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
                    session->forwardMidi (midi, 48000.0);
                }
                wasPlaying = false;
                silent = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                continue;
            }
            wasPlaying = true;
            silent = false;
            const int note = 36 + (int) (random() % 48);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (block / 8) % 2 == 0 ? 127 : 0), 16);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), 32);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 96);
            session->forwardMidi (midi, 48000.0);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

public:
    std::atomic<bool> playing { true };
    std::atomic<bool> silent { false };     // the last block, pedal up and bend centred, is forwarded

    // Everything the audio thread played has reached the synthesizer and
    // nothing sounds: its last message, the centred bend, came after every
    // note, so no note-off of the last block can still be on its way.
    bool playedOutAndQuiet()
    {
        if (! silent || ! synth->heldNotes().empty() || synth->sustainDown() || synth->pitchBend() != 8192)
            return false;
        const auto log = synth->received();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->message.getChannel() > 0)
                return it->message.isPitchWheel() && it->message.getPitchWheelValue() == 8192;
        return false;
    }

private:
    std::atomic<bool> stopAudio { false };
    std::thread audio;
};

class FaultSoak : public ::testing::Test
{
public:
    SoakRig rig;
    std::minstd_rand random { 11 };
    std::map<std::string, int> counts;

    void connectEditDisconnect()
    {
        ASSERT_TRUE (rig.connectLive()) << rig.story();
        for (int i = 0; i < 6; ++i)
        {
            const int row = (int) (random() % 4);      // cutoff, resonance, level, portamento
            const auto& spec = kParameterTable[(size_t) row];
            rig.session->setTarget (row, spec.minValue + (int) (random() % (unsigned) (spec.maxValue - spec.minValue + 1)), true);
        }
        EXPECT_TRUE (rig.waitFor ([&] { return rig.saw (SessionStatus::readbackVerified)
                                             || rig.saw (SessionStatus::readbackDiffers); })) << rig.story();
        EXPECT_TRUE (rig.live());
        EXPECT_TRUE (rig.disconnectCleanly()) << rig.story();
    }

    // Nothing can be released over a port that has gone, so the notes stop
    // before the cable is pulled.
    void unplugAndReplug()
    {
        ASSERT_TRUE (rig.connectLive()) << rig.story();
        rig.playing = false;
        EXPECT_TRUE (rig.waitFor ([&] { return rig.playedOutAndQuiet(); })) << rig.story();
        rig.synth->vanished = true;
        rig.skip (DeviceSession::portCheckIntervalMs + 100.0);
        EXPECT_TRUE (rig.waitFor ([&] { return rig.disconnected() && rig.saw (SessionStatus::deviceGone); })) << rig.story();
        rig.synth->vanished = false;
        rig.playing = true;
        EXPECT_TRUE (rig.connectLive()) << rig.story();
        EXPECT_TRUE (rig.disconnectCleanly()) << rig.story();
    }

    // Controllers as fast as the emulator sends them: the worker keeps up, or
    // the 256 cap is hit and the session disconnects with the overflow text.
    void controllerFlood()
    {
        ASSERT_TRUE (rig.connectLive()) << rig.story();
        for (int i = 0; i < 3000; ++i)
            rig.synth->sendFromSynth (juce::MidiMessage::controllerEvent (1, 43, (int) (random() % 128)));

        // Events are taken all along, as the processor's timer takes them.
        ASSERT_TRUE (rig.waitFor ([&] { return rig.synth->waitUntilDelivered (0); }, 60000));
        rig.waitFor ([] { return false; }, 20);     // an overflow found by the last pass acts now
        const bool settled = rig.waitFor ([&] {
            return rig.saw (SessionStatus::queueOverflow) ? rig.disconnected() : rig.live();
        });
        EXPECT_TRUE (settled) << rig.story();
        ++counts[rig.saw (SessionStatus::queueOverflow) ? "flood: overflow disconnect" : "flood: kept up"];
        if (rig.live())
        {
            EXPECT_TRUE (rig.disconnectCleanly()) << rig.story();
        }
    }

    // Clock ticks never reach the queue, however many come.
    void clockFlood()
    {
        ASSERT_TRUE (rig.connectLive()) << rig.story();
        rig.synth->sendFromSynth (juce::MidiMessage::midiStart());
        rig.synth->sendClockTicks (20000);
        rig.synth->sendFromSynth (juce::MidiMessage (0xfe));
        rig.synth->sendFromSynth (juce::MidiMessage::midiStop());
        ASSERT_TRUE (rig.synth->waitUntilDelivered (20000));
        rig.waitFor ([] { return false; }, 50);
        EXPECT_FALSE (rig.saw (SessionStatus::queueOverflow));
        EXPECT_TRUE (rig.live());
        EXPECT_TRUE (rig.disconnectCleanly()) << rig.story();
    }

    // No identity reply, then no dump: each ends in the time-out.
    void repliesNeverCome()
    {
        rig.synth->silent = true;
        rig.texts.clear();
        rig.session->connectPorts (rig.synth->inputIdentifier(), rig.synth->outputIdentifier());
        EXPECT_TRUE (rig.waitFor ([&] { return rig.saw (SessionStatus::identifying); })) << rig.story();
        rig.skip (DeviceSession::replyTimeoutMs + 100.0);
        EXPECT_TRUE (rig.waitFor ([&] { return rig.disconnected() && rig.saw (SessionStatus::timedOut); })) << rig.story();

        rig.synth->silent = false;
        ASSERT_TRUE (rig.connectLive()) << rig.story();
        rig.synth->silent = true;
        rig.texts.clear();
        rig.session->requestRead();
        // Refused while a quiet poll is out: that poll then goes unanswered instead.
        EXPECT_TRUE (rig.waitFor ([&] { return rig.saw (SessionStatus::readingSound)
                                             || rig.saw (SessionStatus::requestBusy); })) << rig.story();
        rig.skip (DeviceSession::replyTimeoutMs + 100.0);
        EXPECT_TRUE (rig.waitFor ([&] { return rig.disconnected() && rig.saw (SessionStatus::timedOut); })) << rig.story();
        rig.synth->silent = false;
    }

    // The backup folder cannot be made: the write is cancelled, nothing goes out;
    // once it can, the write goes out after its backup.
    void backupFolderUnwritable()
    {
        ASSERT_TRUE (rig.connectLive()) << rig.story();
        const int octave = (rig.synth->editBuffer()[kKeyboardOctaveOffset] + 1) % 5;
        rig.makeBackupsUnwritable();
        ASSERT_TRUE (rig.session->queueBufferEdits ({ { kKeyboardOctaveOffset, 0xff, octave } }));
        EXPECT_TRUE (rig.waitFor ([&] { return rig.saw (SessionStatus::cannotCreateBackupFolder)
                                             && rig.saw (SessionStatus::bufferEditCancelled); })) << rig.story();
        EXPECT_NE (rig.synth->editBuffer()[kKeyboardOctaveOffset], octave);

        rig.makeBackupsWritable();
        const int before = rig.backupFilesNow();
        EXPECT_TRUE (rig.waitFor ([&] { return rig.live(); })) << rig.story();
        ASSERT_TRUE (rig.session->queueBufferEdits ({ { kKeyboardOctaveOffset, 0xff, octave } }));
        EXPECT_TRUE (rig.waitFor ([&] { return rig.synth->editBuffer()[kKeyboardOctaveOffset] == octave; })) << rig.story();
        EXPECT_EQ (rig.backupFilesNow(), before + 1);
        EXPECT_TRUE (rig.waitFor ([&] { return rig.live(); })) << rig.story();
        EXPECT_TRUE (rig.disconnectCleanly()) << rig.story();
    }

    // A program chosen on the synthesizer while a write is under way: the
    // session follows the hardware and reads the new sound.
    void programChangeDuringWrite()
    {
        ASSERT_TRUE (rig.connectLive()) << rig.story();
        rig.synth->clearReceived();
        const int tempoLow = (int) (random() % 200) + 20;
        ASSERT_TRUE (rig.session->queueBufferEdits ({ { kTempoLowOffset, 0xff, tempoLow } }));
        rig.waitFor ([&] {
            for (const auto& r : rig.synth->received())
                if (isDumpRequest (r.message))
                    return true;
            return false;
        }, 3000);
        const int program = 1 + (int) (random() % 500);
        rig.texts.clear();
        rig.synth->selectProgram (program);
        EXPECT_TRUE (rig.waitFor ([&] { return rig.live() && rig.session->currentProgram.load() == program; })) << rig.story();
        EXPECT_TRUE (rig.disconnectCleanly()) << rig.story();
    }

    // An own program change asked for while edits wait to be written.
    void ownProgramChangeDuringWrite()
    {
        ASSERT_TRUE (rig.connectLive()) << rig.story();
        const int program = 1 + (int) (random() % 500);
        ASSERT_TRUE (rig.session->queueBufferEdits ({ { kKeyboardOctaveOffset, 0xff, (int) (random() % 5) } }));
        rig.session->requestProgram (program);
        EXPECT_TRUE (rig.waitFor ([&] { return rig.live() && rig.session->currentProgram.load() == program; })) << rig.story();
        EXPECT_TRUE (rig.disconnectCleanly()) << rig.story();
    }
};
} // namespace

TEST_F (FaultSoak, SurvivesCyclesOfFaults)
{
    const std::vector<std::pair<const char*, void (FaultSoak::*)()>> cycles {
        { "connect, edit, disconnect", &FaultSoak::connectEditDisconnect },
        { "unplug and replug", &FaultSoak::unplugAndReplug },
        { "controller flood", &FaultSoak::controllerFlood },
        { "clock flood", &FaultSoak::clockFlood },
        { "replies never come", &FaultSoak::repliesNeverCome },
        { "backup folder unwritable", &FaultSoak::backupFolderUnwritable },
        { "hardware program change during a write", &FaultSoak::programChangeDuringWrite },
        { "own program change during a write", &FaultSoak::ownProgramChangeDuringWrite },
    };

    const double endMs = juce::Time::getMillisecondCounterHiRes() + soakSeconds() * 1000.0;
    long warmKb = 0;
    int done = 0;
    for (; done == 0 || juce::Time::getMillisecondCounterHiRes() < endMs; ++done)
    {
        const auto& [name, cycle] = cycles[(size_t) done % cycles.size()];
        SCOPED_TRACE (testing::Message() << "cycle " << done << ": " << name);
        (this->*cycle)();
        rig.checkAfterCycle (name);
        ++counts[name];

        if (done + 1 == (int) cycles.size() * 2)
            warmKb = residentKb();
        if (HasFailure())
            break;
    }

    const long endKb = residentKb();
    std::cout << "soak: " << done << " cycles in " << soakSeconds() << " s, " << rig.writesSeen
              << " program-data writes, RSS " << warmKb << " kB after warm-up, " << endKb << " kB at the end\n";
    for (const auto& [name, count] : counts)
        std::cout << "soak:   " << name << ": " << count << "\n";

    if (warmKb > 0)
    {
        EXPECT_LT (endKb - warmKb, 32 * 1024) << "memory grew over the soak";
    }
}

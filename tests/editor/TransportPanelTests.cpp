/*
 * Checks the PLAY light, the session's transport flags and the MIDI the emulated synthesizer
 * receives when an own program change loads or is cancelled by its backup, and when a disconnect
 * or a state restore closes the session. Tests advance time, then tick and refresh so the panel
 * shows the session's state before it is checked. The synthesizer's received list is cleared
 * before each phase, so counts cover only that phase.
 */
#include "support/ControlsRig.h"

// The PLAY light and the synthesizer's transport across an own program change
// and across commands that close the session.
namespace
{
constexpr juce::uint32 green = 0xff9be0b5;

bool isStart (const juce::MidiMessage& m) { return m.isMidiStart(); }
bool isStop (const juce::MidiMessage& m)  { return m.isMidiStop(); }
bool isClock (const juce::MidiMessage& m) { return m.isMidiClock(); }

struct ChangeCase
{
    const char* name;
    bool synthRunsTransport;    // started on the synthesizer, not by PLAY
    bool backupFails;
    bool stillRunning;          // the transport as the synthesizer has it after the change
};

class TransportAcrossProgramChange : public ControlsRig,
                                     public ::testing::WithParamInterface<ChangeCase>
{
protected:
    // Counts the messages received since the last clearReceived that pass test.
    int count (const std::function<bool (const juce::MidiMessage&)>& test)
    {
        int n = 0;
        for (const auto& r : synth->received())
            if (test (r.message))
                ++n;
        return n;
    }

    // Starts the transport from the synthesizer's side with a Start and then three clock ticks,
    // advancing time after each.
    void playFromSynth()
    {
        synth->sendFromSynth (juce::MidiMessage::midiStart());
        advance (2.0);
        synth->sendClockTicks (3);
        advance (2.0);
    }
};
} // namespace

TEST_P (TransportAcrossProgramChange, LeavesThePanelAndTheClockAsTheSynthesizerHasIt)
{
    const auto& c = GetParam();
    connectAndRead();

    if (c.synthRunsTransport)
        playFromSynth();
    else
        click (functionButton ("PLAY"));
    advance (300.0);
    refresh();
    ASSERT_TRUE (functionButton ("PLAY").ledOn);

    if (c.backupFails)
    {
        // A plain file at the backup folder's path makes the backup fail, so the program change is
        // never sent.
        ASSERT_TRUE (backupFolder.replaceWithText ("a file where the folder should be"));
    }

    synth->clearReceived();
    session().requestProgram (42);
    advance (400.0);
    tick();
    refresh();

    const int programChanges = count ([] (const juce::MidiMessage& m) { return m.isProgramChange(); });
    // A cancelled change sends no program change, and neither outcome sends Stop.
    ASSERT_EQ (programChanges, c.backupFails ? 0 : 1);
    EXPECT_EQ (count (isStop), 0);
    EXPECT_EQ (session().transportRunning.load(), c.stillRunning);
    EXPECT_EQ (functionButton ("PLAY").ledOn, c.stillRunning);
    if (c.synthRunsTransport && c.stillRunning)
    {
        // A transport run from the synthesizer shows PLAY in this green.
        EXPECT_EQ (functionButton ("PLAY").ledColour.getARGB(), green);
    }

    // A transport started by PLAY is still clocked when the change was cancelled.
    synth->clearReceived();
    advance (200.0);
    // Only a PLAY-started transport that survived is clocked by the session; a synthesizer-run
    // transport, or one ended by the load, gets no clock.
    const bool ownClockRuns = ! c.synthRunsTransport && c.stillRunning;
    if (ownClockRuns)
        EXPECT_GE (count (isClock), 9);
    else
        EXPECT_EQ (count (isClock), 0);

    // The next PLAY click stops what runs, and starts only what does not.
    synth->clearReceived();
    click (functionButton ("PLAY"));
    advance (300.0);
    EXPECT_EQ (count (isStop), c.stillRunning ? 1 : 0);
    EXPECT_EQ (count (isStart), c.stillRunning ? 0 : 1);
}

// Whichever side started the transport, a loaded program leaves it stopped and a cancelled change
// leaves it running.
INSTANTIATE_TEST_SUITE_P (Changes, TransportAcrossProgramChange, ::testing::Values (
    ChangeCase { "OwnTransportChangeCancelledByItsBackup", false, true, true },
    ChangeCase { "SynthTransportChangeCancelledByItsBackup", true, true, true },
    ChangeCase { "SynthTransportProgramLoaded", true, false, false },
    ChangeCase { "OwnTransportProgramLoaded", false, false, false }),
    [] (const auto& p) { return std::string (p.param.name); });

namespace
{
enum class Closing { disconnect, stateRestore };

struct ClosingCase
{
    const char* name;
    Closing closing;
    juce::MidiMessage fromSynth;
    const char* status;
};

class TransportWhenClosing : public ControlsRig,
                             public ::testing::WithParamInterface<ClosingCase> {};
} // namespace

TEST_P (TransportWhenClosing, MessagesTakenWithTheCommandAreDiscarded)
{
    const auto& c = GetParam();
    connectAndRead();
    const auto saved = [this]
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }();

    // The synthesizer's message waits in the queue when the command is posted.
    synth->sendFromSynth (c.fromSynth);
    // The message must be delivered first so it is already queued when the command is posted.
    ASSERT_TRUE (synth->waitUntilDelivered());
    if (c.closing == Closing::disconnect)
        click (editor->disconnectButton);
    else
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
    // Lets the command and the queued message be handled, then brings the panel up to date.
    pass();
    tick();
    refresh();

    EXPECT_EQ (processor->getStatusText(), c.status);
    EXPECT_FALSE (session().transportRunning.load());
    // The Start or Continue queued before the command is dropped rather than applied after it, so
    // both flags stay false.
    EXPECT_FALSE (session().transportReceived.load());
    EXPECT_FALSE (functionButton ("PLAY").ledOn);
}

INSTANTIATE_TEST_SUITE_P (Commands, TransportWhenClosing, ::testing::Values (
    ClosingCase { "StartWithDisconnect", Closing::disconnect, juce::MidiMessage::midiStart(), "Disconnected." },
    ClosingCase { "ContinueWithStateRestore", Closing::stateRestore, juce::MidiMessage::midiContinue(),
                  "Project state loaded; reconnect to read the XD and enable live editing." }),
    [] (const auto& p) { return std::string (p.param.name); });

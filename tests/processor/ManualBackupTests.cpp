#include "ProcessorRig.h"

namespace
{
constexpr int cutoffRow = 0;
constexpr int portamentoRow = 3;

class ManualBackupOnThePanel : public ::testing::Test, protected ProcessorRig
{
protected:
    void advance (double ms) { advanceWithTimer (ms); }
};
} // namespace

// Read XD dropped because a knob moved on the synthesizer, then BACKUP within
// the 150 ms before the read is asked for again: the backup's read takes its
// place, so live send comes back and the panel's knobs reach the synthesizer.
TEST_F (ManualBackupOnThePanel, BackupAfterADroppedReadLeavesTheKnobsLive)
{
    connectAndRead();
    synth->replyDelayMs = 20.0;

    processor.session.requestRead();
    pass();
    turnKnobOnSynth (cutoffRow, 321);
    advance (30.0);
    ASSERT_EQ (processor.getStatusText(), juce::String (SessionStatus::hardwareEditDuringRead));
    ASSERT_FALSE (processor.session.isLiveEnabled());

    processor.session.requestBackup();
    advance (400.0);
    EXPECT_TRUE (processor.session.isLiveEnabled());
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::backupSaved));
    EXPECT_EQ (value (cutoffRow), 321);

    const int target = synth->parameterValue (portamentoRow) == 90 ? 40 : 90;
    setByUser (portamentoRow, target);
    advance (400.0);
    EXPECT_EQ (synth->parameterValue (portamentoRow), target);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackVerified));
}

// A second click while the first one's read is out is the same request: one
// file, and the line ends on it.
TEST_F (ManualBackupOnThePanel, ASecondClickWhileItsReadIsOutIsTheSameBackup)
{
    connectAndRead();
    synth->replyDelayMs = 20.0;

    processor.session.requestBackup();
    pass();
    ASSERT_EQ (processor.session.awaitedReply, 2);
    processor.session.requestBackup();
    advance (400.0);

    EXPECT_EQ (manualBackups().size(), 1);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::backupSaved));
}

// A refusal said between the two clicks of one backup: the second click is
// the same request taken, so the backup's outcome still ends the line.
TEST_F (ManualBackupOnThePanel, ARefusalBetweenItsTwoClicksGivesWayToItsOutcome)
{
    connectAndRead();
    synth->replyDelayMs = 20.0;

    processor.session.requestBackup();
    pass();
    ASSERT_EQ (processor.session.awaitedReply, 2);
    processor.session.requestRead();
    pass();
    tick();
    ASSERT_EQ (processor.getStatusText(), juce::String (SessionStatus::requestBusy));
    processor.session.requestBackup();
    advance (400.0);

    EXPECT_EQ (manualBackups().size(), 1);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::backupSaved));
}

namespace
{
struct PanelEditCase
{
    std::string name;
    bool knobOnTheSynth;    // during the backup's read, which is then read again
};

void PrintTo (const PanelEditCase& c, std::ostream* os) { *os << c.name; }

class PanelEditDuringABackup : public ManualBackupOnThePanel, public ::testing::WithParamInterface<PanelEditCase> {};
} // namespace

// Resonance turned on the panel while the backup waits for its read: the
// file holds the sound at the click, with the synthesizer's own move, and
// the edit goes out after it.
TEST_P (PanelEditDuringABackup, WaitsForTheBackupsDumpAndGoesOutAfter)
{
    const int resonance = findParameterIndex ("program.resonance");
    connectAndRead();
    synth->replyDelayMs = 20.0;
    const int edited = synth->parameterValue (resonance) == 700 ? 711 : 700;

    processor.session.requestBackup();
    pass();
    if (GetParam().knobOnTheSynth)
    {
        turnKnobOnSynth (cutoffRow, 321);
        ASSERT_TRUE (stepUntil ([&] { return processor.session.awaitedReply == 0; }));
        ASSERT_EQ (processor.getStatusText(), juce::String (SessionStatus::hardwareEditDuringRead));
    }
    const auto soundAtTheClick = synth->editBuffer();
    setByUser (resonance, edited);
    advance (400.0);

    const auto files = manualBackups();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (holdsTheSound (files[0], soundAtTheClick)) << "the backup holds another sound than the one at the click";
    EXPECT_EQ (synth->parameterValue (resonance), edited);
    EXPECT_EQ (value (resonance), edited);
}

INSTANTIATE_TEST_SUITE_P (Reads, PanelEditDuringABackup, ::testing::Values (
    PanelEditCase { "its_read_answered", false },
    PanelEditCase { "its_read_dropped_by_a_knob_on_the_synth", true }),
    [] (const ::testing::TestParamInfo<PanelEditCase>& info) { return info.param.name; });

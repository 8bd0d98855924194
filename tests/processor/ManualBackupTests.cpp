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

#include "ProcessorRig.h"

#include <unistd.h>

namespace
{
constexpr int cutoffRow = 0;
constexpr int portamentoRow = 3;

class ManualBackupOnThePanel : public ::testing::Test, protected ProcessorRig
{
protected:
    ManualBackupOnThePanel()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("kestro-panel-backup-" + juce::String ((int) ::getpid()));
        processor.session.backupFolder = folder;
    }

    ~ManualBackupOnThePanel() override { folder.deleteRecursively(); }

    // Time runs in 1 ms steps, one worker pass each, the timer taking the events.
    void advance (double ms)
    {
        for (double t = 0.0; t < ms; t += 1.0)
        {
            now = now + 1.0;
            pass();
            tick();
        }
    }

    juce::File folder;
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

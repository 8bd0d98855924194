/*
 * Drives the panel's function buttons through the ControlsRig fixture and checks what each one
 * changes: the editor's modes and help line, the commands posted to the session, the transport and
 * step-record state, and the MIDI the simulated synthesizer receives. Clicks go through click(),
 * lit and enabled states are read only after refresh(), and sent MIDI is judged after advance()
 * moves the simulated clock. Two helpers read results back: the kinds in the session's command
 * queue, and the receive times of messages with one status byte.
 */
#include "support/ControlsRig.h"

class FunctionButtons : public ControlsRig
{
protected:
    // Copies only the kind of each queued command, in queue order, so a test can compare the whole
    // sequence at once. The queue is read under sessionMutex, the lock the session keeps it under.
    std::vector<SessionCommandKind> postedCommands()
    {
        std::vector<SessionCommandKind> kinds;
        const std::lock_guard<std::mutex> lock (session().sessionMutex);
        for (const auto& c : session().commandQueue)
            kinds.push_back (c.kind);
        return kinds;
    }

    // Times at which the synthesizer received a message with this status byte.
    std::vector<double> receivedAt (uint8_t status)
    {
        std::vector<double> times;
        // Messages with no raw bytes are skipped before the first byte is read. Only that byte is
        // compared, which suits the one-byte realtime messages used here: 0xfa Start, 0xfc Stop
        // and 0xf8 Clock.
        for (const auto& r : synth->received())
            if (r.message.getRawDataSize() > 0 && r.message.getRawData()[0] == status)
                times.push_back (r.timeMs);
        return times;
    }
};

TEST_F (FunctionButtons, ModesAndTheirHelpLines)
{
    // Set before EXIT so that EXIT can be seen to take the encoder's program from the session: 42
    // here, checked below.
    session().currentProgram = 42;

    click (functionButton ("EDIT MODE"));
    EXPECT_TRUE (editor->editPage);
    EXPECT_FALSE (editor->encoderProgramMode);
    EXPECT_EQ (editor->hoverText, "PLUGIN EDIT PAGE / choose a parameter below");

    // A second click turns the edit page off again, but the encoder stays out of program mode.
    click (functionButton ("EDIT MODE"));
    EXPECT_FALSE (editor->editPage);
    EXPECT_FALSE (editor->encoderProgramMode);   // still stepping values until EXIT
    EXPECT_EQ (editor->hoverText, "PANEL VIEW");

    click (functionButton ("MOTION MODE"));
    EXPECT_TRUE (editor->motionMode);
    EXPECT_EQ (editor->hoverText, "MOTION / saved slot enable flags");

    // A marker value: SHIFT must leave the help line as it finds it.
    editor->hoverText = "unchanged";
    click (functionButton ("SHIFT"));
    EXPECT_TRUE (editor->shiftMode);
    EXPECT_EQ (editor->hoverText, "unchanged");
    // Read straight after the click, with no refresh() in between, so a rebinding done only on
    // refresh would fail here.
    EXPECT_EQ (kParameterTable[(size_t) editor->knobs[(size_t) editor->shapeKnob].row].id,
               std::string ("program.shift_shape_noise"));   // rebound at once, before any refresh

    // EXIT with the edit page open, step 5 selected and SHIFT on must clear all three and enter
    // program select at the session's program, 42. Motion mode, set above, is left on.
    click (functionButton ("EDIT MODE"));
    click (stepButton (5));
    click (functionButton ("EXIT"));
    EXPECT_FALSE (editor->editPage);
    EXPECT_FALSE (editor->shiftMode);
    EXPECT_EQ (editor->selectedStep, -1);
    EXPECT_TRUE (editor->encoderProgramMode);
    EXPECT_EQ (editor->encoderProgram, 42);
    EXPECT_TRUE (editor->motionMode);
    EXPECT_EQ (editor->hoverText, "PROGRAM SELECT / turn encoder or double-click for number");

    // Motion mode toggles off, and the help line then names the NOTE flags instead.
    click (functionButton ("MOTION MODE"));
    EXPECT_FALSE (editor->motionMode);
    EXPECT_EQ (editor->hoverText, "NOTE / step note on/off flags");

    // After refresh the LEDs follow the modes cleared by EXIT.
    refresh();
    EXPECT_FALSE (functionButton ("EDIT MODE").ledOn);
    EXPECT_FALSE (functionButton ("SHIFT").ledOn);
}

TEST_F (FunctionButtons, BackupAsksTheSessionForAManualBackup)
{
    // BACKUP is enabled only once a connection has been made and read, as the enabling test below
    // shows.
    connectAndRead();
    refresh();
    ASSERT_TRUE (functionButton ("BACKUP").isEnabled());

    click (functionButton ("BACKUP"));
    // Exactly one command, and of this kind. The backup file comes only once the session handles
    // it, hence the wait below.
    EXPECT_EQ (postedCommands(), std::vector<SessionCommandKind> { SessionCommandKind::ManualBackup });
    EXPECT_EQ (editor->hoverText, "WRITE / export a fresh SysEx backup; hardware preset overwrite is not enabled");

    ASSERT_TRUE (runUntil ([this] { return backups ("manual-backup").size() == 1; }));
    // A manual backup is filed under its own tag only, and no stored program on the synthesizer is
    // written.
    EXPECT_TRUE (backups ("before-buffer-edit").isEmpty());
    EXPECT_FALSE (synth->storedProgramWritten());
}

TEST_F (FunctionButtons, PlaySendsStartAfterTheRequestThenClockAndStopsWhenRunning)
{
    connectAndRead();
    synth->clearReceived();
    // A fixed start time, so the request time and the send times can be compared.
    now = 5000.0;

    click (functionButton ("PLAY"));
    // While the first request is still pending, a second click repeats it: pendingTransport stays
    // 1 instead of turning into a Stop.
    click (functionButton ("PLAY"));   // not taken yet: the same request again
    EXPECT_EQ (editor->hoverText, "Transport requested / XD external clock settings apply");
    EXPECT_EQ (session().pendingTransport.load(), 1);

    const double requestedAt = now;
    // 400 ms of simulated time, in which the session sends the Start and then Clock.
    advance (400.0, 1.0);
    const auto starts = receivedAt (0xfa);
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_NEAR (starts[0] - requestedAt, 150.0, 12.0);   // within the 10 ms live-send spacing and a pass
    EXPECT_TRUE (receivedAt (0xfc).empty());

    // Clock at the program's 120 BPM, in step with the Start.
    std::vector<double> ticks;
    for (double t : receivedAt (0xf8))
        if (t >= starts[0])
            ticks.push_back (t);
    ASSERT_GE (ticks.size(), 10u);
    EXPECT_LE (ticks.front() - starts[0], 1.0);
    // The mean gap is checked, not each one. At 24 clocks per quarter note and 120 BPM, 60000 /
    // (120 × 24) gives about 20.83 ms per tick, within 1 ms.
    EXPECT_NEAR ((ticks.back() - ticks.front()) / (double) (ticks.size() - 1), 60000.0 / (120.0 * 24.0), 1.0);

    refresh();
    EXPECT_TRUE (functionButton ("PLAY").ledOn);
    EXPECT_EQ (functionButton ("PLAY").ledColour.getARGB(), 0xffffa44fu);

    // A click while running asks for Stop. That is pendingTransport 0, the same value REC posts
    // below.
    click (functionButton ("PLAY"));
    EXPECT_EQ (session().pendingTransport.load(), 0);
    advance (50.0, 1.0);
    EXPECT_EQ (receivedAt (0xfc).size(), 1u);
    const auto ticksAtStop = receivedAt (0xf8).size();
    advance (200.0, 1.0);
    // No Clock follows the Stop: the tick count stays the same over the next 200 ms.
    EXPECT_EQ (receivedAt (0xf8).size(), ticksAtStop);

    refresh();
    EXPECT_FALSE (functionButton ("PLAY").ledOn);
}

TEST_F (FunctionButtons, RecOnRequestsStopAndStartsAtTheSelectedStep)
{
    connectAndRead();
    refresh();
    ASSERT_TRUE (functionButton ("REC").isEnabled());
    ASSERT_FALSE (session().transportRunning.load());
    synth->clearReceived();

    // REC on posts a Stop even though the transport is already stopped, and starts recording at
    // step 0.
    click (functionButton ("REC"));
    EXPECT_TRUE (session().stepRecordEnabled.load());
    EXPECT_EQ (session().pendingTransport.load(), 0);   // Stop, although nothing runs
    EXPECT_EQ (session().stepRecordStep.load(), 0);
    EXPECT_EQ (editor->hoverText, "STEP REC / play notes on XD; each note advances one step");
    advance (30.0);
    EXPECT_EQ (receivedAt (0xfc).size(), 1u);

    refresh();
    EXPECT_TRUE (functionButton ("REC").ledOn);

    // After stepButton (9) the session's step reads 8, one less than the button's number. It is
    // taken over when REC goes off.
    click (stepButton (9));
    click (functionButton ("REC"));
    EXPECT_FALSE (session().stepRecordEnabled.load());
    // -1 here, unlike the 0 (Stop) posted when REC was turned on.
    EXPECT_EQ (session().pendingTransport.load(), -1);
    EXPECT_EQ (session().stepRecordStep.load(), 8);
    EXPECT_EQ (editor->hoverText, "STEP REC off");

    click (functionButton ("REC"));
    EXPECT_EQ (session().stepRecordStep.load(), 8);   // on again: from the step clicked
}

TEST_F (FunctionButtons, RecAndRestAreDisabledUntilLiveSendIsOn)
{
    // Before connectAndRead there is no live send. REC, REST and BACKUP are greyed out, but PLAY
    // is not.
    refresh();
    EXPECT_FALSE (functionButton ("REC").isEnabled());
    EXPECT_FALSE (functionButton ("REST").isEnabled());
    EXPECT_FALSE (functionButton ("BACKUP").isEnabled());
    EXPECT_TRUE (functionButton ("PLAY").isEnabled());

    connectAndRead();
    refresh();
    EXPECT_TRUE (functionButton ("REC").isEnabled());
    EXPECT_TRUE (functionButton ("REST").isEnabled());
    EXPECT_TRUE (functionButton ("BACKUP").isEnabled());
}

TEST_F (FunctionButtons, FxOnTogglesTheShownBanksOnOffParameter)
{
    // The two banks' on/off rows start out different, delay on and mod off, so a toggle of the
    // wrong row would show.
    const int delayRow = findParameterIndex ("program.delay_on_off");
    const int modRow = findParameterIndex ("program.mod_fx_on_off");
    // Written into the image before setEditBuffer, so that the read in connectAndRead picks these
    // values up.
    image[(size_t) kParameterTable[(size_t) delayRow].byteOffset] = 1;
    image[(size_t) kParameterTable[(size_t) modRow].byteOffset] = 0;
    synth->setEditBuffer (image);
    connectAndRead();

    // Slider value 0 selects DELAY, which is item id 3 in the effectBank box.
    editor->effectBankSlider->setValue (0.0, juce::sendNotificationSync);   // lever down: DELAY
    ASSERT_EQ (editor->effectBank.getSelectedId(), 3);
    refresh();
    EXPECT_TRUE (functionButton ("FX ON").ledOn);

    editor->hoverText = "something";
    // FX ON flips only the shown bank's row, delay from 1 to 0, leaving mod at 0. It selects that
    // row and clears the help line.
    click (functionButton ("FX ON"));
    EXPECT_EQ (paramInt (*processor, "program.delay_on_off"), 0);
    EXPECT_EQ (paramInt (*processor, "program.mod_fx_on_off"), 0);
    EXPECT_EQ (editor->selectedParam, delayRow);
    EXPECT_TRUE (editor->hoverText.isEmpty());
    refresh();
    EXPECT_FALSE (functionButton ("FX ON").ledOn);

    click (functionButton ("FX ON"));
    EXPECT_EQ (paramInt (*processor, "program.delay_on_off"), 1);

    // As a user edit it goes to the synthesizer by live send.
    synth->clearReceived();
    // Only what is sent after clearReceived counts. The controller messages must equal
    // buildParameterMessages for that row and value, in number and in order.
    advance (50.0);
    const auto expected = buildParameterMessages (delayRow, 1);
    ASSERT_FALSE (expected.empty());
    std::vector<std::pair<int, int>> sent;
    for (const auto& r : synth->received())
        if (r.message.isController())
            sent.emplace_back (r.message.getControllerNumber(), r.message.getControllerValue());
    ASSERT_EQ (sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (sent[i], std::make_pair ((int) expected[i].controller, (int) expected[i].value));
}

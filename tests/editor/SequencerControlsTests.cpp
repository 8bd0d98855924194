/*
 * Drives the editor's step buttons, REST, tempo and octave controls against an emulated
 * synthesizer, checking the edits they queue and what reaches its edit buffer. Each test seeds
 * image, pushes it to the synthesizer and reads it with connectAndRead before clicking.
 * queuedEdits shows pending offset, mask and value triples, and completeWrite delivers them and
 * brings back the readback. Step n is bit (n-1)%8 of byte 170+(n-1)/8, motion slot s is bit 0 of
 * byte 174+2(s-1), and step n's record starts at 190+52(n-1).
 */
#include "support/ControlsRig.h"

class SequencerControls : public ControlsRig {};

TEST_F (SequencerControls, AToggledStepIsWrittenAfterItsBackupAndComesBackLit)
{
    connectAndRead();
    ASSERT_FALSE (stepButton (3).ledOn);

    // Step 3 is bit 2 of byte 170, hence 0x04; the click also selects index 2 for both the editor
    // and step recording.
    click (stepButton (3));
    EXPECT_EQ (editor->selectedStep, 2);
    EXPECT_EQ (session().stepRecordStep.load(), 2);
    EXPECT_EQ (editor->hoverText, "STEP 3 note toggle");

    // The sound as it was is on disk before the edited one goes out.
    bool backupFirst = true;
    // backupFirst turns false if any write is seen while no before-buffer-edit backup exists yet;
    // runUntil stops at the first write.
    ASSERT_TRUE (runUntil ([&]
    {
        if (editBufferWrites() > 0 && backups ("before-buffer-edit").isEmpty())
            backupFirst = false;
        return editBufferWrites() > 0;
    }));
    EXPECT_TRUE (backupFirst);

    const auto saved = backups ("before-buffer-edit");
    ASSERT_EQ (saved.size(), 1);
    juce::MemoryBlock file;
    ASSERT_TRUE (saved[0].loadFileAsData (file));
    // The backup must match, byte for byte, a dump of the unedited image on the synthesizer's
    // current channel.
    const auto unedited = EmulatedSynth::makeProgramDump (image, synth->channel.load());
    ASSERT_EQ (file.getSize(), (size_t) unedited.getRawDataSize());
    EXPECT_EQ (std::memcmp (file.getData(), unedited.getRawData(), file.getSize()), 0);

    EXPECT_EQ (synth->editBuffer()[170], 0x04);
    // The synthesizer already holds the bit, but the LED follows only the program read back, which
    // completeWrite brings.
    EXPECT_FALSE (stepButton (3).ledOn);   // not before the readback

    completeWrite();
    EXPECT_EQ (processor->lastReadProgram[170], 0x04);
    EXPECT_TRUE (stepButton (3).ledOn);
    EXPECT_EQ (editBufferWrites(), 1);
}

TEST_F (SequencerControls, TwoClicksBeforeTheReadbackToggleOnce)
{
    image[171] = 0x81;   // steps 9 and 16 on
    synth->setEditBuffer (image);
    connectAndRead();

    click (stepButton (16));
    advance (50.0);
    // The second click undoes the first while its write is pending, so one write leaves 0x01: step
    // 16 off, step 9 untouched.
    click (stepButton (16));
    completeWrite();

    EXPECT_EQ (synth->editBuffer()[171], 0x01);
    EXPECT_EQ (editBufferWrites(), 1);
    EXPECT_FALSE (stepButton (16).ledOn);
    EXPECT_TRUE (stepButton (9).ledOn);
}

TEST_F (SequencerControls, WhatAStepClickQueuesInEachMode)
{
    image[176] = 0x01;   // motion slot 2 on
    synth->setEditBuffer (image);
    connectAndRead();

    // An edit value of 0 clears the masked bit and a non-zero one sets it; slot 2 starts on, so
    // its toggle writes 0.
    struct Case { bool motion; bool rec; int step; std::vector<BufferEdit> edits; const char* help; };
    const Case cases[] = {
        { false, false, 1,  { { 170, 0x01, 0x01 } }, "STEP 1 note toggle" },
        { false, false, 12, { { 171, 0x08, 0x08 } }, "STEP 12 note toggle" },
        { true,  false, 1,  { { 174, 0x01, 1 } },    "MOTION SLOT 1 toggle" },
        { true,  false, 2,  { { 176, 0x01, 0 } },    "MOTION SLOT 2 toggle" },
        { true,  true,  4,  { { 180, 0x01, 1 } },    "MOTION SLOT 4 toggle" },   // REC does not matter to slots
        { true,  false, 5,  { { 170, 0x10, 0x10 } }, "STEP 5 note toggle" },     // only four slots
        { false, true,  7,  {},                      "" },                       // REC: selection only
    };
    for (const auto& c : cases)
    {
        editor->motionMode = c.motion;
        session().stepRecordEnabled = c.rec;
        editor->hoverText.clear();

        click (stepButton (c.step));

        SCOPED_TRACE ("step " + std::to_string (c.step) + (c.motion ? " motion" : "") + (c.rec ? " rec" : ""));
        expectEdits (queuedEdits(), c.edits);
        EXPECT_EQ (editor->hoverText, c.help);
        EXPECT_EQ (editor->selectedStep, c.step - 1);
        EXPECT_EQ (session().stepRecordStep.load(), c.step - 1);
        // No write completes between cases, so each toggle starts from the program as first read
        // and sees only its own edits.
        clearQueuedEdits();
    }
}

TEST_F (SequencerControls, NothingIsQueuedBeforeAProgramWasRead)
{
    // With no program read, the click still selects index 3 but queues nothing and shows no help
    // text.
    click (stepButton (4));
    EXPECT_EQ (editor->selectedStep, 3);
    EXPECT_TRUE (queuedEdits().empty());
    EXPECT_TRUE (editor->hoverText.isEmpty());
}

TEST_F (SequencerControls, RestClearsTheStepsVelocitiesAndInRecModeMovesOn)
{
    // Step 16's record starts at 190 + 52*15 = 970.
    const int record = 190 + 52 * 15;
    for (int k = 0; k < 8; ++k)
    {
        image[(size_t) (record + k)] = (uint8_t) (60 + k);            // notes stay
        image[(size_t) (record + 8 + k)] = (uint8_t) (100 + k);       // velocities go
        image[(size_t) (record + 16 + k)] = 0xb6;                     // bit 7 goes
    }
    image[171] = 0x80;
    synth->setEditBuffer (image);
    connectAndRead();

    // With REC on, a step click only selects, so REST then works on step 16.
    click (functionButton ("REC"));
    click (stepButton (16));
    EXPECT_TRUE (queuedEdits().empty());

    click (functionButton ("REST"));
    std::vector<BufferEdit> expected;
    for (int k = 0; k < 8; ++k)
    {
        expected.push_back ({ record + 8 + k, 0xff, 0 });
        expected.push_back ({ record + 16 + k, 0x80, 0 });
    }
    expectEdits (queuedEdits(), expected);
    // After REST in REC mode the record step goes from 15 on to 0, wrapping past the last step.
    EXPECT_EQ (session().stepRecordStep.load(), 0);
    EXPECT_EQ (editor->hoverText, "REST / step 16");

    completeWrite();
    const auto written = synth->editBuffer();
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (written[(size_t) (record + k)], 60 + k);
        EXPECT_EQ (written[(size_t) (record + 8 + k)], 0);
        // 0xb6 with bit 7 cleared is 0x36; byte 171 keeps step 16 on, since REST touches only the
        // record.
        EXPECT_EQ (written[(size_t) (record + 16 + k)], 0x36);
    }
    EXPECT_EQ (written[171], 0x80);
}

TEST_F (SequencerControls, RestOutsideRecModeWorksOnTheSelectedStepOrTheFirst)
{
    connectAndRead();

    click (stepButton (9));
    clearQueuedEdits();
    click (functionButton ("REST"));
    auto edits = queuedEdits();
    ASSERT_FALSE (edits.empty());
    // Step 9's velocities start at 190 + 52*8 + 8 = 614.
    EXPECT_EQ (edits.front().offset, 190 + 52 * 8 + 8);
    EXPECT_EQ (editor->hoverText, "REST / step 9");
    EXPECT_EQ (session().stepRecordStep.load(), 8);   // left where the click put it

    // After EXIT, REST works on step 1, whose velocities start at 198.
    click (functionButton ("EXIT"));
    clearQueuedEdits();
    click (functionButton ("REST"));
    edits = queuedEdits();
    ASSERT_FALSE (edits.empty());
    EXPECT_EQ (edits.front().offset, 190 + 8);
    EXPECT_EQ (editor->hoverText, "REST / step 1");
}

TEST_F (SequencerControls, TempoAndOctaveAreWrittenAsExactBytes)
{
    // Tempo is kept in tenths of a BPM: the low byte goes in 164 and the next four bits in the low
    // nibble of 165.
    image[165] = 0x54;   // tempo 120.0 with 5 in the upper bits, which must stay
    synth->setEditBuffer (image);
    connectAndRead();

    struct Case { double bpm; int low, high; const char* help; };
    // 300.0 gives 3000 = 0x0bb8, 10.0 gives 100 = 0x64, and 133.7 gives 1337 = 0x539, split into
    // low and high bytes.
    const Case cases[] = {
        { 300.0, 0xb8, 0x0b, "TEMPO / 300.0 BPM" },
        { 10.0,  0x64, 0x00, "TEMPO / 10.0 BPM" },
        { 133.7, 0x39, 0x05, "TEMPO / 133.7 BPM" },
    };
    for (const auto& c : cases)
    {
        const double before = juce::Time::getMillisecondCounterHiRes();
        editor->tempoSlider->setValue (c.bpm, juce::sendNotificationSync);
        EXPECT_GE (editor->lastTempoEditMs, before);
        EXPECT_EQ (editor->hoverText, c.help);
        expectEdits (queuedEdits(), { { 164, 0xff, c.low }, { 165, 0x0f, c.high } });

        completeWrite();
        EXPECT_EQ (synth->editBuffer()[164], c.low) << c.bpm;
        // The 0x0f mask keeps the upper nibble 5 from the seeded 0x54.
        EXPECT_EQ (synth->editBuffer()[165], 0x50 | c.high) << c.bpm;
    }

    struct OctaveCase { int octave; int byte; const char* help; };
    // The octave goes into byte 16 offset by 2, so -2 writes 0 and 2 writes 4.
    const OctaveCase octaves[] = { { -2, 0, "KEYBOARD OCTAVE / -2" }, { 2, 4, "KEYBOARD OCTAVE / 2" } };
    for (const auto& c : octaves)
    {
        editor->octaveSlider->setValue (c.octave, juce::sendNotificationSync);
        EXPECT_EQ (editor->hoverText, c.help);
        expectEdits (queuedEdits(), { { 16, 0xff, c.byte } });
        completeWrite();
        EXPECT_EQ (synth->editBuffer()[16], c.byte);
    }
}

TEST_F (SequencerControls, ARefusedTempoEditStillHoldsTheKnobAgainstTheRefresh)
{
    connectAndRead();
    session().liveEnabled = false;   // the session refuses every list now

    editor->tempoSlider->setValue (250.0, juce::sendNotificationSync);
    EXPECT_TRUE (queuedEdits().empty());
    EXPECT_EQ (editor->hoverText, "TEMPO / 250.0 BPM");

    // Within the hold window the refresh leaves the knob at 250 even though nothing was written.
    refresh();
    EXPECT_DOUBLE_EQ (editor->tempoSlider->getValue(), 250.0);

    // Moving the edit stamp 1501 ms back lets the refresh return the knob to the program's 120.0.
    editor->lastTempoEditMs = juce::Time::getMillisecondCounterHiRes() - 1501.0;
    refresh();
    EXPECT_DOUBLE_EQ (editor->tempoSlider->getValue(), 120.0);
}

/*
 * Tests how the processor takes what the device session posts: explicit and quiet reads of the
 * synthesizer's program, a restored state, knob edits made on the synthesizer, controller messages
 * and the 60 Hz timer. Each test drives the ProcessorRig fixture by connecting and reading, moving
 * the shared clock `now`, letting the worker run with pass() and then taking the posted events
 * with tick(). GestureLog listens to the processor and stamps each gesture begin and end with that
 * same clock, so gesture timing can be checked to the half millisecond. Several tests also check
 * that values coming from the synthesizer are not counted as user edits and are not sent back to
 * it.
 */
#include "ProcessorRig.h"
#include "support/EditorSetup.h"

namespace
{
    // Row indices into kParameterTable; each test names its parameters only through these rows.
    constexpr int cutoffRow = 0;
    constexpr int portamentoRow = 3;
    constexpr int voiceModeTypeRow = 5;
    constexpr int vco1WaveRow = 6;

    class SessionEvents : public ::testing::Test, protected ProcessorRig
    {
    protected:
        // A negative readProgramValue result marks a byte the read leaves alone, so the row keeps
        // its earlier value. In the first test the out-of-range wave byte 7 keeps the user's value
        // 1.
        int expectedAfterRead (const ProgramData& program, int row, int valueBefore)
        {
            const int read = readProgramValue (program, row);
            return read >= 0 ? read : valueBefore;
        }
    };

    // Records the change gestures the processor opens and closes, per parameter.
    struct GestureLog : juce::AudioProcessorListener
    {
        // row is the parameter index from the callback, begin tells a begin from an end, and atMs
        // is the clock's value at the callback.
        struct Entry { int row; bool begin; double atMs; };

        // Registers on construction and unregisters in the destructor, so the log must not outlive
        // the processor. It keeps only a reference to the clock and reads it at each callback.
        GestureLog (juce::AudioProcessor& p, const std::atomic<double>& clockMs) : processor (p), now (clockMs) { processor.addListener (this); }
        ~GestureLog() override { processor.removeListener (this); }

        // Value changes and other processor changes are ignored; only gestures are logged.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { entries.push_back ({ index, true, now }); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { entries.push_back ({ index, false, now }); }

        // Returns a copy of one row's entries in callback order.
        std::vector<Entry> of (int row) const
        {
            std::vector<Entry> result;

            for (const auto& e : entries)
                if (e.row == row)
                    result.push_back (e);

            return result;
        }

        juce::AudioProcessor& processor;
        const std::atomic<double>& now;
        std::vector<Entry> entries;
    };
}

TEST_F (SessionEvents, ExplicitReadSetsEveryRowInRangeWithoutSendingItBack)
{
    // Writes 7 into the wave byte, outside its 0..2 range, so the read must leave that row at the
    // user's value 1 while every other row follows the image.
    image[(size_t) kParameterTable[vco1WaveRow].byteOffset] = 7;    // out of range: 0..2
    synth->setEditBuffer (image);
    setByUser (vco1WaveRow, 1);
    const auto countersBefore = editCounter (vco1WaveRow);

    connectAndRead();

    for (int row = 0; row < kParameterCount; ++row)
    {
        // Before the read, the wave row holds the user's 1 and every other row holds its default.
        const int before = row == vco1WaveRow ? 1 : kParameterTable[(size_t) row].defaultValue;
        EXPECT_EQ (value (row), expectedAfterRead (image, row, before)) << kParameterTable[(size_t) row].id;
    }

    EXPECT_EQ (value (vco1WaveRow), 1);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::valuesRead));
    EXPECT_TRUE (processor.snapshotValid);
    EXPECT_EQ (processor.lastReadProgram, image);

    // Values from the synthesizer are neither counted as user edits nor sent back.
    EXPECT_EQ (editCounter (vco1WaveRow), countersBefore);
    // Three passes give the worker room to send anything it queued; zero control changes means
    // nothing was echoed.
    pass (3);
    EXPECT_EQ (controlChangesReceivedBySynth(), 0);
}

TEST_F (SessionEvents, ExplicitReadLeavesRowsTheUserEditedSinceTheRequest)
{
    connect();
    pass();    // identity request answered
    // The user edit below lands between the dump's arrival and its handling.
    pass();    // program requested, the dump has arrived but is not yet handled
    ASSERT_FALSE (processor.session.isReady());

    // Always differs from the image value, for example image 2 gives user 3, so keeping it cannot
    // happen by chance.
    const int userValue = (readProgramValue (image, voiceModeTypeRow) + 1) % 5;
    setByUser (voiceModeTypeRow, userValue);
    pass();
    ASSERT_TRUE (processor.session.isLiveEnabled());
    tick();

    EXPECT_EQ (value (voiceModeTypeRow), userValue);

    for (int row = 0; row < kParameterCount; ++row)
    {
        if (row == voiceModeTypeRow)
            continue;

        EXPECT_EQ (value (row), expectedAfterRead (image, row, kParameterTable[(size_t) row].defaultValue))
                << kParameterTable[(size_t) row].id;
    }
}

TEST_F (SessionEvents, QuietPollStoresTheProgramButChangesNoParameter)
{
    connectAndRead();
    const int cutoffAsRead = value (cutoffRow);
    const auto patchAsRead = processor.lastReadPatch;

    auto changed = image;
    // Flips one bit of the cutoff byte so the synthesizer's program no longer matches what was
    // read.
    changed[(size_t) kParameterTable[cutoffRow].byteOffset] ^= 0x10;
    synth->setEditBuffer (changed);

    // 1300 ms on, a quiet poll runs in the next passes and stores the changed program without
    // touching any parameter.
    now = now + 1300.0;
    pass (3);
    tick();

    EXPECT_EQ (processor.lastReadProgram, changed);
    EXPECT_NE (processor.lastReadPatch, patchAsRead);
    EXPECT_EQ (value (cutoffRow), cutoffAsRead);
    // Shows the image really carries another cutoff, so the unchanged value is not a coincidence.
    EXPECT_NE (readProgramValue (changed, cutoffRow), cutoffAsRead);
}

TEST_F (SessionEvents, RestoredStateDropsSnapshotsAndHardwareEditsUntilConnect)
{
    connectAndRead();
    const auto state = savedState();
    const int portamentoAsRead = value (portamentoRow);

    // Queued by the session before the state is restored, taken after it.
    auto changed = image;
    changed[(size_t) kParameterTable[cutoffRow].byteOffset] ^= 0x10;
    synth->setEditBuffer (changed);
    now = now + 1300.0;
    pass (3);                                                        // a quiet poll's snapshot
    turnKnobOnSynth (portamentoRow, (portamentoAsRead + 40) % 128);
    sendFromSynth (juce::MidiMessage::pitchWheel (1, 16383));

    // Restoring discards the queued poll snapshot and the knob value, while the pitch wheel still
    // moves joystickX to 1.0.
    restore (state);
    tick();

    EXPECT_EQ (value (portamentoRow), portamentoAsRead);
    EXPECT_EQ (processor.lastReadProgram, image);
    EXPECT_EQ (processor.joystickX, 1.0f);

    pass();
    tick();
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::stateLoaded));
    EXPECT_FALSE (processor.session.isReady());

    // The next connect takes hardware values again, the knob moved meanwhile included.
    connectAndRead();
    const auto onSynth = synth->editBuffer();
    EXPECT_EQ (processor.lastReadProgram, onSynth);
    EXPECT_EQ (value (cutoffRow), readProgramValue (changed, cutoffRow));
    EXPECT_EQ (value (portamentoRow), (portamentoAsRead + 40) % 128);
    turnKnobOnSynth (portamentoRow, 99);
    tick();
    EXPECT_EQ (value (portamentoRow), 99);
}

TEST_F (SessionEvents, DeviceEditsOfOneRowMakeOneGestureClosing350MsAfterTheLast)
{
    connectAndRead();
    GestureLog gestures (processor, now);
    const auto counterBefore = editCounter (portamentoRow);
    const double start = now;

    for (int step = 0; step < 4; ++step)
    {
        now = start + 100.0 * step;
        turnKnobOnSynth (portamentoRow, 10 + 10 * step);
        tick();
        EXPECT_EQ (value (portamentoRow), 10 + 10 * step);
    }

    // The four turns fall at start + 0, 100, 200 and 300 ms with values 10, 20, 30 and 40, all in
    // one gesture.
    const double lastEdit = start + 300.0;
    now = lastEdit + 350.0;
    // At exactly 350 ms after the last edit the gesture is still open: only its begin is logged.
    tick();
    ASSERT_EQ (gestures.of (portamentoRow).size(), 1u);

    // Half a millisecond later it closes, so closing needs more than 350 ms since the last edit.
    now = lastEdit + 350.5;
    tick();
    const auto log = gestures.of (portamentoRow);
    ASSERT_EQ (log.size(), 2u);
    EXPECT_TRUE (log[0].begin);
    EXPECT_EQ (log[0].atMs, start);
    EXPECT_FALSE (log[1].begin);
    EXPECT_EQ (log[1].atMs, lastEdit + 350.5);
    EXPECT_FALSE (processor.gestureActive[portamentoRow]);
    EXPECT_EQ (processor.lastHardwareRow, portamentoRow);
    // Only the portamento row opened a gesture.
    EXPECT_EQ (gestures.entries.size(), 2u);

    // The synthesizer's own values are not sent back to it.
    EXPECT_EQ (editCounter (portamentoRow), counterBefore);
    pass (3);
    EXPECT_EQ (controlChangesReceivedBySynth(), 0);
}

TEST_F (SessionEvents, DeviceEditsOfTwoRowsMakeIndependentGestures)
{
    connectAndRead();
    GestureLog gestures (processor, now);
    const double start = now;

    turnKnobOnSynth (portamentoRow, 20);
    tick();
    now = start + 300.0;
    turnKnobOnSynth (cutoffRow, 800);
    tick();
    EXPECT_EQ (processor.lastHardwareRow, cutoffRow);

    // At 351 ms portamento's gesture has closed, while cutoff, edited only 51 ms ago, stays open:
    // each row keeps its own 350 ms window.
    now = start + 351.0;
    tick();
    EXPECT_FALSE (processor.gestureActive[portamentoRow]);
    EXPECT_TRUE (processor.gestureActive[cutoffRow]);

    now = start + 651.0;
    tick();
    EXPECT_FALSE (processor.gestureActive[cutoffRow]);
    ASSERT_EQ (gestures.of (portamentoRow).size(), 2u);
    ASSERT_EQ (gestures.of (cutoffRow).size(), 2u);
    EXPECT_EQ (gestures.of (cutoffRow)[0].atMs, start + 300.0);
    EXPECT_EQ (gestures.of (cutoffRow)[1].atMs, start + 651.0);
    EXPECT_EQ (value (cutoffRow), 800);
}

TEST_F (SessionEvents, ControllerValuesMoveTheJoystickAndVolumeDisplays)
{
    connectAndRead();

    struct PitchCase { int wheel; float x; };

    // The wheel's ends map to exactly 1 and -1, and 8192 gives a small positive value rather than
    // 0; all are compared exactly.
    for (const auto& c : { PitchCase { 16383, 1.0f }, PitchCase { 0, -1.0f }, PitchCase { 8192, 0.00006103515625f } })
    {
        sendFromSynth (juce::MidiMessage::pitchWheel (1, c.wheel));
        tick();
        EXPECT_EQ (processor.joystickX, c.x) << c.wheel;
    }

    // Controller 1 drives joystickY up to 1 and controller 2 drives it down to -1, each tried with
    // the other at 0.
    sendFromSynth (juce::MidiMessage::controllerEvent (1, 2, 0));
    sendFromSynth (juce::MidiMessage::controllerEvent (1, 1, 127));
    tick();
    EXPECT_EQ (processor.joystickY, 1.0f);

    sendFromSynth (juce::MidiMessage::controllerEvent (1, 1, 0));
    sendFromSynth (juce::MidiMessage::controllerEvent (1, 2, 127));
    tick();
    EXPECT_EQ (processor.joystickY, -1.0f);

    // The volume messages are sent through the simulated synthesizer and awaited before the pass,
    // so the worker takes them all in one pass.
    for (const auto& message : buildVolumeMessages (9000))
        synth->sendFromSynth (juce::MidiMessage::controllerEvent (1, message.controller, message.value));
    ASSERT_TRUE (synth->waitUntilDelivered());
    pass();
    tick();
    EXPECT_EQ (processor.masterVolume, 9000);
}

// With nothing coming from the session the 60 Hz timer stops; the next event
// starts it again, so what the session posts is still taken.
TEST_F (SessionEvents, TheTimerSleepsWhileNothingComesAndWakesForTheNextEvent)
{
    connectAndRead();
    processor.startTimerHz (60);
    tick();
    // One tick with nothing pending is enough to stop the timer.
    EXPECT_FALSE (processor.isTimerRunning());

    processor.session.disconnect();
    pass();
    // The status can only arrive if the disconnect's event restarted the stopped timer while the
    // message loop is pumped.
    pumpUntil ([&] { return processor.getStatusText() == SessionStatus::disconnected; }, 2000);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::disconnected));
}

// An open device gesture keeps the timer running until it closes, whoever opened it.
TEST_F (SessionEvents, TheTimerStaysAwakeUntilADeviceGestureCloses)
{
    connectAndRead();
    processor.startTimerHz (60);
    turnKnobOnSynth (cutoffRow, 300);
    tick();
    tick();
    EXPECT_TRUE (processor.isTimerRunning());

    // 400 ms on, past the 350 ms window, the first tick closes the gesture and the second finds
    // nothing open and stops the timer.
    now = now + 400.0;
    tick();
    tick();
    EXPECT_FALSE (processor.isTimerRunning());

    // A hardware value with its gesture flag set restarts the timer at once, without waiting for a
    // tick.
    processor.setParameterFromHardware (cutoffRow, 500, true);
    EXPECT_TRUE (processor.isTimerRunning());
}

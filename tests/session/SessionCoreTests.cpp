/*
 * Unit tests that drive a DeviceSession one pass at a time through the SteppedSession fixture,
 * with no worker thread, against an emulated synthesizer that reads the same clock. Each test sets
 * session fields directly, runs passes with pass or passAt, then compares what the synthesizer
 * received and which status texts were queued. The groups cover the caps on the input and event
 * queues, which commands are accepted or refused, the gates that hold live sends and quiet polls,
 * and the reset done by disconnect and by destruction. Because pass waits until the synthesizer's
 * immediate answers are delivered, an answer provoked by one pass is seen by the next. The last
 * test runs the real worker thread instead.
 */
#include "support/SteppedSession.h"

#include <thread>

namespace
{
// Adds to the stepped fixture a count of the live rows still waiting to be sent.
class Core : public SteppedSession
{
protected:
    // Counts pendingSends entries holding zero or more; -1 marks a row with nothing waiting, as
    // the drop tests below expect after a reset.
    int pendingRows()
    {
        int n = 0;
        for (auto& send : session->pendingSends)
            n += send.load() >= 0 ? 1 : 0;
        return n;
    }
};

// Copies the raw bytes, status byte included, so a received message compares directly with the
// byte vectors the fixture builds.
Bytes bytesOf (const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}
} // namespace

//==============================================================================
// Queues and their caps

TEST_F (Core, The257thIncomingMessageIsDroppedAndTheSessionDisconnectsAfterHandlingThe256)
{
    // With the synthesizer silent, nothing answers on its own; the test feeds the input callback
    // itself.
    synth->silent = true;
    connect();
    // Takes and discards the texts the connect queued, so later comparisons see only this test's
    // texts.
    statuses();

    // An identity reply and then 255 short SysEx messages bring the queue to exactly 256, its cap.
    session->handleIncomingMidiMessage (nullptr, identityReply (0));
    for (int i = 1; i < 256; ++i)
        session->handleIncomingMidiMessage (nullptr, sysEx ({ 0x7d, 0x01 }));
    // Clock and active sensing arrive while the queue is full, but neither is queued nor raises
    // the overflow flag.
    session->handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
    session->handleIncomingMidiMessage (nullptr, juce::MidiMessage (0xfe));
    EXPECT_EQ (session->incomingMidi.size(), 256u);
    EXPECT_FALSE (session->queueOverflow.load()) << "clock and active sensing never fill the queue";

    // The 257th queued message finds 256 waiting: it is dropped and only the flag is raised.
    session->handleIncomingMidiMessage (nullptr, sysEx ({ 0x7d, 0x02 }));
    EXPECT_EQ (session->incomingMidi.size(), 256u);
    EXPECT_TRUE (session->queueOverflow.load());

    // The wire still holds the identity request from connect. This pass handles the identity
    // reply, which for device id 0 sends the channel 1 dump request, and then acts on the flag by
    // disconnecting and clearing it.
    passAt (now + 1.0);
    EXPECT_EQ (wire(), (std::vector<Bytes> { identityRequestBytes, dumpRequestBytes (1) }))
        << "the first message taken was handled before the disconnect";
    EXPECT_EQ (statuses(), (std::vector<juce::String> { "Reading current XD sound...",
                                                        "MIDI queue overflow. Reconnect and read again." }));
    expectDisconnected();
    EXPECT_FALSE (session->queueOverflow.load());
}

TEST_F (Core, AFullEventQueueDisconnectsUntilTheEventsAreTaken)
{
    // With a cap of 256, the 257th status is dropped and sets the overflow flag.
    for (int i = 0; i < 257; ++i)
        session->pushStatus ("status " + juce::String (i));
    EXPECT_EQ (session->eventQueue.size(), 256u);
    EXPECT_TRUE (session->queueOverflow.load());

    // This pass acts on the overflow while all 256 statuses still wait in the queue.
    pass();
    const auto events = session->takeEvents();
    ASSERT_EQ (events.size(), 256u);
    EXPECT_EQ (events.front().text, "status 0");
    EXPECT_EQ (events.back().text, "status 255") << "the overflow text found the queue full as well";

    // With the queue emptied, this pass pushes the overflow text. The pass after pushes nothing,
    // so the text goes out once after it has room.
    pass();
    EXPECT_EQ (statuses(), std::vector<juce::String> { "MIDI queue overflow. Reconnect and read again." });
    pass();
    EXPECT_TRUE (statuses().empty());
}

TEST_F (Core, TheInputCallbackCountsClockOnlyWhileTheSynthesizersTransportRuns)
{
    auto tick = [this] { session->handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock()); };
    // Transport not running: the tick is not counted.
    tick();
    session->transportRunning = true;
    // Running, but a start request still outstanding: clock is still not counted.
    session->transportRequested = true;
    tick();
    EXPECT_EQ (session->clockTicks.load(), 0);

    // Only once the request has cleared does each tick add one.
    session->transportRequested = false;
    tick();
    tick();
    EXPECT_EQ (session->clockTicks.load(), 2);

    // Active sensing is not queued at all, while a note-on is.
    session->handleIncomingMidiMessage (nullptr, juce::MidiMessage (0xfe));
    EXPECT_TRUE (session->incomingMidi.empty());
    session->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (uint8_t) 100));
    EXPECT_EQ (session->incomingMidi.size(), 1u);
}

TEST_F (Core, TakenEditsMergeByOffsetAndMaskAndMoveTheSettleTime)
{
    // Appends under sessionMutex, as a producing thread would, for the next pass to take.
    auto post = [this] (std::vector<BufferEdit> edits)
    {
        const std::lock_guard<std::mutex> lock (session->sessionMutex);
        session->incomingEdits.insert (session->incomingEdits.end(), edits.begin(), edits.end());
    };

    // Entries with the same offset and mask merge, so the third replaces the first's value 1 with
    // 3, while mask 0x0f at the same offset stays a separate entry.
    post ({ { 200, 0xff, 1 }, { 200, 0x0f, 2 }, { 200, 0xff, 3 } });
    pass();
    // Taking edits sets the settle time 180 ms after the pass that took them.
    EXPECT_EQ (session->editSettleMs, now + 180.0);

    post ({ { 300, 0xff, 4 } });
    post ({ { 200, 0x0f, 5 } });
    // The second pass also takes edits, so the settle time moves to its own time plus 180 ms.
    passAt (now + 50.0);
    EXPECT_EQ (session->editSettleMs, now + 180.0);
    EXPECT_TRUE (session->incomingEdits.empty());

    // Each entry keeps the place of its first arrival and takes the newest value: {200, 0x0f}
    // stays second with 5, even though offset 300 was posted before that value.
    const std::vector<std::array<int, 3>> expected { { 200, 0xff, 3 }, { 200, 0x0f, 5 }, { 300, 0xff, 4 } };
    std::vector<std::array<int, 3>> pending;
    for (const auto& e : session->pendingEdits)
        pending.push_back ({ e.offset, e.mask, e.value });
    EXPECT_EQ (pending, expected);

    const double settle = session->editSettleMs;
    passAt (now + 10.0);
    EXPECT_EQ (session->editSettleMs, settle) << "a pass that takes nothing leaves the settle time";
}

//==============================================================================
// Commands

TEST_F (Core, CommandsRunInOrderAndReadsAreRefusedUnlessReadyAndIdle)
{
    // Commands given while disconnected run in order on one pass. The disconnect reports itself,
    // read and backup are both refused with the busy text, and the restored state asks for a
    // reconnect.
    session->disconnect();
    session->requestRead();
    session->requestBackup();
    session->notifyStateRestored();
    pass();
    EXPECT_EQ (statuses(), (std::vector<juce::String> {
                               "Disconnected.",
                               "Request busy, offline, or disconnected. Wait for completion, then retry.",
                               "Request busy, offline, or disconnected. Wait for completion, then retry.",
                               "Project state loaded; reconnect to read the XD and enable live editing." }));

    // Identifying: a reply is awaited.
    synth->silent = true;
    // Connected, but the silent synthesizer leaves identification awaiting its reply.
    connect();
    statuses();
    session->liveEnabled = true;
    // A waiting row and live send being on show that a refused read leaves both untouched, and
    // that a refused backup sets no flag.
    session->pendingSends[7] = 33;
    session->requestRead();
    session->requestBackup();
    pass();
    EXPECT_EQ (statuses(), (std::vector<juce::String> {
                               "Request busy, offline, or disconnected. Wait for completion, then retry.",
                               "Request busy, offline, or disconnected. Wait for completion, then retry." }));
    EXPECT_TRUE (session->liveEnabled.load());
    EXPECT_EQ (session->pendingSends[7].load(), 33);
    EXPECT_FALSE (session->backupRequested);
}

TEST_F (Core, ReadDropsWhatWaitsAndRequestsAnExplicitRead)
{
    forceReadyAndLive();
    // State a read must clear: a waiting row, an expected value and the sent-since-read flag. Row
    // 3's edit counter must be copied into editCountersAtRead.
    session->pendingSends[3] = 4;
    session->expectedValues[3] = 4;
    session->sentSinceRead = true;
    session->editCounters[3] = 6;

    session->requestRead();
    // One pass turns live send off, drops waiting rows and expected values, marks the read
    // explicit, sets awaitedReply to 2 and sends the channel 1 dump request.
    pass();
    EXPECT_FALSE (session->liveEnabled.load());
    EXPECT_EQ (pendingRows(), 0);
    EXPECT_EQ (session->expectedValues[3], -1);
    EXPECT_TRUE (session->explicitRead);
    EXPECT_EQ (session->awaitedReply, 2);
    EXPECT_EQ (session->editCountersAtRead[3], 6);
    EXPECT_EQ (wire(), std::vector<Bytes> { dumpRequestBytes (1) });
    EXPECT_EQ (statuses(), std::vector<juce::String> { "Reading current XD sound..." });
}

TEST_F (Core, ManualBackupRequestsAPlainReadAndKeepsLiveSend)
{
    forceReadyAndLive();
    // A backup asks for an ordinary read, neither explicit nor quiet, so live send stays on.
    session->requestBackup();
    pass();
    EXPECT_TRUE (session->backupRequested);
    EXPECT_FALSE (session->explicitRead);
    EXPECT_FALSE (session->quietRead);
    EXPECT_TRUE (session->liveEnabled.load());
    EXPECT_EQ (wire(), std::vector<Bytes> { dumpRequestBytes (1) });
    EXPECT_EQ (statuses(), std::vector<juce::String> { "Reading current XD sound..." });
}

//==============================================================================
// The live block, readback and poll gates

TEST_F (Core, LiveBatchesTakeFourRowsRoundRobinAtLeast10msApart)
{
    forceReadyAndLive();
    // Starting at row 88 of the 92 rows, the round robin wraps. The first batch takes 88 to 91,
    // the second 0 to 3, and the third 4 and 5.
    session->nextLiveRow = 88;
    for (int row : { 88, 89, 90, 91, 0, 1, 2, 3, 4, 5 })
        session->pendingSends[(size_t) row] = 1;

    // After the first batch, six rows remain and the next batch starts at row 0.
    passAt (now + 1.0);
    const double first = now;
    EXPECT_EQ (pendingRows(), 6);
    EXPECT_EQ (session->pendingSends[91].load(), -1);
    EXPECT_EQ (session->pendingSends[0].load(), 1);
    EXPECT_EQ (session->nextLiveRow, 0);

    // 9.5 ms is short of the 10 ms spacing, so nothing goes.
    passAt (first + 9.5);
    EXPECT_EQ (pendingRows(), 6);

    // At exactly 10 ms, rows 0 to 3 go and nextLiveRow moves to 4.
    passAt (first + 10.0);
    EXPECT_EQ (pendingRows(), 2);
    EXPECT_EQ (session->nextLiveRow, 4);

    // Only two rows remain, fewer than a batch, so the scan goes round to the row it began at.
    passAt (first + 20.0);
    EXPECT_EQ (pendingRows(), 0);
    EXPECT_EQ (session->nextLiveRow, 4) << "the last batch looked at all 92 rows once";
}

// A named change that shuts one gate of the session. Several parameterised suites share it, and
// CaseName uses the name for the test case.
struct ClosedGate
{
    const char* name;
    std::function<void (DeviceSession&)> close;
};

// Runs the gate test once for each ClosedGate in the instantiation below.
class LiveGate : public Core, public ::testing::WithParamInterface<ClosedGate>
{
};

TEST_P (LiveGate, KeepsEveryRequestWaitingWhileClosed)
{
    forceReadyAndLive();
    GetParam().close (*session);
    session->pendingSends[10] = 50;
    // Any value other than -1 counts as waiting; the check is only that it stays unchanged.
    session->pendingJoystick = 8192 << 16;
    session->pendingMasterVolume = 100;
    session->pendingTransport = 1;

    // The second pass comes 20 ms after the first, past the 10 ms batch spacing, so an open gate
    // would have sent.
    passAt (now + 1.0);
    passAt (now + 20.0);
    EXPECT_EQ (session->pendingSends[10].load(), 50);
    EXPECT_EQ (session->pendingJoystick.load(), 8192 << 16);
    EXPECT_EQ (session->pendingMasterVolume.load(), 100);
    EXPECT_EQ (session->pendingTransport.load(), 1);
}

// Each case closes one gate: live send off, a reply awaited with a deadline 2500 ms ahead, a write
// at state 1, or program 7 loading.
INSTANTIATE_TEST_SUITE_P (
    Session, LiveGate,
    ::testing::Values (
        ClosedGate { "LiveOff", [] (DeviceSession& s) { s.liveEnabled = false; } },
        ClosedGate { "ReplyAwaited", [] (DeviceSession& s) { s.awaitedReply = 2; s.replyDeadlineMs = s.nowMs() + 2500.0; } },
        ClosedGate { "WriteUnderWay", [] (DeviceSession& s) { s.writeState = 1; } },
        ClosedGate { "ProgramChangeUnderWay", [] (DeviceSession& s) { s.loadingProgram = 7; } }),
    CaseName());

TEST_F (Core, OfflineRenderingDropsEveryPendingRequest)
{
    forceReadyAndLive();
    session->pendingSends[10] = 50;
    session->pendingJoystick = 1;
    session->pendingMasterVolume = 100;
    session->pendingTransport = 1;
    session->pendingProgram = 9;
    session->pendingEdits.push_back ({ 200, 0xff, 1 });
    session->sendingClock = true;
    session->stepRecordEnabled = true;
    // A start time is pending; offline it must fall back to 0.
    session->startAtMs = now + 5.0;

    // Offline, the next pass discards every waiting request and stops clock and step recording,
    // sending nothing at all.
    session->nonRealtime = true;
    passAt (now + 1.0);
    EXPECT_EQ (pendingRows(), 0);
    EXPECT_EQ (session->pendingJoystick.load(), -1);
    EXPECT_EQ (session->pendingMasterVolume.load(), -1);
    EXPECT_EQ (session->pendingTransport.load(), -1);
    EXPECT_EQ (session->pendingProgram.load(), -1);
    EXPECT_TRUE (session->pendingEdits.empty());
    EXPECT_FALSE (session->sendingClock);
    EXPECT_FALSE (session->stepRecordEnabled.load());
    EXPECT_EQ (session->startAtMs, 0.0);
    EXPECT_TRUE (wire().empty());
}

// One readback case: the ready, live, sent-since-read and write state to set, whether the read
// must be explicit, and the status it pushes.
struct Readback
{
    const char* name;
    bool ready, live, sentSinceRead;
    int writeState;
    bool expectExplicit;
    const char* status;
};

class ReadbackStep : public Core, public ::testing::WithParamInterface<Readback>
{
};

TEST_P (ReadbackStep, RequestsTheReadWhenDue)
{
    const auto& c = GetParam();
    forceReadyAndLive();
    session->ready = c.ready;
    session->liveEnabled = c.live;
    session->sentSinceRead = c.sentSinceRead;
    session->writeState = c.writeState;
    // The readback is due 150 ms ahead: nothing goes at 149 ms, and the dump request goes at 150.
    session->readbackAtMs = now + 150.0;

    passAt (now + 149.0);
    EXPECT_TRUE (wire().empty());

    passAt (now + 1.0);
    EXPECT_EQ (wire(), std::vector<Bytes> { dumpRequestBytes (1) });
    EXPECT_EQ (session->readbackAtMs, 0.0);
    EXPECT_EQ (session->awaitedReply, 2);
    EXPECT_EQ (session->explicitRead, c.expectExplicit);
    EXPECT_EQ (statuses(), std::vector<juce::String> { c.status });
}

// The read stays plain only while ready and live with no write at state 2; any of those failing
// makes it explicit. The readback text replaces the reading text only after sends.
INSTANTIATE_TEST_SUITE_P (
    Session, ReadbackStep,
    ::testing::Values (
        Readback { "ReadyAndLive", true, true, false, 0, false, "Reading current XD sound..." },
        Readback { "AfterSends", true, true, true, 0, false, "Reading back applied controls..." },
        Readback { "NotReady", false, false, false, 0, true, "Reading current XD sound..." },
        Readback { "LiveOff", true, false, false, 0, true, "Reading current XD sound..." },
        Readback { "VerifyingAWrite", true, true, false, 2, true, "Reading current XD sound..." }),
    CaseName());

TEST_F (Core, QuietPollEvery1200msWhenIdle)
{
    forceReadyAndLive();
    // The poll is due 5 ms ahead, so nothing goes at 4 ms.
    session->nextPollMs = now + 5.0;
    passAt (now + 4.0);
    EXPECT_TRUE (wire().empty());

    // At the due time a quiet read goes out, and the next poll is set 1200 ms after this pass.
    passAt (now + 1.0);
    EXPECT_EQ (wire(), std::vector<Bytes> { dumpRequestBytes (1) });
    EXPECT_TRUE (session->quietRead);
    EXPECT_FALSE (session->explicitRead);
    EXPECT_EQ (session->nextPollMs, now + 1200.0);
    EXPECT_TRUE (statuses().empty()) << "a quiet poll shows nothing";
    EXPECT_TRUE (session->liveEnabled.load());
}

class QuietPollBlocked : public Core, public ::testing::WithParamInterface<ClosedGate>
{
};

TEST_P (QuietPollBlocked, WaitsWhileAnythingIsOutstanding)
{
    forceReadyAndLive();
    // The poll is already due, so only the closed gate can hold it back.
    session->nextPollMs = now;
    GetParam().close (*session);
    passAt (now + 1.0);
    EXPECT_TRUE (wire().empty());
}

// Besides the live gates, a pending readback, sends since the last read, or edits still settling
// each hold the quiet poll.
INSTANTIATE_TEST_SUITE_P (
    Session, QuietPollBlocked,
    ::testing::Values (
        ClosedGate { "RowsAwaitTheirReadback", [] (DeviceSession& s) { s.sentSinceRead = true; s.readbackAtMs = s.nowMs() + 200.0; } },
        ClosedGate { "SentWithoutReadback", [] (DeviceSession& s) { s.sentSinceRead = true; } },
        ClosedGate { "ReadbackScheduled", [] (DeviceSession& s) { s.readbackAtMs = s.nowMs() + 200.0; } },
        ClosedGate { "EditsWaiting", [] (DeviceSession& s) { s.pendingEdits.push_back ({ 200, 0xff, 1 }); s.editSettleMs = s.nowMs() + 10000.0; } },
        ClosedGate { "LiveOff", [] (DeviceSession& s) { s.liveEnabled = false; } },
        ClosedGate { "WriteUnderWay", [] (DeviceSession& s) { s.writeState = 1; } },
        ClosedGate { "ProgramChangeUnderWay", [] (DeviceSession& s) { s.loadingProgram = 7; } }),
    CaseName());

//==============================================================================
// The reset and shutdown

TEST_F (Core, DisconnectReleasesWhatIsHeldInOrderAndKeepsWhatOutlivesAConnection)
{
    forceReadyAndLive();
    auto& s = *session;
    // Indices 128 and 129 are set along with notes 60 and 64; the expected wire below shows what
    // the release sends for each.
    s.heldNotes[64] = s.heldNotes[60] = s.heldNotes[128] = s.heldNotes[129] = true;
    s.sendingClock = true;
    s.joystickActive = true;
    s.joystickChannel = 3;

    // Fields from here up to the pending program are expected to outlive the disconnect.
    s.stepRecordStep = 5;
    s.currentBank = 3;
    s.tempoBpm = 99.5;
    s.volumeLowLatch = 7;
    s.volumeNrpnLatch = 127;
    s.editCounters[4] = 9;
    s.editCountersAtRead[4] = 8;
    s.lastSentMs[4] = 55.0;
    s.nextLiveRow = 17;
    s.lastTransportMs = 1234.0;
    s.lastTransportValue = 1;

    // Everything set from here on is expected back at its empty value after the disconnect.
    s.pendingProgram = 12;
    s.currentProgram = 300;
    s.startAtMs = now + 5.0;
    s.stepRecordEnabled = true;
    s.backupRequested = true;
    s.transportRunning = s.transportReceived = s.transportRequested = true;
    s.clockTicks = 40;
    s.pendingJoystick = 5;
    s.pendingMasterVolume = 100;
    s.pendingTransport = 1;
    s.sentSinceRead = s.editedDuringRead = s.programChangedDuringRead = true;
    s.readbackAtMs = now + 100.0;
    s.knownState.values[0] = 1000;
    s.expectedValues[3] = s.lastSentValues[3] = s.pendingSends[3] = 4;
    s.pendingEdits.push_back ({ 200, 0xff, 1 });
    s.inFlightEdits.push_back ({ 200, 0xff, 1 });
    s.incomingEdits.push_back ({ 200, 0xff, 1 });
    s.writeState = 2;
    s.loadingProgram = 7;
    // Saved so the test can check that the disconnect raises generation by exactly one.
    const auto generationBefore = s.generation.load();

    // The release and reset happen in the pass that follows.
    s.disconnect();
    pass();

    const std::vector<Bytes> released {
        { 0xb0, 64, 0 }, { 0x80, 60, 0 }, { 0x80, 64, 0 }, { 0xe0, 0x00, 0x40 },    // held, on channel 1
        { 0xfc },                                                                   // the clock ran
        { 0xe2, 0x00, 0x40 }, { 0xb2, 1, 0 }, { 0xb2, 2, 0 }                        // stick centred on its channel
    };
    // Releases go out in a fixed order: held entries first, then the clock, then the stick on its
    // own channel.
    EXPECT_EQ (wire(), released);
    EXPECT_EQ (statuses(), std::vector<juce::String> { "Disconnected." });
    expectDisconnected();

    EXPECT_EQ (s.generation.load(), generationBefore + 1);
    EXPECT_FALSE (s.releaseRequested.load()) << "the same pass's drain has taken the release";
    for (bool held : s.heldNotes)
        EXPECT_FALSE (held);

    // Kept.
    EXPECT_EQ (s.stepRecordStep.load(), 5);
    EXPECT_EQ (s.currentBank, 3);
    EXPECT_EQ (s.tempoBpm.load(), 99.5);
    EXPECT_EQ (s.volumeLowLatch, 7);
    EXPECT_EQ (s.volumeNrpnLatch, 127);
    EXPECT_EQ (s.editCounters[4].load(), 9);
    EXPECT_EQ (s.editCountersAtRead[4], 8);
    EXPECT_EQ (s.lastSentMs[4], 55.0);
    EXPECT_EQ (s.nextLiveRow, 17);
    EXPECT_EQ (s.lastTransportMs, 1234.0);
    EXPECT_EQ (s.joystickChannel, 3);
    EXPECT_EQ (s.inputId, synth->inputIdentifier());
    EXPECT_EQ (s.outputId, synth->outputIdentifier());

    // Dropped.
    EXPECT_EQ (s.pendingProgram.load(), -1);
    EXPECT_EQ (s.currentProgram.load(), -1);
    EXPECT_FALSE (s.sendingClock);
    EXPECT_EQ (s.startAtMs, 0.0);
    EXPECT_EQ (s.nextPollMs, 0.0);
    EXPECT_FALSE (s.stepRecordEnabled.load());
    EXPECT_FALSE (s.backupRequested);
    EXPECT_FALSE (s.transportRunning.load() || s.transportReceived.load() || s.transportRequested.load());
    EXPECT_EQ (s.clockTicks.load(), 0);
    EXPECT_EQ (s.lastTransportValue, -1);
    EXPECT_EQ (s.pendingJoystick.load(), -1);
    EXPECT_EQ (s.pendingMasterVolume.load(), -1);
    EXPECT_EQ (s.pendingTransport.load(), -1);
    EXPECT_FALSE (s.joystickActive);
    EXPECT_FALSE (s.sentSinceRead || s.editedDuringRead || s.programChangedDuringRead);
    EXPECT_EQ (s.readbackAtMs, 0.0);
    // A freshly reset KnownState is the reference that the disconnect must match.
    KnownState reset;
    resetKnownState (reset);
    EXPECT_EQ (s.knownState.values, reset.values);
    EXPECT_EQ (s.expectedValues[3], -1);
    EXPECT_EQ (s.lastSentValues[3], -1);
    EXPECT_EQ (pendingRows(), 0);
    EXPECT_TRUE (s.pendingEdits.empty() && s.inFlightEdits.empty() && s.incomingEdits.empty());
    EXPECT_EQ (s.writeState, 0);
    EXPECT_EQ (s.loadingProgram, -1);
    EXPECT_TRUE (s.incomingMidi.empty());
}

TEST_F (Core, WhileRenderingOfflineTheResetSendsNoStopAndLeavesTheStick)
{
    forceReadyAndLive();
    session->heldNotes[60] = true;
    session->sendingClock = true;
    session->joystickActive = true;
    // Offline, the reset still releases the held note. It sends nothing for the clock or the
    // stick, yet still marks the stick inactive.
    session->nonRealtime = true;

    session->disconnect();
    pass();
    const std::vector<Bytes> released { { 0x80, 60, 0 } };
    EXPECT_EQ (wire(), released);
    EXPECT_FALSE (session->joystickActive);
}

TEST_F (Core, DestroyingASteppedSessionReleasesBeforeClosing)
{
    forceReadyAndLive();
    session->heldNotes[60] = true;
    session->heldNotes[128] = true;
    session->sendingClock = true;

    // Destroying the session releases held entries and stops the clock before the ports and the
    // output lock are closed.
    session.reset();
    const std::vector<Bytes> released { { 0xb0, 64, 0 }, { 0x80, 60, 0 }, { 0xfc } };
    EXPECT_EQ (wire(), released);
    EXPECT_FALSE (synth->isInputOpen());
    EXPECT_FALSE (synth->isOutputOpen());
    // The lock is tested from another process, so it must actually be released.
    EXPECT_TRUE (otherProcessCanEnter (lockName()));
}

//==============================================================================
// The real worker thread against the emulator

TEST (SessionWorker, ConnectsOnItsOwnAndShutsDownWaitingForTheWorker)
{
    // Real timing with the worker started: the session connects and reads with no passes driven by
    // the test.
    SessionRig rig (SessionRig::Timing::real);
    auto& synth = rig.synth;
    {
        // Scoped so that the destructor, which waits for the worker, runs before the port and lock
        // checks.
        DeviceSession session (rig.sessionOptions());
        EXPECT_TRUE (session.isThreadRunning());
        EXPECT_EQ (session.getThreadName(), "XD MIDI session");

        session.connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
        const auto request = dumpRequestBytes (1);
        // Waits up to 5000 ms for the dump request; its arrival shows that identification has
        // finished.
        ASSERT_TRUE (synth->waitForReceived ([&] (const juce::MidiMessage& m) { return bytesOf (m) == request; }, 5000));
        EXPECT_EQ (session.getChannel(), 1);
        EXPECT_FALSE (otherProcessCanEnter (rig.lockName()));

        const auto events = session.takeEvents();
        ASSERT_GE (events.size(), 2u);
        EXPECT_EQ (events[0].text, "Identifying XD...");
        EXPECT_EQ (events[1].text, "Reading current XD sound...");

        std::this_thread::sleep_for (std::chrono::milliseconds (20));   // the worker idles in its wait
    }
    EXPECT_FALSE (synth->isInputOpen());
    EXPECT_FALSE (synth->isOutputOpen());
    EXPECT_TRUE (otherProcessCanEnter (rig.lockName()));
}

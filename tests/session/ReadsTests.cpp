// Program reads, readback and the messages the synthesizer sends on its own.
#include "support/SteppedSession.h"
#include "support/TestData.h"

namespace
{
// Cutoff's row; its ten-bit values split across two controllers.
constexpr int cutoffRow = 0;
// Portamento's row, a seven-bit value on a single controller.
constexpr int portamentoRow = 3;
} // namespace

using Reads = ConnectedSession;

//==============================================================================
// The first road

class FirstRoad : public Reads, public ::testing::WithParamInterface<int> {};

TEST_P (FirstRoad, ReadsTheSoundOnTheLearntChannelAndEnablesLiveSend)
{
    // Run for channels 1 and 16, the two ends of the channel range.
    const int ch = GetParam();
    synth->channel = ch;
    // Made before any connection: the counter records it and the snapshot carries that count, but
    // it never reaches the synthesizer.
    session->setTarget (5, 3, true);    // an edit before connecting: counted, never sent

    connectAndRead();

    const auto taken = events();
    EXPECT_EQ (textsOf (taken), (std::vector<juce::String> { "Identifying XD...", "Reading current XD sound...",
                                                             "XD values read. Live send enabled." }));
    EXPECT_EQ (wire(), (std::vector<Bytes> { identityRequestBytes, dumpRequestBytes (ch) }));

    const auto snapshots = ofKind (taken, SessionEventKind::Snapshot);
    ASSERT_EQ (snapshots.size(), 1u);
    EXPECT_EQ (snapshots[0].program, synth->editBuffer());
    EXPECT_TRUE (snapshots[0].explicitRead);
    EXPECT_EQ (snapshots[0].editCountersAtRead[5], 1);

    EXPECT_EQ (session->channel.load(), ch);
    EXPECT_TRUE (session->ready.load());
    EXPECT_EQ (session->awaitedReply, 0);
    EXPECT_EQ (session->pendingSends[5].load(), -1);
    // Once the read is in, the first quiet poll is set 1200 ms later.
    EXPECT_EQ (session->nextPollMs, now + 1200.0);

    const auto image = synth->editBuffer();
    for (int row = 0; row < kParameterCount; ++row)
    {
        // Rows the image does not hold read as negative and are skipped.
        if (readProgramValue (image, row) >= 0)
        {
            EXPECT_EQ (session->knownState.values[(size_t) row], readProgramValue (image, row)) << "row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Channels, FirstRoad, ::testing::Values (1, 16));

TEST_F (Reads, TempoComesFromTwelveBitsOfTheImage)
{
    auto image = loadLectroFlute();
    // Byte 164 gives tempo's low eight bits and the low four bits of byte 165 its top four: 0x4b0
    // = 1200, which the session reads as 120.0 bpm.
    image[164] = 0xb0;
    image[165] = 0x74;      // the high four bits are not tempo
    synth->setEditBuffer (image);

    connectAndRead();

    EXPECT_DOUBLE_EQ (session->tempoBpm.load(), 120.0);
}

TEST_F (Reads, AMessageThatIsNotTheDumpLeavesTheReadOutUntilTheDumpComes)
{
    // Three kinds of broken reply, each with a fresh connection so the earlier round leaves no
    // read behind.
    for (auto broken : { EmulatedSynth::DumpReply::oneByteShort, EmulatedSynth::DumpReply::wrongChannelByte,
                         EmulatedSynth::DumpReply::notProgramData })
    {
        SCOPED_TRACE ((int) broken);
        session->disconnect();
        pass();
        synth->dumpReply = broken;
        connectAndIdentify();
        pass();

        // awaitedReply stays at 2 while the dump is still awaited.
        EXPECT_EQ (session->awaitedReply, 2);
        EXPECT_FALSE (session->ready.load());
        EXPECT_TRUE (ofKind (events(), SessionEventKind::Snapshot).empty());

        synth->dumpReply = EmulatedSynth::DumpReply::correct;
        // Much later, a correct dump still ends the read that was left out.
        now = now + 2000.0;
        hardware (EmulatedSynth::makeProgramDump (synth->editBuffer(), 1));

        EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "XD values read. Live send enabled." }));
        EXPECT_TRUE (session->liveEnabled.load());
    }
}

TEST_F (Reads, ADumpRequestWithoutAChannelOrWhileAReplyIsOutIsRefused)
{
    // With no connection there is no channel to ask on, so the request is refused.
    session->requestProgramDump (true, false);
    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Busy or disconnected; wait, then retry." }));

    connectAndIdentify();
    events();
    synth->clearReceived();
    session->requestProgramDump (false, false);     // the first read is still out

    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Busy or disconnected; wait, then retry." }));
    EXPECT_TRUE (wire().empty());
    // The refused request changed nothing: the first read keeps its explicit flag.
    EXPECT_TRUE (session->explicitRead);
}

//==============================================================================
// The second road: a knob edit, sent and read back

struct SentRow
{
    // name labels the instance; row and value go to setTarget; controllers are the
    // controller-and-value pairs expected on the wire, in order.
    std::string name;
    int row;
    int value;
    std::vector<std::pair<int, int>> controllers;
};

class KnobEdit : public Reads, public ::testing::WithParamInterface<SentRow> {};

TEST_P (KnobEdit, GoesOutAsItsControllersAndIsVerifiedByTheReadback)
{
    const auto& edit = GetParam();
    connectedAndLive();

    session->setTarget (edit.row, edit.value, true);
    // One batch sends the edit and sets its readback 250 ms later.
    nextBatch();

    std::vector<Bytes> expected;
    for (const auto& [controller, value] : edit.controllers)
        expected.push_back (ccBytes (controller, value));
    EXPECT_EQ (wire(), expected);
    EXPECT_EQ (synth->parameterValue (edit.row), edit.value);
    EXPECT_EQ (session->readbackAtMs, now + 250.0);
    synth->clearReceived();

    const double sentAt = now;
    // One millisecond before the readback is due nothing goes out; at 250 ms the dump request
    // follows.
    passAt (sentAt + 249.0);
    EXPECT_TRUE (wire().empty());

    settleAt (sentAt + 250.0);
    EXPECT_EQ (wire(), (std::vector<Bytes> { dumpRequestBytes (1) }));
    const auto taken = events();
    EXPECT_EQ (textsOf (taken), (std::vector<juce::String> { "Reading back applied controls...",
                                                             "Control readback verified. Live send enabled." }));
    const auto snapshots = ofKind (taken, SessionEventKind::Snapshot);
    ASSERT_EQ (snapshots.size(), 1u);
    // A readback is not an explicit read, and once verified it clears the row's expected value and
    // the readback time.
    EXPECT_FALSE (snapshots[0].explicitRead);
    EXPECT_TRUE (session->liveEnabled.load());
    EXPECT_FALSE (session->sentSinceRead);
    EXPECT_EQ (session->readbackAtMs, 0.0);
    EXPECT_EQ (session->expectedValues[(size_t) edit.row], -1);
}

INSTANTIATE_TEST_SUITE_P (
    Rows, KnobEdit,
    ::testing::Values (SentRow { "cutoff_ten_bits", cutoffRow, 805, { { 63, 5 }, { 43, 100 } } },
                       SentRow { "vco_1_wave_choice", 6, 2, { { 50, 127 } } },
                       SentRow { "program_level_nrpn", 2, 90, { { 99, 0 }, { 98, 63 }, { 63, 0 }, { 6, 90 } } },
                       SentRow { "shape_noise_nrpn_not_cc", 21, 1023, { { 99, 0 }, { 98, 20 }, { 63, 7 }, { 6, 127 } } },
                       SentRow { "portamento_seven_bits", portamentoRow, 77, { { 5, 77 } } }),
    CaseName());

TEST_F (Reads, AReadbackThatLacksASentValueSaysSoAndLiveSendStaysOn)
{
    connectedAndLive();
    const auto before = synth->editBuffer();

    session->setTarget (cutoffRow, 805, true);
    nextBatch();
    // Restoring the old image makes the readback lack the sent value.
    synth->setEditBuffer (before);      // the synthesizer did not take it
    settleAt (now + 250.0);

    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Reading back applied controls...",
                                                                "Readback differs from last send. Live editing continues." }));
    EXPECT_TRUE (session->liveEnabled.load());
    EXPECT_EQ (session->expectedValues[cutoffRow], -1);
}

TEST_F (Reads, ASendOfAnotherRowThatTheSynthKeptDoesNotHideAMissingOne)
{
    connectedAndLive();
    const auto before = synth->editBuffer();

    session->setTarget (cutoffRow, 805, true);
    session->setTarget (portamentoRow, 77, true);
    nextBatch();
    // Portamento's byte is written into the image, so that row is kept while cutoff is missing.
    auto partly = before;
    partly[(size_t) kParameterTable[portamentoRow].byteOffset] = 77;
    synth->setEditBuffer (partly);
    settleAt (now + 250.0);

    EXPECT_EQ (textsOf (events()).back(), "Readback differs from last send. Live editing continues.");
}

TEST_F (Reads, EverySendMovesTheReadbackSoARunIsReadBackOnce)
{
    connectedAndLive();

    session->setTarget (cutoffRow, 100, true);
    nextBatch();
    const double first = now;
    // A second send 100 ms after the first moves the readback to 350 ms after the first batch.
    session->setTarget (cutoffRow, 200, true);
    passAt (first + 100.0);
    EXPECT_EQ (session->readbackAtMs, first + 100.0 + 250.0);

    // At the first send's readback time no dump request is out.
    passAt (first + 250.0);     // the first send's readback time: nothing
    EXPECT_EQ (session->awaitedReply, 0);
    settleAt (first + 350.0);
    EXPECT_EQ (textsOf (events()).back(), "Control readback verified. Live send enabled.");
}

TEST_F (Reads, AnExplicitReadDropsPendingSendsAndReadsAgain)
{
    connectedAndLive();
    // Set explicitly so the test shows that requestRead turns live send off.
    session->liveEnabled = true;
    session->setTarget (cutoffRow, 300, true);
    session->requestRead();
    pass();

    // The pending cutoff edit is dropped, not sent after the read: only the dump request reaches
    // the wire.
    EXPECT_EQ (session->pendingSends[cutoffRow].load(), -1);
    EXPECT_FALSE (session->liveEnabled.load());
    pass();
    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Reading current XD sound...",
                                                                "XD values read. Live send enabled." }));
    EXPECT_EQ (wire(), (std::vector<Bytes> { dumpRequestBytes (1) }));
}

//==============================================================================
// Knob moves on the synthesizer

TEST_F (Reads, AKnobMovedOnTheSynthBecomesAHardwareEditAndReplacesAPendingUserValue)
{
    connectedAndLive();
    // Left pending, so the knob turned on the synth replaces it before any batch runs.
    session->setTarget (cutoffRow, 300, true);     // not yet sent

    synth->turnKnob (cutoffRow, 805);
    ASSERT_TRUE (synth->waitUntilDelivered());
    pass();

    const auto taken = events();
    const auto edits = ofKind (taken, SessionEventKind::HardwareEdit);
    ASSERT_EQ (edits.size(), 1u);
    EXPECT_EQ (edits[0].index, cutoffRow);
    EXPECT_EQ (edits[0].value, 805);
    EXPECT_TRUE (textsOf (taken).empty());
    EXPECT_EQ (session->pendingSends[cutoffRow].load(), -1);
    EXPECT_EQ (session->knownState.values[cutoffRow], 805);
    // A hardware edit pushes the quiet poll 1200 ms on and, with no readback waiting, sets none.
    EXPECT_EQ (session->nextPollMs, now + 1200.0);
    EXPECT_EQ (session->readbackAtMs, 0.0);     // nothing was waiting for a read
    EXPECT_TRUE (wire().empty());
}

struct EchoCase
{
    std::string name;
    // after is how long after the send the echo arrives; value is its CC 5 value; isEdit says
    // whether it must count as a hardware edit.
    double after;
    int value;
    bool isEdit;
};

class Echo : public Reads, public ::testing::WithParamInterface<EchoCase> {};

TEST_P (Echo, TheSynthRepeatingAnOwnSendWithin250MsIsIgnored)
{
    connectedAndLive();
    session->setTarget (portamentoRow, 77, true);
    nextBatch();
    const double sentAt = now;
    events();

    now = sentAt + GetParam().after;
    hardware (cc (5, GetParam().value));

    const auto edits = ofKind (events(), SessionEventKind::HardwareEdit);
    EXPECT_EQ (edits.size(), GetParam().isEdit ? 1u : 0u);
    if (GetParam().isEdit)
    {
        EXPECT_EQ (session->lastSentValues[portamentoRow], -1);
        EXPECT_EQ (session->expectedValues[portamentoRow], -1);
        // The readback scheduled by the send is moved to 150 ms after the edit.
        EXPECT_EQ (session->readbackAtMs, now + 150.0);     // a readback was scheduled: it moves
    }
}

INSTANTIATE_TEST_SUITE_P (Times, Echo,
                          ::testing::Values (EchoCase { "same_value_at_249_ms", 249.0, 77, false },
                                             EchoCase { "same_value_at_250_ms", 250.0, 77, true },
                                             EchoCase { "other_value_at_10_ms", 10.0, 78, true }),
                          CaseName());

TEST_F (Reads, AKnobMovedDuringAReadDropsThatDumpAndReadsAgain)
{
    connectedAndLive();
    // The delay keeps the dump out while the knob is turned.
    synth->replyDelayMs = 50.0;
    session->requestRead();
    pass();
    const double requested = now;

    synth->turnKnob (cutoffRow, 700);
    ASSERT_TRUE (synth->waitUntilDelivered());
    pass();
    // The hardware edit is reported when it arrives, not when the read ends.
    EXPECT_EQ (ofKind (events(), SessionEventKind::HardwareEdit).size(), 1u);     // at once

    // The dump that comes back was requested before the edit, so it is dropped with a message and
    // a new read is set 150 ms later.
    settleAt (requested + 50.0);
    auto taken = events();
    EXPECT_EQ (textsOf (taken), (std::vector<juce::String> {
                                    "Hardware edit received. Live editing continues; refreshing readback." }));
    EXPECT_TRUE (ofKind (taken, SessionEventKind::Snapshot).empty());
    EXPECT_EQ (session->readbackAtMs, now + 150.0);

    synth->replyDelayMs = 0.0;
    synth->clearReceived();
    settleAt (now + 150.0);
    EXPECT_EQ (wire(), (std::vector<Bytes> { dumpRequestBytes (1) }));
    taken = events();
    EXPECT_EQ (textsOf (taken), (std::vector<juce::String> { "Reading current XD sound...",
                                                             "XD values read. Live send enabled." }));
    const auto snapshots = ofKind (taken, SessionEventKind::Snapshot);
    ASSERT_EQ (snapshots.size(), 1u);
    EXPECT_TRUE (snapshots[0].explicitRead);
    // The new read holds the turned knob's 700.
    EXPECT_EQ (readProgramValue (snapshots[0].program, cutoffRow), 700);
}

//==============================================================================
// Program changes on the synthesizer

TEST_F (Reads, AProgramChangedOnTheSynthDuringAReadDropsThatDumpAndReadsTheNewSound)
{
    connectedAndLive();
    synth->replyDelayMs = 50.0;
    // A pending edit that the program change has to void.
    session->setTarget (cutoffRow, 300, true);
    session->requestRead();
    pass();
    const double requested = now;

    // The program changes while the dump for the old sound is out.
    synth->selectProgram (101);
    ASSERT_TRUE (synth->waitUntilDelivered());
    pass();
    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Reading current XD sound...",
                                                                "Hardware program changed; reading new sound..." }));
    EXPECT_EQ (session->currentProgram.load(), 101);
    EXPECT_FALSE (session->ready.load());
    EXPECT_FALSE (session->liveEnabled.load());
    EXPECT_TRUE (session->programChangedDuringRead);

    settleAt (requested + 50.0);
    // The old sound's dump is dropped, and that clears the flag.
    EXPECT_TRUE (events().empty());         // the old sound's dump: dropped without a word
    EXPECT_FALSE (session->programChangedDuringRead);

    synth->replyDelayMs = 0.0;
    // The new sound is read 150 ms later, and it is that program's stored sound.
    settleAt (now + 150.0);
    const auto taken = events();
    EXPECT_EQ (textsOf (taken).back(), "XD values read. Live send enabled.");
    const auto snapshots = ofKind (taken, SessionEventKind::Snapshot);
    ASSERT_EQ (snapshots.size(), 1u);
    EXPECT_TRUE (snapshots[0].explicitRead);
    EXPECT_EQ (snapshots[0].program, synth->storedProgram (101));
    EXPECT_TRUE (session->liveEnabled.load());
}

TEST_F (Reads, AProgramChangedOnTheSynthWhileIdleReadsTheNewSound150MsLater)
{
    connectedAndLive();
    session->setTarget (cutoffRow, 300, true);
    // Step recording is on, to show a program change turns it off.
    session->stepRecordEnabled = true;

    synth->selectProgram (7);
    ASSERT_TRUE (synth->waitUntilDelivered());
    pass();

    EXPECT_EQ (session->currentProgram.load(), 7);
    EXPECT_EQ (session->pendingSends[cutoffRow].load(), -1);
    EXPECT_FALSE (session->stepRecordEnabled.load());
    EXPECT_FALSE (session->programChangedDuringRead);
    EXPECT_EQ (session->readbackAtMs, now + 150.0);
    // The row falls back to its default until the new sound is read.
    EXPECT_EQ (session->knownState.values[cutoffRow], kParameterTable[cutoffRow].defaultValue);
    events();

    settleAt (now + 150.0);
    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Reading current XD sound...",
                                                                "XD values read. Live send enabled." }));
}

struct ProgramCase
{
    std::string name;
    // bank is the value sent on CC 32 before the change.
    int bank;       // -1: no bank select
    int programChange;
    int program;
};

class HardwareProgram : public Reads, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P (HardwareProgram, NumberIsTheBankLastSelectedTimesAHundredPlusTheChangePlusOne)
{
    connectedAndLive();
    if (GetParam().bank >= 0)
        hardware (cc (32, GetParam().bank));
    hardware (juce::MidiMessage::programChange (1, GetParam().programChange));
    // The number is bank × 100 + change + 1: bank 4, change 99 gives 500 and bank 1, change 41
    // gives 142; bank 5, change 0 gives -1, not 501.
    EXPECT_EQ (session->currentProgram.load(), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P (Numbers, HardwareProgram,
                          ::testing::Values (ProgramCase { "no_bank_select", -1, 0, 1 },
                                             ProgramCase { "bank_4_change_99", 4, 99, 500 },
                                             ProgramCase { "bank_5_change_0", 5, 0, -1 },
                                             ProgramCase { "bank_1_change_41", 1, 41, 142 }),
                          CaseName());

//==============================================================================
// Quiet polls

TEST_F (Reads, AQuietPollReadsEvery1200MsWithoutAWord)
{
    connectedAndLive();
    const double polled = session->nextPollMs;

    // One millisecond before the poll is due nothing goes out.
    passAt (polled - 1.0);
    EXPECT_TRUE (wire().empty());

    settleAt (polled);
    EXPECT_EQ (wire(), (std::vector<Bytes> { dumpRequestBytes (1) }));
    const auto taken = events();
    EXPECT_TRUE (textsOf (taken).empty());
    const auto snapshots = ofKind (taken, SessionEventKind::Snapshot);
    ASSERT_EQ (snapshots.size(), 1u);
    EXPECT_FALSE (snapshots[0].explicitRead);
    EXPECT_TRUE (session->liveEnabled.load());
    // A quiet poll posts a snapshot without any status text and sets the next poll another 1200 ms
    // on.
    EXPECT_EQ (session->nextPollMs, now + 1200.0);
}

// A row a read found without the panel's value still differs: the next
// quiet poll ends on it, and the one after, with the line saying it
// already, does not say it again.
TEST_F (Reads, AQuietPollSaysAStandingDifferenceOnlyWhenTheLineSaysSomethingElse)
{
    connectedAndLive();
    // One more than the synth's value, wrapped into ten bits, so the panel differs from any value
    // the image holds.
    session->targetValues[cutoffRow] = (readProgramValue (synth->editBuffer(), cutoffRow) + 1) % 1024;
    session->differsFromPanel[cutoffRow] = true;

    settleAt (session->nextPollMs);
    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Readback differs from last send. Live editing continues." }));
    settleAt (session->nextPollMs);
    // The difference still stands, but the line already says it, so the second poll stays quiet.
    EXPECT_TRUE (textsOf (events()).empty());
    EXPECT_TRUE (session->differsFromPanel[cutoffRow]);
}

TEST_F (Reads, NoQuietPollWhileSentRowsWaitForTheirReadback)
{
    connectedAndLive();
    const double polled = session->nextPollMs;
    // The send is made 100 ms before the poll would be due.
    passAt (polled - 100.0);
    session->setTarget (cutoffRow, 805, true);
    nextBatch();
    const double sentAt = now;
    ASSERT_TRUE (session->sentSinceRead);

    // Past the poll's time, but sent rows await their readback, so no poll goes out.
    passAt (polled + 10.0);
    EXPECT_EQ (session->awaitedReply, 0);

    // The readback comes 250 ms after the send, in place of the poll.
    settleAt (sentAt + 250.0);
    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Reading back applied controls...",
                                                                "Control readback verified. Live send enabled." }));
}

TEST_F (Reads, AReadWhileAQuietPollIsOutIsRefusedAsBusy)
{
    connectedAndLive();
    synth->replyDelayMs = 50.0;
    // The delay keeps the poll's dump out when the read is asked for.
    passAt (session->nextPollMs);
    ASSERT_EQ (session->awaitedReply, 2);

    session->requestRead();
    pass();

    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> {
                                       "Request busy, offline, or disconnected. Wait for completion, then retry." }));
    // A refused read does not turn live send off.
    EXPECT_TRUE (session->liveEnabled.load());
}

// A knob moved on the synthesizer while a quiet poll is out drops the poll's
// dump, which is read again 150 ms later as any dropped read is, with its
// texts; the reads after it are the reads they always are.
TEST_F (Reads, AKnobMovedDuringAQuietPollDropsItsDumpAndReadsAgain)
{
    connectedAndLive();
    synth->replyDelayMs = 50.0;
    passAt (session->nextPollMs);
    ASSERT_EQ (session->awaitedReply, 2);
    ASSERT_TRUE (session->quietRead);
    // Counts the dump requests on the wire, to show the dropped poll costs exactly one more.
    const auto requests = [&] { const auto w = wire(); return std::count (w.begin(), w.end(), dumpRequestBytes (1)); };
    const auto requestsBefore = requests();

    hardware (cc (43, 100));      // cutoff
    advance (400.0);

    const auto taken = events();
    // The poll's dump is dropped with a message, then the read again, which ends with the snapshot
    // refreshed.
    EXPECT_EQ (textsOf (taken), (std::vector<juce::String> { SessionStatus::hardwareEditDuringRead,
                                                             SessionStatus::readingSound,
                                                             SessionStatus::snapshotRefreshed }));
    EXPECT_EQ (ofKind (taken, SessionEventKind::HardwareEdit).size(), 1u);
    EXPECT_EQ (ofKind (taken, SessionEventKind::Snapshot).size(), 1u);
    EXPECT_EQ (requests(), requestsBefore + 1);
    EXPECT_TRUE (session->liveEnabled.load());

    // A program change reads the sound before the program is loaded, so the texts start with the
    // read.
    session->requestProgram (5);
    advance (400.0);
    const auto texts = textsOf (events());
    ASSERT_GE (texts.size(), 2u);
    EXPECT_EQ (texts[0], juce::String (SessionStatus::readingSound));
    EXPECT_EQ (texts[1], SessionStatus::loadingProgram (5));
}

TEST_F (Reads, ADumpThatIsNeitherExplicitNorQuietRefreshesTheSnapshot)
{
    connectedAndLive();
    // Neither explicit nor quiet: the read ends with the refreshed-snapshot text rather than the
    // live-send one.
    session->requestProgramDump (false, false);
    ASSERT_TRUE (synth->waitUntilDelivered());
    pass();

    EXPECT_EQ (textsOf (events()), (std::vector<juce::String> { "Reading current XD sound...",
                                                                "XD snapshot refreshed. Live editing continues." }));
}

//==============================================================================
// Controllers that only move displays

TEST_F (Reads, MasterVolumeFromTheSynthIsAssembledFromItsNrpn)
{
    connectedAndLive();
    // NRPN 127 selected, then CC 63 with 5 and CC 6 with 100.
    hardware (cc (99, 0));
    hardware (cc (98, 127));
    hardware (cc (63, 5));
    hardware (cc (6, 100));
    // 100 × 128 + 5 = 12805; a second CC 6 without a fresh CC 63 takes the low part as 0, giving
    // 12800.
    hardware (cc (6, 100));     // no new CC 63: the low bits were used up

    const auto taken = events();
    const auto values = ofKind (taken, SessionEventKind::Controller);
    ASSERT_EQ (values.size(), 2u);
    for (const auto& v : values)
        EXPECT_EQ (v.index, (int) ControllerSource::MasterVolume);
    EXPECT_EQ (values[0].value, 12805);
    EXPECT_EQ (values[1].value, 12800);
    // Volume from the synth only moves the display; it is not a hardware edit.
    EXPECT_TRUE (ofKind (taken, SessionEventKind::HardwareEdit).empty());
}

TEST_F (Reads, JoystickMessagesFromTheSynthMoveTheDisplayAndSetNoParameter)
{
    connectedAndLive();
    hardware (juce::MidiMessage::pitchWheel (1, 16383));
    hardware (cc (1, 100));
    hardware (cc (2, 27));

    const auto taken = events();
    const auto values = ofKind (taken, SessionEventKind::Controller);
    ASSERT_EQ (values.size(), 3u);
    EXPECT_EQ (values[0].index, (int) ControllerSource::PitchWheel);
    EXPECT_EQ (values[0].value, 16383);
    EXPECT_EQ (values[1].index, (int) ControllerSource::Cc1);
    EXPECT_EQ (values[1].value, 100);
    EXPECT_EQ (values[2].index, (int) ControllerSource::Cc2);
    EXPECT_EQ (values[2].value, 27);
    EXPECT_TRUE (ofKind (taken, SessionEventKind::HardwareEdit).empty());
}

TEST_F (Reads, MessagesOnAnotherChannelOrBeforeTheIdentityReplyAreIgnored)
{
    synth->silent = true;
    connect();      // identifying: no channel yet
    hardware (cc (43, 100));
    hardware (juce::MidiMessage::programChange (1, 3));
    // With no channel learnt yet, the only event is the identifying text, and the program stays
    // -1.
    EXPECT_TRUE (events().size() == 1);     // "Identifying XD..." alone
    EXPECT_EQ (session->currentProgram.load(), -1);

    synth->silent = false;
    session->disconnect();
    pass();
    connectedAndLive();
    // The session is on channel 1; channels 2, 3 and 4 are ignored.
    hardware (cc (43, 100, 2));
    hardware (juce::MidiMessage::pitchWheel (3, 0));
    hardware (juce::MidiMessage::programChange (4, 3));
    EXPECT_TRUE (events().empty());
    EXPECT_EQ (session->currentProgram.load(), -1);
}

//==============================================================================
// The MIDI input callback

TEST_F (Reads, TheInputCallbackCapsTheQueueAndKeepsClockAndActiveSensingOut)
{
    for (int i = 0; i < 300; ++i)
    {
        session->handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
        // 0xfe is active sensing; neither it nor clock is queued, and clock is not counted while
        // no transport runs.
        session->handleIncomingMidiMessage (nullptr, juce::MidiMessage (0xfe));
    }
    EXPECT_TRUE (session->incomingMidi.empty());
    EXPECT_EQ (session->clockTicks.load(), 0);      // no transport runs

    session->transportRunning = true;
    session->handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
    EXPECT_EQ (session->clockTicks.load(), 1);
    // Once our own transport is requested, the synth's ticks no longer count.
    session->transportRequested = true;             // our own clock runs: the synth's ticks do not count
    session->handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
    EXPECT_EQ (session->clockTicks.load(), 1);

    // 256 messages fill the queue exactly without overflow.
    for (int i = 0; i < 256; ++i)
        session->handleIncomingMidiMessage (nullptr, cc (43, i % 128));
    EXPECT_EQ (session->incomingMidi.size(), 256u);
    EXPECT_FALSE (session->queueOverflow.load());

    // The 257th is dropped rather than replacing an earlier one: the last entry is still CC 43,
    // and the overflow flag is set.
    session->handleIncomingMidiMessage (nullptr, cc (44, 1));
    EXPECT_EQ (session->incomingMidi.size(), 256u);
    EXPECT_EQ (session->incomingMidi.back().getControllerNumber(), 43);
    EXPECT_TRUE (session->queueOverflow.load());
}

//==============================================================================
// The same roads with the real worker thread and clock

namespace
{
// Takes events until one carries the text; false after the time limit.
bool statusArrives (DeviceSession& session, const juce::String& text, std::vector<juce::String>& seen,
                    double limitMs = 5000.0)
{
    // Wall-clock time, since this helper runs against the real worker.
    const double until = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        for (const auto& t : textsOf (session.takeEvents()))
        {
            // Every text taken is recorded, so the caller can check the whole order.
            seen.push_back (t);
            if (t == text)
                return true;
        }
        juce::Thread::sleep (2);
    }
    return false;
}
} // namespace

TEST (RealWorker, ReadsTheSoundSendsAKnobEditAndVerifiesItsReadback)
{
    SessionRig rig (SessionRig::Timing::real);
    auto& synth = rig.synth;
    {
        DeviceSession session (rig.sessionOptions());
        std::vector<juce::String> seen;

        session.connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
        ASSERT_TRUE (statusArrives (session, "XD values read. Live send enabled.", seen));
        EXPECT_EQ (seen, (std::vector<juce::String> { "Identifying XD...", "Reading current XD sound...",
                                                      "XD values read. Live send enabled." }));

        seen.clear();
        // The edit goes out on the worker's own batch, and its readback runs on the real clock.
        session.setTarget (cutoffRow, 805, true);
        ASSERT_TRUE (statusArrives (session, "Control readback verified. Live send enabled.", seen));
        EXPECT_EQ (synth->parameterValue (cutoffRow), 805);

        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100), 0);
        // A note left sounding, for the session's destruction to release.
        session.forwardMidi (block, 48000.0);
        EXPECT_TRUE (synth->waitForReceived ([] (const juce::MidiMessage& m) { return m.isNoteOn(); }));
    }
    // The worker's way out let go of the note.
    EXPECT_TRUE (synth->heldNotes().empty());
}

// Live send, the joystick, the master volume and live MIDI from the processor.
#include "support/SteppedSession.h"

namespace
{
// Cutoff's row in the parameter table; its ten-bit value is what the range and wrap tests aim at.
constexpr int cutoffRow = 0;
// The rate handed to forwardMidi to turn sample positions into times: 480 samples at 48000 Hz are
// 10 ms, the gap the note test waits for.
constexpr double sampleRate = 48000.0;

// The channel is counted from 1 and goes into the status byte's low four bits, so channel 5 makes
// a note on 0x94 and a note off 0x84.
Bytes noteOnBytes (int note, int velocity, int ch = 1)  { return { (uint8_t) (0x90 + ch - 1), (uint8_t) note, (uint8_t) velocity }; }
Bytes noteOffBytes (int note, int ch = 1)               { return { (uint8_t) (0x80 + ch - 1), (uint8_t) note, 0 }; }
// The 14-bit value goes out low seven bits first: 8192 gives 0x00, 0x40 and 10000 gives 16, 78.
Bytes pitchBytes (int value, int ch = 1)                { return { (uint8_t) (0xe0 + ch - 1), (uint8_t) (value & 0x7f), (uint8_t) (value >> 7) }; }
} // namespace

// Fixture for the live tests, adding a way to feed the processor's MIDI and a ready-made held
// state to release.
class Live : public ConnectedSession
{
protected:
    // Puts each message at its own sample position in one block and hands it to the session as one
    // processor block at 48 kHz.
    void forward (std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
    {
        juce::MidiBuffer block;
        for (const auto& [message, position] : messages)
            block.addEvent (message, position);
        session->forwardMidi (block, sampleRate);
    }

    // Notes 60 and 64 on, sustain down and the pitch bent, all sent.
    void holdNotesSustainAndBend()
    {
        // Two notes, sustain at 127 and a bend of 10000 all at position 0, so one pass sends all
        // four; clearing what the synth received afterwards leaves only the release in view.
        forward ({ { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100), 0 },
                   { juce::MidiMessage::noteOn (1, 64, (uint8_t) 100), 0 },
                   { juce::MidiMessage::controllerEvent (1, 64, 127), 0 },
                   { juce::MidiMessage::pitchWheel (1, 10000), 0 } });
        pass();
        ASSERT_EQ (wire().size(), 4u);
        synth->clearReceived();
    }

    // The release expected for that held state: sustain off first, then the note offs in ascending
    // order, then the pitch back to 8192.
    const std::vector<Bytes> releaseOfHeld { ccBytes (64, 0), noteOffBytes (60), noteOffBytes (64), pitchBytes (8192) };
};

//==============================================================================
// Parameter rows

TEST_F (Live, AnEditWhileLiveSendIsOffIsCountedAndNeverSent)
{
    connectedAndLive();
    // With live send off the edit is only counted; turning live send back on before the batches
    // must not send it afterwards.
    session->liveEnabled = false;
    session->setTarget (cutoffRow, 400, true);
    session->liveEnabled = true;
    session->setTarget (1, 50, false);      // not a user edit: neither counted nor sent
    // Two batches, so an edit left over from the first would still show up in the second.
    nextBatch();
    nextBatch();

    EXPECT_EQ (session->editCounters[cutoffRow].load(), 1);
    EXPECT_EQ (session->editCounters[1].load(), 0);
    EXPECT_TRUE (wire().empty());
    EXPECT_FALSE (session->sentSinceRead);
}

TEST_F (Live, AValueOutsideItsRowsRangeSendsNothingAndArmsNoReadback)
{
    connectedAndLive();
    const int known = session->knownState.values[cutoffRow];
    // 1024 is one past the largest ten-bit value, 1023; it must neither be sent nor change the
    // known state nor set up a readback.
    session->setTarget (cutoffRow, 1024, true);
    nextBatch();

    EXPECT_TRUE (wire().empty());
    EXPECT_FALSE (session->sentSinceRead);
    EXPECT_EQ (session->readbackAtMs, 0.0);
    EXPECT_EQ (session->expectedValues[cutoffRow], -1);
    EXPECT_EQ (session->knownState.values[cutoffRow], known);
}

TEST_F (Live, TenRowsGoOutFourPerBatchRoundRobinAndWrapAfterTheLastRow)
{
    connectedAndLive();     // its last pass ran a batch, with nothing to send
    // Starting the scan at row 88 makes the first batch end on the table's last rows and the
    // second start again at row 0.
    session->nextLiveRow = 88;
    const std::vector<int> rows { 88, 89, 90, 91, 0, 1, 3, 4, 8, 9 };
    for (int row : rows)
        session->setTarget (row, kParameterTable[(size_t) row].minValue + 1, true);

    std::vector<std::vector<int>> batches;
    double lastBatch = now;
    for (int batch = 0; batch < 3; ++batch)
    {
        // One millisecond early: the batch must not run, and its due time stays one interval after
        // the last batch.
        passAt (lastBatch + DeviceSession::liveSendIntervalMs - 1.0);     // too early
        EXPECT_EQ (session->nextLiveSendMs, lastBatch + DeviceSession::liveSendIntervalMs);
        passAt (lastBatch + DeviceSession::liveSendIntervalMs);
        lastBatch = now;
        std::vector<int> sent;
        for (int row : rows)
            if (session->lastSentMs[(size_t) row] == lastBatch)
                sent.push_back (row);
        batches.push_back (sent);
    }

    // Four rows a batch, in row order from the cursor: 88 to 91, then 0, 1, 3 and 4, then the two
    // left.
    EXPECT_EQ (batches, (std::vector<std::vector<int>> { { 88, 89, 90, 91 }, { 0, 1, 3, 4 }, { 8, 9 } }));
    // After sending 0, 1, 3 and 4 the cursor stood at 5; the third batch went round the whole
    // table from there and stopped where it began.
    EXPECT_EQ (session->nextLiveRow, 5);     // the last batch looked at every row once
}

// Nothing tells the synthesizer the value, so the readback checks it.
TEST_F (Live, ARowOfASharedControllerThatMeansAnotherEffectIsNotSentButIsReadBack)
{
    connectedAndLive();
    session->knownState.values[46] = 1;     // mod fx type CHORUS: CC 96 means row 47
    const int known = session->knownState.values[48];

    // Picks a value that differs from the known one, whichever it is, so the readback has
    // something to confirm.
    session->setTarget (48, known == 2 ? 1 : 2, true);      // ensemble, CC 96 only
    nextBatch();
    EXPECT_TRUE (wire().empty());
    // The value is taken from the pending slot even though nothing goes out, and the readback is
    // set 250 ms ahead as after a real send.
    EXPECT_EQ (session->pendingSends[48].load(), -1);
    EXPECT_EQ (session->expectedValues[48], known == 2 ? 1 : 2);
    EXPECT_EQ (session->readbackAtMs, now + 250.0);
    EXPECT_EQ (session->knownState.values[48], known);

    session->setTarget (19, 5, true);       // VPM select while the engine is NOISE: it has an NRPN
    nextBatch();
    // Program number NRPN 18 set to 5: CC 99 and 98 select it, CC 63 is 0 and CC 6 carries the
    // value.
    EXPECT_EQ (wire(), (std::vector<Bytes> { ccBytes (99, 0), ccBytes (98, 18), ccBytes (63, 0), ccBytes (6, 5) }));
}

TEST_F (Live, AnEngineTypeSentFirstGovernsTheSharedRowsSentAfterIt)
{
    connectedAndLive();
    session->knownState.values[46] = 1;

    session->setTarget (46, 2, true);       // ENSEMBLE, sent in the first batch
    // Both in one batch; row 48's CC 96 is judged by the engine type sent just before it, not by
    // the type known before the batch.
    session->setTarget (48, 1, true);       // its row, sent in the same batch after it
    nextBatch();

    EXPECT_EQ (wire(), (std::vector<Bytes> { ccBytes (88, 38), ccBytes (96, 64) }));
    EXPECT_EQ (synth->parameterValue (48), 1);
}

//==============================================================================
// Joystick and master volume

struct StickCase
{
    // Name used for the instance; x and y go to setJoystick, and the rest are the values expected
    // on the wire and in joystickActive.
    std::string name;
    float x, y;
    int pitch, cc1, cc2;
    bool active;
};

class Stick : public Live, public ::testing::WithParamInterface<StickCase> {};

TEST_P (Stick, PositionGoesOutAsPitchBendCc1AndCc2)
{
    const auto& c = GetParam();
    // A channel other than 1, to show the joystick goes out on the session's channel and that
    // channel is remembered for the release.
    synth->channel = 3;
    connectedAndLive();

    // Only the latest position counts: the batch takes one value, so 0.9 must never go out.
    session->setJoystick (0.9f, 0.9f);      // replaced before the batch takes it
    session->setJoystick (c.x, c.y);
    nextBatch();

    EXPECT_EQ (wire(), (std::vector<Bytes> { pitchBytes (c.pitch, 3), ccBytes (1, c.cc1, 3), ccBytes (2, c.cc2, 3) }));
    EXPECT_EQ (session->joystickActive, c.active);
    EXPECT_EQ (session->joystickChannel, 3);
    // -1 in the slot means the posted position has been taken.
    EXPECT_EQ (session->pendingJoystick.load(), -1);
}

INSTANTIATE_TEST_SUITE_P (
    Positions, Stick,
    ::testing::Values (StickCase { "centre", 0.0f, 0.0f, 8192, 0, 0, false },
                       StickCase { "full_right", 1.0f, 0.0f, 16383, 0, 0, true },
                       StickCase { "full_left", -1.0f, 0.0f, 0, 0, 0, true },
                       StickCase { "full_down", 0.0f, -1.0f, 8192, 0, 127, true },
                       StickCase { "full_up", 0.0f, 1.0f, 8192, 127, 0, true },
                       StickCase { "half_up_right_rounds_half_to_even", 0.5f, 0.5f, 12287, 64, 0, true },
                       StickCase { "beyond_the_edges_is_clamped", 3.0f, -2.0f, 16383, 0, 127, true }),
    CaseName());

TEST_F (Live, AStickLeftOffCentreIsCentredWhenTheSessionCloses)
{
    connectedAndLive();
    session->setJoystick (0.3f, -0.4f);
    nextBatch();
    synth->clearReceived();

    // Disconnecting with the stick off centre must send pitch 8192 and both controllers at 0
    // before the ports close.
    session->disconnect();
    pass();

    EXPECT_EQ (wire(), (std::vector<Bytes> { pitchBytes (8192), ccBytes (1, 0), ccBytes (2, 0) }));
    EXPECT_FALSE (session->joystickActive);
    EXPECT_EQ (synth->pitchBend(), 8192);
}

TEST_F (Live, AStickLastSentAtTheCentreSendsNothingOnClose)
{
    connectedAndLive();
    session->setJoystick (0.3f, -0.4f);
    nextBatch();
    // Sending the centre itself leaves nothing to undo, so the close adds no centring.
    session->setJoystick (0.0f, 0.0f);
    nextBatch();
    synth->clearReceived();

    session->disconnect();
    pass();

    EXPECT_TRUE (wire().empty());
}

struct VolumeCase
{
    std::string name;
    // posted goes to setMasterVolume; sent is the value expected after clamping to 0 to 16383.
    int posted, sent;
};

class Volume : public Live, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P (Volume, TheLatestValueGoesOutAsNrpn127)
{
    connectedAndLive();
    // A first value that the second replaces before the batch, so only the last one goes out.
    session->setMasterVolume (100);
    session->setMasterVolume (GetParam().posted);
    nextBatch();

    const int v = GetParam().sent;
    // The 14-bit volume is split seven and seven: 12900 gives 12900 % 128 = 100 on CC 63 and 12900
    // / 128 = 100 on CC 6.
    EXPECT_EQ (wire(), (std::vector<Bytes> { ccBytes (99, 0), ccBytes (98, 127), ccBytes (63, v % 128), ccBytes (6, v / 128) }));
    EXPECT_EQ (synth->masterVolume(), v);
    EXPECT_FALSE (session->sentSinceRead);      // no readback for the volume
}

INSTANTIATE_TEST_SUITE_P (Values, Volume,
                          ::testing::Values (VolumeCase { "in_range", 12900, 12900 },
                                             VolumeCase { "above_is_clamped", 20000, 16383 },
                                             VolumeCase { "below_is_clamped", -5, 0 }),
                          CaseName());

TEST_F (Live, PostedValuesWaitWhileTheGateIsClosed)
{
    connectedAndLive();
    // A 30 ms reply delay keeps the read out across the next batch, so the gate stays closed.
    synth->replyDelayMs = 30.0;
    session->requestRead();
    pass();
    session->setMasterVolume (5000);
    session->setJoystick (1.0f, 0.0f);
    nextBatch();
    // Only the dump request goes out; the volume and joystick posted meanwhile wait.
    EXPECT_EQ (wire(), (std::vector<Bytes> { dumpRequestBytes (1) }));

    synth->clearReceived();
    settleAt (now + 30.0);      // the read is accepted: live send on again
    nextBatch();
    // Seven messages once the read is in: the four of the volume NRPN and the three of the
    // joystick.
    EXPECT_EQ (wire().size(), 7u);
}

//==============================================================================
// Live MIDI from the processor

TEST_F (Live, NotesGoOutOnTheSessionChannelAtTheTimeOfTheirSamplePosition)
{
    synth->channel = 5;
    connectedAndLive();
    const double blockAt = now;

    // Written on channel 2, the notes must come out on the synth's channel 5; the note off sits
    // 480 samples in, which is 10 ms at 48 kHz.
    forward ({ { juce::MidiMessage::noteOn (2, 61, (uint8_t) 101), 0 },
               { juce::MidiMessage::noteOff (2, 61, (uint8_t) 40), 480 } });
    pass();
    EXPECT_EQ (wire(), (std::vector<Bytes> { noteOnBytes (61, 101, 5) }));

    // At 9.9 ms the note off is not yet due; at 10.0 ms it goes out with its velocity of 40 kept.
    passAt (blockAt + 9.9);
    EXPECT_EQ (wire().size(), 1u);

    passAt (blockAt + 10.0);
    EXPECT_EQ (wire().back(), (Bytes { 0x84, 61, 40 }));
    EXPECT_TRUE (synth->heldNotes().empty());
}

TEST_F (Live, ANegativeSamplePositionCountsAsZero)
{
    connectedAndLive();
    const double blockAt = now;
    // A position of -300 must not put the event before the block: it becomes due at the block's
    // own time.
    forward ({ { juce::MidiMessage::noteOn (1, 60, (uint8_t) 90), -300 } });
    EXPECT_EQ (session->liveQueue[(size_t) (session->liveFifo.getNumReady() - 1)].dueMs, blockAt);
}

TEST_F (Live, OnlyNotesPitchBendAndControllers64_120_123AreForwarded)
{
    connectedAndLive();
    forward ({ { juce::MidiMessage::controllerEvent (1, 7, 100), 0 },
               { juce::MidiMessage::programChange (1, 3), 0 },
               { juce::MidiMessage::channelPressureChange (1, 50), 0 },
               { juce::MidiMessage::aftertouchChange (1, 60, 50), 0 },
               { juce::MidiMessage::midiClock(), 0 },
               { juce::MidiMessage::controllerEvent (1, 64, 100), 0 },
               { juce::MidiMessage::pitchWheel (1, 9000), 0 },
               { juce::MidiMessage::controllerEvent (1, 123, 0), 0 } });

    // Of the eight only sustain, the bend and controller 123 are queued; 7, program change, both
    // pressures and clock are left out.
    EXPECT_EQ (session->liveFifo.getNumReady(), 3);
    pass();
    // Controller 123 goes out as the release of what is held, not as itself: sustain off and the
    // pitch back to 8192, with no notes held.
    EXPECT_EQ (wire(), (std::vector<Bytes> { ccBytes (64, 100), pitchBytes (9000),
                                             ccBytes (64, 0), pitchBytes (8192) }));
}

TEST_F (Live, MalformedDataBytesAreNotForwarded)
{
    connectedAndLive();
    // Each data byte has its top bit set, out of MIDI's 0 to 127 range, so both messages are
    // turned away before the queue.
    const uint8_t noteOn[] = { 0x90, 0xc8, 100 };     // note "200" would be past the held-note flags
    const uint8_t bend[] = { 0xe0, 0x00, 0x80 };
    juce::MidiBuffer block;
    block.addEvent (noteOn, 3, 0);
    block.addEvent (bend, 3, 0);
    session->forwardMidi (block, sampleRate);

    EXPECT_EQ (session->liveFifo.getNumReady(), 0);
}

TEST_F (Live, NothingIsQueuedBeforeADumpWasReadOrWithoutASampleRate)
{
    // A reply that is not program data leaves the first read unfinished, so the session is not
    // ready when the block arrives.
    synth->dumpReply = EmulatedSynth::DumpReply::notProgramData;
    connectAndIdentify();
    pass();                     // the first read gets no usable answer
    forward ({ { juce::MidiMessage::noteOn (1, 60, (uint8_t) 90), 0 } });
    EXPECT_EQ (session->liveFifo.getNumReady(), 0);

    session->ready = true;
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (uint8_t) 90), 0);
    // Ready now, but a sample rate of 0 gives positions no time, so again nothing is queued.
    session->forwardMidi (block, 0.0);
    EXPECT_EQ (session->liveFifo.getNumReady(), 0);
}

TEST_F (Live, ANoteOnWhileLiveSendIsOffIsDroppedAndANoteOffOnlyFollowsANoteSent)
{
    connectedAndLive();
    session->liveEnabled = false;
    // With live send off the note on is dropped, and neither note off follows a note that went
    // out, so nothing is sent.
    forward ({ { juce::MidiMessage::noteOn (1, 60, (uint8_t) 90), 0 },
               { juce::MidiMessage::noteOff (1, 60, (uint8_t) 0), 0 },
               { juce::MidiMessage::noteOff (1, 62, (uint8_t) 0), 0 } });
    pass();
    EXPECT_TRUE (wire().empty());

    session->liveEnabled = true;
    forward ({ { juce::MidiMessage::noteOn (1, 60, (uint8_t) 90), 0 } });
    pass();
    session->liveEnabled = false;       // a note already sounding is still let go
    // A note on with velocity 0 ends the note sent above, so it is let through with live send off
    // and sent as is.
    forward ({ { juce::MidiMessage::noteOn (1, 60, (uint8_t) 0), 0 } });
    pass();
    EXPECT_EQ (wire(), (std::vector<Bytes> { noteOnBytes (60, 90), noteOnBytes (60, 0) }));
}

TEST_F (Live, AFullQueueDropsTheRestOfTheBlockAndEverythingQueued)
{
    connectedAndLive();
    const auto before = session->generation.load();

    juce::MidiBuffer block;
    // 3000 events, each one sample after the last, overfill the queue.
    for (int i = 0; i < 3000; ++i)
        block.addEvent (juce::MidiMessage::noteOn (1, i % 128, (uint8_t) 100), i);
    session->forwardMidi (block, sampleRate);

    // The queue stops at 2047 entries; bumping the generation voids them and a release is asked
    // for.
    EXPECT_EQ (session->liveFifo.getNumReady(), 2047);
    EXPECT_EQ (session->generation.load(), before + 1);
    EXPECT_TRUE (session->releaseRequested.load());

    pass();
    // The pass empties the voided entries without sending any, and nothing was sounding, so the
    // release sends nothing either.
    EXPECT_EQ (session->liveFifo.getNumReady(), 0);
    EXPECT_TRUE (wire().empty());
}

TEST_F (Live, AllNotesOffFromTheHostReleasesWhatIsHeldAndIsNotSentItself)
{
    for (int controller : { 123, 120 })
    {
        SCOPED_TRACE (controller);
        // Each controller gets a fresh connection, so the first round leaves no held state behind
        // for the second.
        session->disconnect();
        pass();
        connectedAndLive();
        holdNotesSustainAndBend();

        forward ({ { juce::MidiMessage::controllerEvent (1, controller, 0), 0 } });
        pass();
        EXPECT_EQ (wire(), releaseOfHeld);

        synth->clearReceived();
        // The same controller again, with nothing held, sends nothing at all.
        forward ({ { juce::MidiMessage::controllerEvent (1, controller, 0), 0 } });
        pass();
        EXPECT_TRUE (wire().empty());       // nothing held: nothing to send
    }
}

TEST_F (Live, SustainFrom64UpIsHeldAndReleased)
{
    connectedAndLive();
    struct Case { int value; bool held; };
    // Values from 64 up count as the pedal held down; 63 does not, so its release sends no sustain
    // off.
    for (const auto c : { Case { 63, false }, Case { 64, true }, Case { 127, true } })
    {
        SCOPED_TRACE (c.value);
        forward ({ { juce::MidiMessage::controllerEvent (1, 64, c.value), 0 } });
        pass();
        synth->clearReceived();

        session->requestRelease();
        pass();
        EXPECT_EQ (wire(), c.held ? std::vector<Bytes> { ccBytes (64, 0) } : std::vector<Bytes> {});
        EXPECT_FALSE (synth->sustainDown());
    }
}

// Every way the session lets go of what it holds sends sustain off, the note
// offs in ascending order and the pitch back to the centre, once.
enum class ReleasePath { requestRelease, programChangedOnSynth, ownProgramChange, disconnect, offlineRender,
                         sessionDestroyed };

class Release : public Live, public ::testing::WithParamInterface<ReleasePath>
{
protected:
    // Drives the session through one of the ways it lets go of what it holds.
    void release (ReleasePath path)
    {
        switch (path)
        {
            case ReleasePath::requestRelease:
                // A note queued before the request is voided with the rest.
                forward ({ { juce::MidiMessage::noteOn (1, 70, (uint8_t) 90), 4800 } });
                session->requestRelease();
                passAt (now + 200.0);
                EXPECT_EQ (session->liveFifo.getNumReady(), 0);
                return;
            case ReleasePath::programChangedOnSynth:
                synth->sendFromSynth (juce::MidiMessage::programChange (1, 9));
                ASSERT_TRUE (synth->waitUntilDelivered());
                pass();
                return;
            case ReleasePath::ownProgramChange:
                // Program 7 is asked for; the session first reads the sound, which the 180 ms pass
                // lets finish before the program change goes out.
                session->requestProgram (7);
                passAt (now + 180.0);       // reads the sound for its backup
                synth->clearReceived();
                pass();
                return;
            case ReleasePath::disconnect:
                session->disconnect();
                pass();
                return;
            case ReleasePath::offlineRender:
                // One pass while the host renders offline is enough to set off the release.
                session->nonRealtime = true;
                pass();
                session->nonRealtime = false;
                return;
            case ReleasePath::sessionDestroyed:
                // Destroying the session must release what it holds on its way out.
                session.reset();
                return;
        }
    }
};

TEST_P (Release, SendsSustainOffTheNoteOffsAndTheCentredPitch)
{
    connectedAndLive();
    holdNotesSustainAndBend();

    release (GetParam());

    auto sent = wire();
    // For program 7 three more messages follow the release, the last being program change 6 on
    // channel 1, since programs are counted from one.
    if (GetParam() == ReleasePath::ownProgramChange)
    {
        // Released before the bank select and program change go out.
        ASSERT_EQ (sent.size(), releaseOfHeld.size() + 3);
        EXPECT_EQ (sent.back(), (Bytes { 0xc0, 6 }));
        // With the program messages cut off, the rest must be exactly the usual release.
        sent.resize (releaseOfHeld.size());
    }
    EXPECT_EQ (sent, releaseOfHeld);
    EXPECT_TRUE (synth->heldNotes().empty());
    EXPECT_FALSE (synth->sustainDown());
    EXPECT_EQ (synth->pitchBend(), 8192);
    if (session != nullptr)
    {
        // The session's own flags for held notes must all be cleared too.
        for (bool held : session->heldNotes)
            EXPECT_FALSE (held);
    }
}

std::string releasePathName (const ::testing::TestParamInfo<ReleasePath>& info)
{
    // Indexed by the enum's value, so this list has to keep the enum's order.
    static const char* const names[] = { "request_release", "program_changed_on_the_synth", "own_program_change",
                                         "disconnect", "host_renders_offline", "session_destroyed" };
    return names[(int) info.param];
}

INSTANTIATE_TEST_SUITE_P (Paths, Release,
                          ::testing::Values (ReleasePath::requestRelease, ReleasePath::programChangedOnSynth,
                                             ReleasePath::ownProgramChange, ReleasePath::disconnect, ReleasePath::offlineRender,
                                             ReleasePath::sessionDestroyed),
                          releasePathName);

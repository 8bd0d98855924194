// What the close could not send because the cable was out: the releases of
// what was held, Stop if the clock ran and the joystick's centring stay owed,
// and the next connection sends exactly that, on the channel it was owed on,
// once it knows the synthesizer and before anything else; once.
#include "support/SteppedSession.h"

#include <algorithm>

namespace
{
constexpr double sampleRate = 48000.0;

Bytes noteOffBytes (int note, int ch = 1) { return { (uint8_t) (0x80 + ch - 1), (uint8_t) note, 0 }; }
Bytes pitchBytes (int value, int ch = 1)  { return { (uint8_t) (0xe0 + ch - 1), (uint8_t) (value & 0x7f), (uint8_t) (value >> 7) }; }
const Bytes stopBytes { 0xfc };

void forward (DeviceSession& session, std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer block;
    for (const auto& m : messages)
        block.addEvent (m, 0);
    session.forwardMidi (block, sampleRate);
}
} // namespace

class OwedRelease : public ConnectedSession
{
protected:
    void holdNoteWithPedalAndBend()
    {
        forward (*session, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100),
                             juce::MidiMessage::controllerEvent (1, 64, 127),
                             juce::MidiMessage::pitchWheel (1, 10000) });
        pass();
        ASSERT_EQ (synth->heldNotes(), std::vector<int> { 60 });
    }

    // The cable pulled: the port check finds the synthesizer gone.
    void pullTheCable()
    {
        synth->vanished = true;
        passAt (std::max (now.load(), session->nextPortCheckMs) + 1.0);
        ASSERT_EQ (statuses().back(), juce::String (SessionStatus::deviceGone));
        expectDisconnected();
    }

    void replugAndConnect()
    {
        synth->vanished = false;
        connect();
        passAt (now + 1.0);     // the identity reply
        ASSERT_NE (session->channel.load(), 0);
    }
};

TEST_F (OwedRelease, GoesOutOnTheChannelItWasOwedOnAfterIdentityAndBeforeTheRead)
{
    synth->channel = 3;
    connectedAndLive();
    forward (*session, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100) });
    pass();
    ASSERT_EQ (wire(), (std::vector<Bytes> { { 0x92, 60, 100 } }));
    pullTheCable();
    synth->clearReceived();

    synth->channel = 5;     // set on the synthesizer while the cable was out
    replugAndConnect();

    EXPECT_EQ (wire(), (std::vector<Bytes> { identityRequestBytes, noteOffBytes (60, 3), dumpRequestBytes (5) }));
}

TEST_F (OwedRelease, StopAndTheJoysticksCentringComeAfterTheNotesAsTheCloseSendsThem)
{
    connectedAndLive();
    holdNoteWithPedalAndBend();
    session->setJoystick (0.0f, -0.5f);
    session->requestTransport (true);
    ASSERT_TRUE (advanceUntil ([&] { return session->sendingClock && synth->sequencerRunning(); }, 500.0));
    pullTheCable();
    synth->clearReceived();

    replugAndConnect();

    const auto sent = wire();
    const std::vector<Bytes> expected { identityRequestBytes, ccBytes (64, 0), noteOffBytes (60), pitchBytes (8192),
                                        stopBytes, pitchBytes (8192), ccBytes (1, 0), ccBytes (2, 0),
                                        dumpRequestBytes (1) };
    EXPECT_EQ (sent, expected);
    EXPECT_TRUE (synth->heldNotes().empty());
    EXPECT_FALSE (synth->sustainDown());
    EXPECT_EQ (synth->pitchBend(), 8192);
    EXPECT_FALSE (synth->sequencerRunning());
}

// Nothing owed is lost to a connection that never comes to know the
// synthesizer, nor to a Disconnect clicked meanwhile; and it goes out once.
TEST_F (OwedRelease, WaitsForAConnectionThatIdentifiesAndGoesOutOnce)
{
    connectedAndLive();
    holdNoteWithPedalAndBend();
    pullTheCable();
    synth->clearReceived();

    synth->vanished = false;
    synth->silent = true;
    connect();
    advance (DeviceSession::replyTimeoutMs + 10.0);
    ASSERT_EQ (statuses().back(), juce::String (SessionStatus::timedOut));
    session->disconnect();
    pass();
    EXPECT_EQ (wire(), (std::vector<Bytes> { identityRequestBytes }));

    synth->silent = false;
    synth->clearReceived();
    replugAndConnect();
    pass();
    session->disconnect();
    pass();
    connect();
    passAt (now + 1.0);

    EXPECT_EQ (wire(), (std::vector<Bytes> { identityRequestBytes, ccBytes (64, 0), noteOffBytes (60), pitchBytes (8192),
                                             dumpRequestBytes (1), identityRequestBytes, dumpRequestBytes (1) }));
    EXPECT_TRUE (synth->heldNotes().empty());
}

// With only the input gone the output still reaches the synthesizer: the
// close releases at once, and nothing is owed.
TEST_F (OwedRelease, OnlyTheInputGoneReleasesAtOnce)
{
    connectedAndLive();
    holdNoteWithPedalAndBend();
    synth->clearReceived();
    synth->inputVanished = true;
    passAt (std::max (now.load(), session->nextPortCheckMs) + 1.0);
    ASSERT_EQ (statuses().back(), juce::String (SessionStatus::deviceGone));
    EXPECT_EQ (wire(), (std::vector<Bytes> { ccBytes (64, 0), noteOffBytes (60), pitchBytes (8192) }));

    synth->inputVanished = false;
    synth->clearReceived();
    replugAndConnect();
    EXPECT_EQ (wire(), (std::vector<Bytes> { identityRequestBytes, dumpRequestBytes (1) }));
}

//==============================================================================
// With the real worker thread

namespace
{
bool statusArrives (DeviceSession& session, const juce::String& text, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs; waited += 2)
    {
        for (const auto& event : session.takeEvents())
            if (event.kind == SessionEventKind::Status && event.text == text)
                return true;
        juce::Thread::sleep (2);
    }
    return false;
}
} // namespace

// A note held with the pedal down and the bend off centre when the cable is
// pulled: once the musician connects again, it sounds no more.
TEST (RealWorker, ANoteHeldWhenTheCableIsPulledIsReleasedByTheNextConnection)
{
    SessionRig rig (SessionRig::Timing::real);
    auto& synth = rig.synth;
    DeviceSession session (rig.sessionOptions());

    session.connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
    ASSERT_TRUE (statusArrives (session, SessionStatus::valuesRead));
    forward (session, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100),
                        juce::MidiMessage::controllerEvent (1, 64, 127),
                        juce::MidiMessage::pitchWheel (1, 10000) });
    ASSERT_TRUE (synth->waitForReceived ([] (const juce::MidiMessage& m) { return m.isPitchWheel(); }));
    ASSERT_EQ (synth->heldNotes(), std::vector<int> { 60 });

    synth->vanished = true;
    rig.skip (DeviceSession::portCheckIntervalMs + 100.0);
    ASSERT_TRUE (statusArrives (session, SessionStatus::deviceGone));
    forward (session, { juce::MidiMessage::noteOff (1, 60, (uint8_t) 0),     // let go while the cable is out
                        juce::MidiMessage::controllerEvent (1, 64, 0),
                        juce::MidiMessage::pitchWheel (1, 8192) });
    synth->vanished = false;
    synth->clearReceived();

    session.connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
    ASSERT_TRUE (statusArrives (session, SessionStatus::valuesRead));

    // Before the session goes, whose own way out would release it too.
    EXPECT_TRUE (synth->heldNotes().empty()) << "the note drones on";
    EXPECT_FALSE (synth->sustainDown());
    EXPECT_EQ (synth->pitchBend(), 8192);
    const auto sent = synth->receivedBytes();
    ASSERT_GE (sent.size(), 5u);
    EXPECT_EQ (std::vector<Bytes> (sent.begin(), sent.begin() + 5),
               (std::vector<Bytes> { identityRequestBytes, ccBytes (64, 0), noteOffBytes (60), pitchBytes (8192),
                                     dumpRequestBytes (1) }));
    EXPECT_EQ (std::count (sent.begin(), sent.end(), noteOffBytes (60)), 1);
}

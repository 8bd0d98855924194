/*
 * Tests the device session's connect path: the per-output lock name, identification followed by a
 * request for the current program, the ways a connect fails, reply deadlines, stale or repeated
 * replies, unplugged ports, and the disconnect and state-restored reports. Each test uses the
 * SteppedSession fixture with an emulated synth and runs session passes at chosen clock times
 * through pass and passAt. The tests then inspect the bytes sent, the status texts, the session
 * fields and whether another process could take the output's lock. Every failure case must end
 * with no ports open and the lock free.
 */
#include "support/SteppedSession.h"

#include <cstdio>

namespace
{
using Connecting = SteppedSession;

// The hash as the lock name is defined: h = h * 101 + code point, 64 bits, wrapping.
std::string expectedLockName (const juce::String& identifier)
{
    // Unsigned arithmetic wraps modulo 2^64, so long identifiers overflow in a defined way. For
    // "abc": 97, then 97*101+98 = 9895, then 9895*101+99 = 999494.
    uint64_t hash = 0;
    for (auto p = identifier.getCharPointer(); ! p.isEmpty(); ++p)
        hash = hash * 101 + (uint64_t) *p;
    char hex[32];
    // %llx prints lower-case hex without leading zeros, so a zero hash prints as "0" and the
    // result has 1 to 16 digits.
    std::snprintf (hex, sizeof (hex), "%llx", (unsigned long long) hash);
    return std::string ("Vantor_XD_") + hex;
}
} // namespace

TEST (LockName, IsTheOutputIdentifiersHashInLowerCaseHex)
{
    // 999494 from the trace above is 0xf4046 in hex.
    EXPECT_EQ (DeviceSession::lockNameFor ("abc"), "Vantor_XD_f4046");
    EXPECT_EQ (DeviceSession::lockNameFor (""), "Vantor_XD_0");

    const juce::String longId ("\\\\?\\usb#vid_0944&pid_0117&mi_01#7&2b1c3f&0&0001#{6dc23320-ab33-4ce4-80d4}\\minilogue xd");
    const auto name = DeviceSession::lockNameFor (longId);
    EXPECT_EQ (name.toStdString(), expectedLockName (longId));
    // The prefix has ten characters. Sixteen digits means the hash's top hex digit is nonzero, and
    // a signed print of a hash with the top bit set would add a minus sign.
    EXPECT_EQ (name.length(), 10 + 16) << "a hash past the sign shows all 64 bits unsigned";
}

TEST_F (Connecting, IdentifiesThenRequestsTheCurrentProgram)
{
    connect();
    EXPECT_EQ (wire(), std::vector<Bytes> { identityRequestBytes });
    EXPECT_EQ (session->awaitedReply, 1);
    // The identity reply is due 2500 ms after the pass that sent the request.
    EXPECT_EQ (session->replyDeadlineMs, now + 2500.0);
    // The session holds the lock from connect onwards.
    EXPECT_FALSE (otherProcessCanEnter (lockName()));

    // The emulated reply is handled in this pass, which sets the channel and sends the dump
    // request on it.
    passAt (now + 1.0);
    EXPECT_EQ (session->channel.load(), 1);
    EXPECT_EQ (wire(), (std::vector<Bytes> { identityRequestBytes, dumpRequestBytes (1) }));
    EXPECT_EQ (statuses(), (std::vector<juce::String> { "Identifying XD...", "Reading current XD sound..." }));
}

TEST_F (Connecting, IdentityOnChannel16GivesChannel16AndTheDumpRequestFollowsOnIt)
{
    synth->channel = 16;
    connectAndIdentify();
    EXPECT_EQ (session->channel.load(), 16);
    ASSERT_EQ (wire().size(), 2u);
    EXPECT_EQ (wire()[1], dumpRequestBytes (16));
    // Byte index 2 is checked on its own, so the test does not rely only on dumpRequestBytes for
    // the channel-16 form.
    EXPECT_EQ (wire()[1][2], 0x3f);
}

TEST_F (Connecting, LockHeldByAnotherProcessOpensNothing)
{
    LockHolder other (lockName());
    ASSERT_TRUE (other.holds());

    // The refusal comes before any port is opened or byte sent.
    connect();
    EXPECT_EQ (statuses(), std::vector<juce::String> { "This MIDI output is already owned by another XD Kestro instance." });
    expectDisconnected();
    EXPECT_TRUE (wire().empty());

    // After release, a fresh connect succeeds, so the refused attempt left no state behind.
    other.release();
    connect();
    EXPECT_EQ (statuses(), std::vector<juce::String> { "Identifying XD..." });
    EXPECT_TRUE (synth->isInputOpen());
}

TEST_F (Connecting, ASecondSessionOfThisProcessIsRefusedTheSameOutput)
{
    connect();
    auto second = makeSession();
    // The lock is refused even within one process, so two sessions never share an output.
    second->connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
    second->runPass();

    std::vector<juce::String> secondStatuses;
    for (const auto& e : second->takeEvents())
        secondStatuses.push_back (e.text);
    EXPECT_EQ (secondStatuses, std::vector<juce::String> { "This MIDI output is already owned by another XD Kestro instance." });

    second.reset();
    // Destroying the refused session must leave the first session's lock held.
    EXPECT_FALSE (otherProcessCanEnter (lockName())) << "the refused session must not release the first one's lock";
    EXPECT_NE (session->midiOutput, nullptr);
}

// Every way a connection fails, with its status, ends clean: no ports, no lock.
struct ConnectFailure
{
    const char* name;
    // This is applied to the synth before connect, so the fault is present from the first request.
    std::function<void (EmulatedSynth&)> misbehave;
    bool identified;            // the identity reply is accepted, the dump is what fails
    const char* status;
};

class ConnectFailures : public SteppedSession,
                        public ::testing::WithParamInterface<ConnectFailure>
{
};

TEST_P (ConnectFailures, EndDisconnectedWithTheirStatus)
{
    const auto& failure = GetParam();
    failure.misbehave (*synth);

    connect();
    // Deadlines count from the pass that sent the awaited request. The identity request goes out
    // at connect and the dump request at the next pass.
    const double requestTime = now;
    passAt (now + 1.0);
    const double readTime = now;

    // Port-open failures report at once, so no deadline needs to pass.
    const bool opened = juce::String (failure.status) != "Cannot open MIDI ports. Release them in other apps and reconnect.";
    if (opened)
    {
        EXPECT_EQ (session->channel.load() != 0, failure.identified);
        // With connect at T, an identity failure is due at T+2500 and a dump failure at T+1+2500.
        const double deadline = (failure.identified ? readTime : requestTime) + 2500.0;

        passAt (deadline);
        // Lateness is strictly after the deadline.
        EXPECT_NE (session->awaitedReply, 0) << "the deadline itself is not yet late";
        passAt (deadline + 0.5);
    }

    auto texts = statuses();
    ASSERT_FALSE (texts.empty());
    EXPECT_EQ (texts.back(), failure.status);
    expectDisconnected();
    EXPECT_TRUE (otherProcessCanEnter (lockName()));
    // A failed connect must never write the stored program.
    EXPECT_FALSE (synth->storedProgramWritten());
}

const char* const timedOut = "XD response timed out. Check USB and MIDI settings; reconnect.";
const char* const cannotOpen = "Cannot open MIDI ports. Release them in other apps and reconnect.";

INSTANTIATE_TEST_SUITE_P (
    Session, ConnectFailures,
    ::testing::Values (
        ConnectFailure { "InputRefuses", [] (EmulatedSynth& s) { s.refuseInput = true; }, false, cannotOpen },
        ConnectFailure { "OutputRefuses", [] (EmulatedSynth& s) { s.refuseOutput = true; }, false, cannotOpen },
        ConnectFailure { "Silent", [] (EmulatedSynth& s) { s.silent = true; }, false, timedOut },
        ConnectFailure { "WrongFamily", [] (EmulatedSynth& s) { s.identityReply = EmulatedSynth::IdentityReply::wrongFamily; }, false, timedOut },
        ConnectFailure { "DeviceId16", [] (EmulatedSynth& s) { s.identityReply = EmulatedSynth::IdentityReply::deviceIdTooHigh; }, false, timedOut },
        ConnectFailure { "Identity12Bytes", [] (EmulatedSynth& s) { s.identityReply = EmulatedSynth::IdentityReply::oneByteShort; }, false, timedOut },
        ConnectFailure { "Identity14Bytes", [] (EmulatedSynth& s) { s.identityReply = EmulatedSynth::IdentityReply::oneByteLong; }, false, timedOut },
        ConnectFailure { "IdentityNamesAnotherChannel", [] (EmulatedSynth& s) { s.identityReply = EmulatedSynth::IdentityReply::otherChannel; }, true, timedOut },
        ConnectFailure { "DumpOneByteShort", [] (EmulatedSynth& s) { s.dumpReply = EmulatedSynth::DumpReply::oneByteShort; }, true, timedOut },
        ConnectFailure { "DumpForAnotherChannel", [] (EmulatedSynth& s) { s.dumpReply = EmulatedSynth::DumpReply::wrongChannelByte; }, true, timedOut },
        ConnectFailure { "DumpNotProgramData", [] (EmulatedSynth& s) { s.dumpReply = EmulatedSynth::DumpReply::notProgramData; }, true, timedOut }),
    CaseName());

TEST_F (Connecting, UnknownPortsDoNotOpen)
{
    session->connectPorts ("no such input", synth->outputIdentifier());
    pass();
    EXPECT_EQ (statuses(), std::vector<juce::String> { "Cannot open MIDI ports. Release them in other apps and reconnect." });
    expectDisconnected();
    EXPECT_TRUE (otherProcessCanEnter (lockName()));
    // A failed open still records the identifiers, so a later connect can reuse them.
    EXPECT_EQ (session->inputId, "no such input") << "identifiers are kept for the next connect";
}

TEST_F (Connecting, AReplyQueuedBeforeThePassCountsEvenPastTheDeadline)
{
    connect();
    // The reply already queued is handled in this pass even though 3000 ms exceeds the deadline.
    // The dump deadline is then set from this pass's time.
    passAt (now + 3000.0);
    EXPECT_EQ (session->channel.load(), 1);
    EXPECT_EQ (session->awaitedReply, 2);
    EXPECT_EQ (session->replyDeadlineMs, now + 2500.0);
}

TEST_F (Connecting, AnIdentityReplyAfterTheTimeOutIsIgnored)
{
    synth->silent = true;
    connect();
    passAt (now + 2501.0);
    EXPECT_EQ (statuses().back(), "XD response timed out. Check USB and MIDI settings; reconnect.");

    // This reply arrives after the timeout, with nothing awaited.
    session->handleIncomingMidiMessage (nullptr, identityReply (0));
    passAt (now + 1.0);
    EXPECT_EQ (session->channel.load(), 0);
    // Only the identity request was sent, so the late reply did not trigger a dump request.
    EXPECT_EQ (wire().size(), 1u);
    // No status is reported for the ignored reply.
    EXPECT_TRUE (statuses().empty());
}

TEST_F (Connecting, ASecondIdentityReplyIsIgnored)
{
    connectAndIdentify();
    // The session is now awaiting the dump, so another identity reply must not change the channel.
    synth->sendFromSynth (identityReply (4));
    ASSERT_TRUE (synth->waitUntilDelivered());
    passAt (now + 1.0);
    EXPECT_EQ (session->channel.load(), 1);
    EXPECT_EQ (wire().size(), 2u) << "no second dump request";
}

TEST_F (Connecting, MessagesTakenWithTheConnectAreDiscarded)
{
    // Queued before the command is taken: from the connection being replaced.
    session->handleIncomingMidiMessage (nullptr, identityReply (4));
    connect();
    // The reply queued before connect is dropped when the connect is taken, so the channel stays
    // unset.
    EXPECT_EQ (session->channel.load(), 0);

    passAt (now + 1.0);
    EXPECT_EQ (session->channel.load(), 1) << "the reply that came after the connect is handled";
}

TEST_F (Connecting, TwoConnectsInOnePassEndWithOneFreshConnection)
{
    session->connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
    connect();

    // Each connect starts over and sends its own identity request, and only one reply is awaited
    // at the end.
    EXPECT_EQ (wire(), (std::vector<Bytes> { identityRequestBytes, identityRequestBytes }));
    EXPECT_EQ (statuses(), (std::vector<juce::String> { "Identifying XD...", "Identifying XD..." }));
    EXPECT_EQ (session->awaitedReply, 1);
    EXPECT_TRUE (synth->isInputOpen());
    EXPECT_FALSE (otherProcessCanEnter (lockName()));

    passAt (now + 1.0);
    EXPECT_EQ (session->channel.load(), 1);
}

TEST_F (Connecting, UnplugIsFoundWithinASecond)
{
    connectAndIdentify();
    // The first port check is scheduled no more than a second after identification.
    const double firstCheck = session->nextPortCheckMs;
    EXPECT_LE (firstCheck, now + 1000.0);

    synth->vanished = true;
    // At exactly the check time nothing is torn down yet. The check acts only once its time is
    // strictly passed.
    passAt (firstCheck);
    EXPECT_NE (session->midiOutput, nullptr);

    passAt (firstCheck + 0.5);
    EXPECT_EQ (statuses().back(), "MIDI device disconnected. No automatic writes on reconnect.");
    expectDisconnected();
    EXPECT_TRUE (otherProcessCanEnter (lockName()));
}

TEST_F (Connecting, AVanishedInputIsFoundWhileTheOutputIsStillListed)
{
    connectAndIdentify();
    const double firstCheck = session->nextPortCheckMs;

    // Only the input disappears, so the port check must look at both ports, not just the output.
    synth->inputVanished = true;
    passAt (firstCheck + 0.5);
    const auto texts = statuses();
    ASSERT_FALSE (texts.empty());
    EXPECT_EQ (texts.back(), "MIDI device disconnected. No automatic writes on reconnect.");
    expectDisconnected();
    EXPECT_TRUE (otherProcessCanEnter (lockName()));
}

TEST_F (Connecting, DisconnectAndStateRestoredAlwaysReport)
{
    // Disconnect reports a status even when nothing is connected, and it sends no bytes.
    session->disconnect();
    pass();
    EXPECT_EQ (statuses(), std::vector<juce::String> { "Disconnected." });
    EXPECT_TRUE (wire().empty());

    connectAndIdentify();
    // This drains the connect statuses so that only the next report is compared.
    statuses();
    session->notifyStateRestored();
    // Live editing is cleared at the call itself, before any pass runs.
    EXPECT_FALSE (session->liveEnabled.load()) << "cleared before the command is taken";
    pass();
    EXPECT_EQ (statuses(), std::vector<juce::String> { "Project state loaded; reconnect to read the XD and enable live editing." });
    expectDisconnected();
    EXPECT_TRUE (otherProcessCanEnter (lockName()));
}

#pragma once

// The session tests' variants of the stepped rig: a session of the rig's own,
// a failed delivery a test failure.
#include "support/LockProcess.h"
#include "support/SessionRig.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A stepped rig that owns its session.
class SessionOfItsOwn : public SteppedRig
{
public:
    explicit SessionOfItsOwn (double startMs = 1000.0, juce::File backupFolderToUse = {})
        : SteppedRig (startMs, std::move (backupFolderToUse)), session (makeSession())
    {
    }

    ~SessionOfItsOwn() override { session.reset(); }

    std::unique_ptr<DeviceSession> makeSession() { return std::make_unique<DeviceSession> (sessionOptions()); }

    std::vector<std::vector<uint8_t>> wire() { return synth->receivedBytes(); }

    std::unique_ptr<DeviceSession> session;

protected:
    DeviceSession& steppedSession() override { return *session; }
    void fault (const std::string& what) override { FAIL() << what; }
};

// A session at 10 s on the injected clock, its passes stepped by the test.
class SteppedSession : public ::testing::Test, public SessionOfItsOwn
{
protected:
    SteppedSession() : SessionOfItsOwn (10000.0) {}

    void connect()
    {
        session->connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
        pass();
    }

    // Connects and takes the identity reply: the first read is then out.
    void connectAndIdentify()
    {
        connect();
        passAt (now + 1.0);
        ASSERT_NE (session->channel.load(), 0);
    }

    // Connected and identified, then put in the ready and live state that an
    // accepted read leaves, with nothing awaited, the quiet poll far off, the
    // events taken and the wire record cleared.
    void forceReadyAndLive()
    {
        connectAndIdentify();
        synth->silent = true;
        pass();
        session->awaitedReply = 0;
        session->ready = true;
        session->liveEnabled = true;
        session->nextPollMs = now + 100000.0;
        session->nextLiveSendMs = 0.0;      // the first read, if it was taken, ran a batch
        session->takeEvents();
        synth->clearReceived();
    }

    std::vector<juce::String> statuses()
    {
        std::vector<juce::String> texts;
        for (const auto& event : session->takeEvents())
            if (event.kind == SessionEventKind::Status)
                texts.push_back (event.text);
        return texts;
    }

    // Disconnected and clean: no ports, no lock, nothing awaited.
    void expectDisconnected()
    {
        EXPECT_EQ (session->midiInput, nullptr);
        EXPECT_EQ (session->midiOutput, nullptr);
        EXPECT_EQ (session->outputLock, nullptr);
        EXPECT_EQ (session->channel.load(), 0);
        EXPECT_FALSE (session->ready.load());
        EXPECT_FALSE (session->liveEnabled.load());
        EXPECT_EQ (session->awaitedReply, 0);
        EXPECT_FALSE (synth->isInputOpen());
        EXPECT_FALSE (synth->isOutputOpen());
    }
};

// A stepped session that has taken the first road against the emulated
// synthesizer, with helpers for the reads and live-send tests.
class ConnectedSession : public SteppedSession
{
protected:
    // Connect, identify, read: the first road.
    void connectAndRead()
    {
        connectAndIdentify();
        pass();
        ASSERT_TRUE (session->liveEnabled.load());
    }

    // The first road, then the events taken and the wire record cleared.
    void connectedAndLive()
    {
        connectAndRead();
        session->takeEvents();
        synth->clearReceived();
    }

    // The next live-send batch is at least 10 ms after the last one.
    void nextBatch() { passAt (now + DeviceSession::liveSendIntervalMs); }

    // A pass at the time given, then one more for what the synthesizer answered.
    void settleAt (double t)
    {
        passAt (t);
        pass();
    }

    std::vector<SessionEvent> events() { return session->takeEvents(); }

    // A message played on the synthesizer, handled by the next pass.
    void hardware (const juce::MidiMessage& message)
    {
        synth->sendFromSynth (message);
        ASSERT_TRUE (synth->waitUntilDelivered());
        pass();
    }
};

// A session at 1 s on the injected clock that keeps every event it gives and
// checks, once gone, that no stored program was ever written.
class SteppedSynthRig : public SessionOfItsOwn
{
public:
    explicit SteppedSynthRig (juce::File backupFolderToUse = {}) : SessionOfItsOwn (1000.0, std::move (backupFolderToUse)) {}

    ~SteppedSynthRig() override
    {
        session.reset();
        EXPECT_FALSE (synth->storedProgramWritten());
    }

    // Connects, identifies and reads: the session ends ready and live.
    void connectLive()
    {
        session->connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
        ASSERT_TRUE (advanceUntil ([this] { return session->isLiveEnabled(); }));
        advance (5.0);
        synth->clearReceived();
        statuses.clear();
        events.clear();
    }

    void collect()
    {
        for (auto& event : session->takeEvents())
        {
            if (event.kind == SessionEventKind::Status)
                statuses.push_back (event.text);
            events.push_back (std::move (event));
        }
    }

    std::vector<juce::MidiMessage> receivedMessages()
    {
        std::vector<juce::MidiMessage> result;
        for (const auto& r : synth->received())
            result.push_back (r.message);
        return result;
    }

    // Times of the messages the synthesizer received that satisfy the test.
    std::vector<double> receivedTimes (const std::function<bool (const juce::MidiMessage&)>& test)
    {
        std::vector<double> times;
        for (const auto& r : synth->received())
            if (test (r.message))
                times.push_back (r.timeMs);
        return times;
    }

    int countReceived (const std::function<bool (const juce::MidiMessage&)>& test)
    {
        return (int) receivedTimes (test).size();
    }

    bool sawStatus (const juce::String& text) const
    {
        return std::find (statuses.begin(), statuses.end(), text) != statuses.end();
    }

    juce::Array<juce::File> backupFiles() const
    {
        return backupFolder.findChildFiles (juce::File::findFiles, false, "*.syx");
    }

    static bool isEditBufferDump (const juce::MidiMessage& m)
    {
        return m.isSysEx() && m.getSysExDataSize() == 1177 && m.getSysExData()[5] == 0x40;
    }

    static bool isDumpRequest (const juce::MidiMessage& m)
    {
        return m.isSysEx() && m.getSysExDataSize() == 6 && m.getSysExData()[5] == 0x10;
    }

    static std::vector<uint8_t> bytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }

    static std::vector<uint8_t> fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    // The sound a backup file holds.
    static EmulatedSynth::ProgramImage backupImage (const juce::File& file)
    {
        const auto bytes = fileBytes (file);
        EmulatedSynth::ProgramImage image {};
        if (bytes.size() == 1179)
            EmulatedSynth::unpack7 (bytes.data() + 7, 1171, image);
        return image;
    }

    std::vector<juce::String> statuses;
    std::vector<SessionEvent> events;

protected:
    void afterPass() override { collect(); }
};

//==============================================================================
// Messages the session tests build and compare.

// Names parameterised cases after their `name` field.
struct CaseName
{
    template <typename Param>
    std::string operator() (const ::testing::TestParamInfo<Param>& info) const { return info.param.name; }
};

inline const Bytes identityRequestBytes { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

inline Bytes dumpRequestBytes (int channel)
{
    return { 0xf0, 0x42, (uint8_t) (0x30 + channel - 1), 0x00, 0x01, 0x51, 0x10, 0xf7 };
}

inline juce::MidiMessage sysEx (Bytes body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

inline juce::MidiMessage identityReply (int deviceId)
{
    return sysEx ({ 0x7e, (uint8_t) deviceId, 0x06, 0x02, 0x42, 0x51, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00 });
}

inline juce::MidiMessage cc (int controller, int value, int ch = 1)
{
    return juce::MidiMessage::controllerEvent (ch, controller, value);
}

inline Bytes ccBytes (int controller, int value, int ch = 1)
{
    return { (uint8_t) (0xb0 + ch - 1), (uint8_t) controller, (uint8_t) value };
}

inline std::vector<juce::String> textsOf (const std::vector<SessionEvent>& events)
{
    std::vector<juce::String> texts;
    for (const auto& event : events)
        if (event.kind == SessionEventKind::Status)
            texts.push_back (event.text);
    return texts;
}

inline std::vector<SessionEvent> ofKind (const std::vector<SessionEvent>& events, SessionEventKind kind)
{
    std::vector<SessionEvent> found;
    for (const auto& event : events)
        if (event.kind == kind)
            found.push_back (event);
    return found;
}

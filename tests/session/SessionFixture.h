#pragma once

#include "session/DeviceSession.h"
#include "support/EmulatedSynth.h"
#include "support/LockProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// A session without its worker thread, stepped pass by pass at chosen times,
// against an emulated synthesizer on the same clock.
class SteppedSession : public ::testing::Test
{
protected:
    SteppedSession()
    {
        synth = std::make_shared<EmulatedSynth> ([this] { return now.load(); });
        session = makeSession();
    }

    ~SteppedSession() override
    {
        session.reset();
        removeLockFile (lockName());
    }

    std::unique_ptr<DeviceSession> makeSession()
    {
        DeviceSessionOptions options;
        options.ports = synth;
        options.clock = [this] { return now.load(); };
        options.startWorker = false;
        return std::make_unique<DeviceSession> (options);
    }

    juce::String lockName() const { return DeviceSession::lockNameFor (synth->outputIdentifier()); }

    // One pass at the current time; then whatever the synthesizer answers at
    // once has reached the session's input before the next pass.
    void pass()
    {
        session->runPass();
        ASSERT_TRUE (synth->waitUntilDelivered());
    }

    void passAt (double t)
    {
        now = t;
        pass();
    }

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

    std::vector<std::vector<uint8_t>> wire() { return synth->receivedBytes(); }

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

    std::atomic<double> now { 10000.0 };
    std::shared_ptr<EmulatedSynth> synth;
    std::unique_ptr<DeviceSession> session;
};

using Bytes = std::vector<uint8_t>;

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

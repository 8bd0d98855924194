#pragma once

// A stepped session that has taken the first road against the emulated
// synthesizer, with helpers for the reads and live-send tests.
#include "session/SessionFixture.h"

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

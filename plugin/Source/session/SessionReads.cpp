#include "session/DeviceSession.h"

void DeviceSession::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Clock and active sensing never reach the queue, so neither can fill it.
    if (message.isMidiClock())
    {
        if (transportRunning.load() && ! transportRequested.load())
            clockTicks.fetch_add (1);
        return;
    }

    if (message.isActiveSense())
        return;

    const std::lock_guard<std::mutex> lock (sessionMutex);
    if ((int) incomingMidi.size() >= incomingMidiCap)
        queueOverflow = true;
    else
        incomingMidi.push_back (message);
    notify();
}

void DeviceSession::handleMessage (const juce::MidiMessage& message)
{
    // Only the identity reply is taken so far; the rest comes with its own change.
    if (message.isSysEx() && awaitedReply == 1)
        handleIdentityReply (message);
}

juce::MidiMessage DeviceSession::programDumpRequest (int midiChannel)
{
    const uint8_t body[] = { 0x42, (uint8_t) (0x30 + midiChannel - 1), 0x00, 0x01, 0x51, 0x10 };
    return juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));
}

void DeviceSession::requestProgramDump (bool explicitFlag, bool quiet)
{
    quietRead = quiet;

    if (midiOutput == nullptr || channel.load() == 0 || awaitedReply != 0)
    {
        pushStatus (SessionStatus::busyOrDisconnected);
        return;
    }

    for (int row = 0; row < numRows; ++row)
        editCountersAtRead[(size_t) row] = editCounters[(size_t) row].load();

    awaitedReply = 2;
    editedDuringRead = false;
    explicitRead = explicitFlag;
    replyDeadlineMs = nowMs() + replyTimeoutMs;
    send (programDumpRequest (channel.load()));

    if (! quiet)
        pushStatus (sentSinceRead ? SessionStatus::readingBack : SessionStatus::readingSound);
}

#include "session/DeviceSession.h"

namespace
{
constexpr double startDelayMs = 150.0;
constexpr double echoWindowMs = 300.0;
constexpr double minClockBpm = 10.0;
constexpr double maxClockBpm = 300.0;
constexpr double ticksPerBeat = 24.0;
constexpr double maxClockLagMs = 100.0;
constexpr int stepsPerSequence = 16;
constexpr uint8_t firstSlotOn = 0xb6;
} // namespace

//==============================================================================
// Transport

void DeviceSession::requestTransport (bool start)
{
    noteUserRequest();
    pendingTransport = start ? 1 : 0;
}

void DeviceSession::takeTransportRequest (int request, double now)
{
    const bool start = request != 0;

    if (start)
    {
        startAtMs = now + startDelayMs;
        pushStatus (SessionStatus::startingSequence);
    }
    else
    {
        send (juce::MidiMessage::midiStop());
        startAtMs = 0.0;
    }

    lastTransportValue = start ? 1 : 0;
    lastTransportMs = now;
    sendingClock = start;
    nextClockMs = now;

    // Requested before running, so that the input thread never counts the
    // synthesizer's ticks as if its own transport ran.
    transportRequested = true;
    transportReceived = false;
    if (start)
        clockTicks = 0;
    transportRunning = start;
}

void DeviceSession::sendDueStart (double now)
{
    if (nonRealtime.load() || startAtMs <= 0.0 || now < startAtMs)
        return;

    send (juce::MidiMessage::midiStart());
    startAtMs = 0.0;
    lastTransportMs = now;
    clockTicks = 0;
    nextClockMs = now;
}

void DeviceSession::sendDueClock (double now)
{
    if (nonRealtime.load() || ! sendingClock || now < nextClockMs)
        return;

    send (juce::MidiMessage::midiClock());
    if (startAtMs == 0.0)
        clockTicks.fetch_add (1);

    // Advanced from the scheduled time, so lateness does not add up; after a
    // long stall the missed ticks are skipped rather than sent in a burst.
    const double bpm = juce::jlimit (minClockBpm, maxClockBpm, tempoBpm.load());
    nextClockMs += 60000.0 / (bpm * ticksPerBeat);
    if (now - maxClockLagMs > nextClockMs)
        nextClockMs = now + 1.0;
}

// The program change stops the sequence, so the own clock ends without Stop.
// A transport the synthesizer runs itself stays as the synthesizer last
// reported it: it tells when its sequence stops.
// The program change stops the synthesizer's sequencer too, whoever started it.
void DeviceSession::stopClockForProgramChange()
{
    sendingClock = false;
    startAtMs = 0.0;
    transportRunning = false;
}

void DeviceSession::handleTransportMessage (const juce::MidiMessage& message)
{
    const bool stop = message.isMidiStop();
    if (! stop && ! message.isMidiStart() && ! message.isMidiContinue())
        return;

    const bool sameKind = lastTransportValue == (stop ? 0 : 1);
    const bool echo = sameKind && nowMs() - lastTransportMs < echoWindowMs;

    if (! echo)
    {
        // The synthesizer's own transport takes over.
        sendingClock = false;
        startAtMs = 0.0;
        if (message.isMidiStart())
            clockTicks = 0;
        transportRequested = false;
    }

    transportReceived = true;
    transportRunning = ! stop;
}

//==============================================================================
// Step recording

void DeviceSession::recordStepNote (int note, int velocity)
{
    const int s = (stepRecordStep.load() % stepsPerSequence + stepsPerSequence) % stepsPerSequence;
    const int record = kStepRecordsOffset + kStepRecordSize * s;
    const int byteOfStep = s / 8;
    const int bit = 1 << (s % 8);

    std::vector<BufferEdit> edits {
        { record, 0xff, note },
        { record + 8, 0xff, velocity },
        { record + 16, 0xff, firstSlotOn },
        { kStepRecordBitsOffset + byteOfStep, bit, bit },
        { kStepNoteFlagsOffset + byteOfStep, bit, bit },
    };

    // The other seven slots fall silent: velocity cleared, slot bit 7 cleared.
    for (int slot = 1; slot < 8; ++slot)
    {
        edits.push_back ({ record + 8 + slot, 0xff, 0 });
        edits.push_back ({ record + 16 + slot, 0x80, 0 });
    }

    // Posted as a step click posts it: a request of the user's. A refused
    // list is not reported; the step moves on all the same.
    queueBufferEdits (std::move (edits));

    const int next = (s + 1) % stepsPerSequence;
    stepRecordStep = next;
    pushStatus (SessionStatus::stepNoteReceived (next + 1));
}

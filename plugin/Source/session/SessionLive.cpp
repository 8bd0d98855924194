#include "session/DeviceSession.h"

#include <algorithm>

namespace
{
constexpr double readbackDelayMs = 250.0;   // a run of sends is read back once, after its last send
constexpr int pitchCentre = 8192;
constexpr int sustainController = 64;
constexpr int allSoundOff = 120;
constexpr int allNotesOff = 123;
constexpr int sustainFlag = 128;
constexpr int pitchBendFlag = 129;

bool isMidiChannel (int ch) { return ch >= 1 && ch <= 16; }

// Notes, pitch bend and the sustain and all-off controllers; nothing else is forwarded.
bool isForwarded (const uint8_t* data)
{
    if ((data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
        return false;   // not a well-formed channel message

    switch (data[0] & 0xf0)
    {
        case 0x80: case 0x90: case 0xe0:
            return true;
        case 0xb0:
            return data[1] == sustainController || data[1] == allSoundOff || data[1] == allNotesOff;
        default:
            return false;
    }
}
} // namespace

//==============================================================================
// Message thread

void DeviceSession::setTarget (int row, int value, bool userEdit)
{
    if (row < 0 || row >= numRows)
        return;

    // Before the count: a worker that sees the count also sees the value.
    targetValues[(size_t) row].store (value);
    if (! userEdit)
        return;

    noteUserRequest();

    // Counted first, so the processor can tell a value read from one edited since.
    // Both under the lock a synthesizer report takes them with, so the later
    // of the two wins on the panel and on the synthesizer alike.
    const std::lock_guard<std::mutex> lock (targetMutex);
    editCounters[(size_t) row].fetch_add (1);
    if (liveEnabled.load())
        pendingSends[(size_t) row].store (value);
}

void DeviceSession::setJoystick (float x, float y)
{
    const int pitch = juce::jlimit (0, 16383, juce::roundToInt ((x + 1.0f) * 8191.5f));
    const int y7 = juce::jlimit (-127, 127, juce::roundToInt (y * 127.0f));
    pendingJoystick = ((juce::int64) pitch << 16) | (juce::int64) (uint16_t) (int16_t) y7;
}

void DeviceSession::setMasterVolume (int value)
{
    pendingMasterVolume = juce::jlimit (0, 16383, value);
}

//==============================================================================
// Worker: what an accepted explicit read leaves on the panel

// The processor keeps the panel's value of every row edited since the request,
// and an edit made while live send was off went nowhere: send those rows now.
// Called once live send is on again, so an edit racing with this call either
// is seen here or posts its own send; a send already waiting is the newer one.
void DeviceSession::queueRowsEditedDuringRead()
{
    for (size_t r = 0; r < (size_t) numRows; ++r)
    {
        if (editCounters[r].load() == editCountersAtRead[r])
            continue;

        int none = -1;
        const int target = targetValues[r].load();
        if (target >= 0)
            pendingSends[r].compare_exchange_strong (none, target);
    }
}

// The counters an explicit snapshot carries. A row whose user value still waits
// to be sent is newer than the sound read: no count is ever -1, so the
// processor leaves that row alone.
std::array<juce::int64, DeviceSession::numRows> DeviceSession::snapshotCounters() const
{
    auto counters = editCountersAtRead;
    for (size_t r = 0; r < (size_t) numRows; ++r)
        if (pendingSends[r].load() >= 0)
            counters[r] = -1;
    return counters;
}

//==============================================================================
// Audio thread: no lock, no allocation, one clock read per block

void DeviceSession::forwardMidi (const juce::MidiBuffer& midi, double sampleRate)
{
    if (! ready.load() || nonRealtime.load() || ! (sampleRate > 0.0))
        return;

    const double now = nowMs();
    const juce::int64 g = generation.load();

    for (const auto event : midi)
    {
        if (event.numBytes != 3 || ! isForwarded (event.data))
            continue;

        int start1, size1, start2, size2;
        liveFifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
        {
            // Full: drop the rest of the block and void everything still queued.
            generation.fetch_add (1);
            releaseRequested = true;
            return;
        }

        auto& entry = liveQueue[(size_t) (size1 > 0 ? start1 : start2)];
        entry.bytes = { event.data[0], event.data[1], event.data[2] };
        entry.generation = g;
        entry.dueMs = std::max (event.samplePosition, 0) * 1000.0 / sampleRate + now;
        liveFifo.finishedWrite (1);
    }
}

void DeviceSession::requestRelease()
{
    generation.fetch_add (1);
    releaseRequested = true;
}

//==============================================================================
// Worker

void DeviceSession::sendParameter (int row, int value)
{
    const int ch = channel.load();
    if (midiOutput == nullptr || ! isMidiChannel (ch) || row < 0 || row >= numRows)
        return;

    const auto messages = buildParameterMessages (row, value);
    if (messages.empty())
        return;     // out of range: nothing to send, nothing to read back

    // A shared controller that now means another engine or effect would set
    // the wrong row: nothing goes, and the readback tells whether the row differs.
    if (! canSendUnderKnownType (row))
    {
        expectInReadback (row, value, nowMs());
        return;
    }

    // Known at once, so a new engine or effect type governs the rows sent after it.
    knownState.values[(size_t) row] = value;

    for (const auto& m : messages)
        send (juce::MidiMessage::controllerEvent (ch, m.controller, m.value));

    const auto now = nowMs();
    lastSentValues[(size_t) row] = value;
    lastSentMs[(size_t) row] = now;
    expectInReadback (row, value, now);
}

bool DeviceSession::canSendUnderKnownType (int row) const
{
    return isParameterRowActive (knownState, row) || kParameterTable[(size_t) row].nrpnNumber >= 0;
}

// A row its shared controller cannot reach under the known type waits while
// its type, which may make it reachable, waits to be sent.
bool DeviceSession::waitsForItsType (int row) const
{
    const int typeRow = typeRowOfSharedController (row);
    return typeRow >= 0 && pendingSends[(size_t) typeRow].load() >= 0 && ! canSendUnderKnownType (row);
}

// The next readback checks the value; it comes a while after the last of a
// run of sends, and speaks for them.
void DeviceSession::expectInReadback (int row, int value, double now)
{
    expectedValues[(size_t) row] = value;
    sentSinceRead = true;
    readbackAtMs = now + readbackDelayMs;
}

void DeviceSession::sendJoystick (juce::int64 packed)
{
    const int ch = channel.load();
    if (! isMidiChannel (ch))
        return;

    const int pitch = (int) (packed >> 16);
    const int y7 = (int16_t) (uint16_t) (packed & 0xffff);

    joystickActive = ! (pitch == pitchCentre && y7 == 0);
    joystickChannel = ch;

    send (juce::MidiMessage::pitchWheel (ch, pitch));
    send (juce::MidiMessage::controllerEvent (ch, 1, y7 > 0 ? y7 : 0));
    send (juce::MidiMessage::controllerEvent (ch, 2, y7 < 0 ? -y7 : 0));
}

void DeviceSession::sendMasterVolume (int volume)
{
    const int ch = channel.load();
    if (! isMidiChannel (ch))
        return;

    for (const auto& m : buildVolumeMessages (volume))
        send (juce::MidiMessage::controllerEvent (ch, m.controller, m.value));
}

void DeviceSession::drainLive (double now)
{
    // The exchange comes first so that a request is always taken.
    if (releaseRequested.exchange (false) || nonRealtime.load() || ! ready.load())
        releaseHeld();

    for (int i = 0; i < liveQueueSize; ++i)
    {
        int start1, size1, start2, size2;
        liveFifo.prepareToRead (1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
            return;

        const auto entry = liveQueue[(size_t) (size1 > 0 ? start1 : start2)];
        const bool sendable = entry.generation == generation.load() && ready.load()
                           && ! nonRealtime.load() && midiOutput != nullptr;

        if (sendable && entry.dueMs > now)
            return;     // not yet due; everything behind it waits too

        liveFifo.finishedRead (1);
        if (sendable)
            sendLive (entry);
    }
}

void DeviceSession::sendLive (const LiveMidiEntry& entry)
{
    const int ch = channel.load();
    if (! isMidiChannel (ch))
        return;

    auto message = juce::MidiMessage (entry.bytes[0], entry.bytes[1], entry.bytes[2]);
    message.setChannel (ch);

    if (message.isController())
    {
        const int controller = message.getControllerNumber();
        if (controller == allNotesOff || controller == allSoundOff)
        {
            releaseHeld();
            return;
        }
        heldNotes[sustainFlag] = message.getControllerValue() >= 64;
        send (message);
        return;
    }

    if (message.isNoteOn())     // velocity above 0
    {
        if (! liveEnabled.load())
            return;
        heldNotes[(size_t) message.getNoteNumber()] = true;
        send (message);
        return;
    }

    if (message.isNoteOff())    // also a note-on with velocity 0
    {
        auto& held = heldNotes[(size_t) message.getNoteNumber()];
        if (! held)
            return;     // never a note-off for a note we did not send on
        held = false;
        send (message);
        return;
    }

    if (message.isPitchWheel())
    {
        heldNotes[pitchBendFlag] = message.getPitchWheelValue() != pitchCentre;
        send (message);
    }
}

void DeviceSession::releaseHeld()
{
    const int ch = channel.load();
    if (isMidiChannel (ch))
    {
        if (heldNotes[sustainFlag])
            send (juce::MidiMessage::controllerEvent (ch, sustainController, 0));
        for (int note = 0; note < 128; ++note)
            if (heldNotes[(size_t) note])
                send (juce::MidiMessage::noteOff (ch, note, (uint8_t) 0));
        if (heldNotes[pitchBendFlag])
            send (juce::MidiMessage::pitchWheel (ch, pitchCentre));
    }
    heldNotes.fill (false);
}

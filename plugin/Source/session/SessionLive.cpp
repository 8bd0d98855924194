#include "session/DeviceSession.h"

void DeviceSession::setTarget (int, int, bool)
{
    // Not taken yet: the body comes with its own change.
}

void DeviceSession::setJoystick (float, float)
{
    // Not posted yet: the body comes with its own change.
}

void DeviceSession::setMasterVolume (int)
{
    // Not posted yet: the body comes with its own change.
}

void DeviceSession::forwardMidi (const juce::MidiBuffer&, double)
{
    // Not forwarded yet: the body comes with its own change.
}

void DeviceSession::requestRelease()
{
    // Nothing is held yet: the body comes with its own change.
}

void DeviceSession::drainLive (double)
{
    // Nothing is queued yet: the body comes with its own change.
}

void DeviceSession::sendParameter (int, int)
{
    // Not sent yet: the body comes with its own change.
}

void DeviceSession::sendJoystick (juce::int64)
{
    // Not sent yet: the body comes with its own change.
}

void DeviceSession::sendMasterVolume (int)
{
    // Not sent yet: the body comes with its own change.
}

void DeviceSession::releaseHeld()
{
    const int ch = channel.load();
    if (ch >= 1 && ch <= 16)
    {
        if (heldNotes[128])
            send (juce::MidiMessage::controllerEvent (ch, 64, 0));
        for (int note = 0; note < 128; ++note)
            if (heldNotes[(size_t) note])
                send (juce::MidiMessage::noteOff (ch, note, (uint8_t) 0));
        if (heldNotes[129])
            send (juce::MidiMessage::pitchWheel (ch, 8192));
    }
    heldNotes.fill (false);
}

#include "session/DeviceSession.h"

void DeviceSession::requestTransport (bool)
{
    // Not posted yet: the body comes with its own change.
}

void DeviceSession::takeTransportRequest (int, double)
{
    // Not taken yet: the body comes with its own change.
}

void DeviceSession::sendDueStart (double)
{
    // Nothing is due yet: the body comes with its own change.
}

void DeviceSession::sendDueClock (double)
{
    // Nothing is due yet: the body comes with its own change.
}

void DeviceSession::handleTransportMessage (const juce::MidiMessage&)
{
    // Not followed yet: the body comes with its own change.
}

void DeviceSession::recordStepNote (int, int)
{
    // Not recorded yet: the body comes with its own change.
}

#include "session/DeviceSession.h"

bool DeviceSession::queueBufferEdits (std::vector<BufferEdit>)
{
    // Refused until writes exist: the body comes with its own change.
    return false;
}

void DeviceSession::requestProgram (int)
{
    // Not posted yet: the body comes with its own change.
}

void DeviceSession::startProgramChange (int)
{
    // Not started yet: the body comes with its own change.
}

void DeviceSession::startWrite()
{
    // Not started yet: the body comes with its own change.
}

void DeviceSession::continueProgramChange (const ProgramData&)
{
    // Not continued yet: the body comes with its own change.
}

void DeviceSession::continueWrite (const ProgramData&)
{
    // Not continued yet: the body comes with its own change.
}

void DeviceSession::cancelWrites()
{
    pendingEdits.clear();
    inFlightEdits.clear();
    writeState = 0;
    loadingProgram = -1;

    const std::lock_guard<std::mutex> lock (sessionMutex);
    incomingEdits.clear();
}

bool DeviceSession::writeBackup (const ProgramData&, const juce::String&)
{
    // No file written yet: the body comes with its own change.
    return false;
}

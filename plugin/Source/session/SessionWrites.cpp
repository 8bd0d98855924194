#include "session/DeviceSession.h"

#include <algorithm>

namespace
{
constexpr int firstProgram = 1;
constexpr int lastProgram = 500;
constexpr int programsPerBank = 100;
constexpr double programSettleMs = 180.0;
constexpr double writtenReadDelayMs = 150.0;

// The current program data dump (function 40): it goes to the edit buffer only.
bool isEditBufferDump (const std::vector<uint8_t>& payload)
{
    return payload.size() == kProgramDumpPayloadSize && payload[5] == 0x40;
}
} // namespace

//==============================================================================
// Program change

void DeviceSession::requestProgram (int program)
{
    const int ch = channel.load();
    if (program < firstProgram || program > lastProgram || ch < 1 || ch > 16 || nonRealtime.load())
        return;

    noteUserRequest();
    // The time goes first: a worker that sees the new program then also sees
    // its settle time (startProgramChange looks again).
    programNotBeforeMs = nowMs() + programSettleMs;
    pendingProgram = program;
    notify();
}

void DeviceSession::startProgramChange (int program)
{
    // Taken between the two stores of a newer request: not due yet.
    if (nowMs() < programNotBeforeMs.load())
    {
        int none = -1;
        pendingProgram.compare_exchange_strong (none, program);
        return;
    }

    // At once, so the editor finds the request just taken under way; cancelWrites
    // leaves it, as no change is under way yet.
    programUnderWay = program;
    cancelWrites();
    loadingProgram = program;
    stepRecordEnabled = false;

    // Knob sends still waiting stay, unsent while the change is under way: a
    // change that goes ahead drops them, one its backup cancels sends them.
}

void DeviceSession::continueProgramChange (const ProgramData& image)
{
    const int program = loadingProgram;
    loadingProgram = -1;

    // Saved before anything is sent, so that a failed backup leaves the
    // synthesizer untouched.
    if (! writeBackup (image, "before-program-change"))
    {
        programUnderWay = -1;
        resumeReplacedReadback (image);
        return;
    }

    // Edits made on the old program, also those queued while its sound was
    // read, go with it; live send is off first so that none is accepted after.
    liveEnabled = false;
    cancelWrites();

    generation.fetch_add (1);
    releaseRequested = true;
    releaseHeld();

    for (auto& send : pendingSends)
        send.store (-1);
    sentSinceRead = false;
    expectedValues.fill (-1);
    reportCrossedSend.fill (false);
    resetKnownState (knownState);

    // Only now, so that a change cancelled by its backup leaves the transport running.
    stopClockForProgramChange();

    const int ch = channel.load();
    const int bank = (program - 1) / programsPerBank;
    send (juce::MidiMessage::controllerEvent (ch, 0, 0));
    send (juce::MidiMessage::controllerEvent (ch, 32, bank));
    send (juce::MidiMessage::programChange (ch, (program - 1) % programsPerBank));

    currentBank = bank;
    currentProgram = program;
    programUnderWay = -1;   // only now: the editor then finds the program shown
    ready = false;

    readbackAtMs = nowMs() + writtenReadDelayMs;
    explicitRead = true;
    pushStatus (SessionStatus::loadingProgram (program));
}

//==============================================================================
// Program-data writes

bool DeviceSession::queueBufferEdits (std::vector<BufferEdit> edits)
{
    if (! liveEnabled.load() || nonRealtime.load())
        return false;

    if (! std::all_of (edits.begin(), edits.end(), [] (const BufferEdit& e) { return isProgramEditLegal (e); }))
        return false;

    {
        // Looked at again under the lock: the worker turns live send off
        // before it empties this queue, so a list is either emptied with it or refused.
        // Counted before the worker can take it, as a request taken.
        const std::lock_guard<std::mutex> lock (sessionMutex);
        if (! liveEnabled.load() || incomingEdits.size() + edits.size() > (size_t) incomingEditsCap)
            return false;
        noteUserRequest();
        incomingEdits.insert (incomingEdits.end(), edits.begin(), edits.end());
    }

    notify();
    return true;
}

void DeviceSession::startWrite()
{
    inFlightEdits = std::move (pendingEdits);
    pendingEdits.clear();
    writeState = 1;
}

void DeviceSession::continueWrite (const ProgramData& image)
{
    auto edited = image;
    const bool applies = applyProgramEdits (edited, inFlightEdits);
    const auto payload = encodeProgramDump (edited, channel.load());

    if (! applies || ! isEditBufferDump (payload) || ! writeBackup (image, "before-buffer-edit"))
    {
        inFlightEdits.clear();
        writeState = 0;
        pushStatus (SessionStatus::bufferEditCancelled);
        resumeReplacedReadback (image);
        return;
    }

    // The verification read is explicit: it shows every value the synthesizer holds.
    expectedValues.fill (-1);
    send (juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size()));
    writeState = 2;
    readbackAtMs = nowMs() + writtenReadDelayMs;
}

// The read of a change or write that its dump cancelled took the place of a
// due readback: the values sent are still to be checked against the
// synthesizer. With no readback to come, the read tells which differences
// still stand.
void DeviceSession::resumeReplacedReadback (const ProgramData& image)
{
    if (std::any_of (expectedValues.begin(), expectedValues.end(), [] (int value) { return value >= 0; }))
    {
        sentSinceRead = true;
        readbackAtMs = nowMs() + writtenReadDelayMs;
    }
    else
    {
        noteRowsDifferingFromPanel (image);
    }
}

void DeviceSession::cancelWrites()
{
    pendingEdits.clear();
    inFlightEdits.clear();
    writeState = 0;
    // A change that has taken its dump clears it itself once the program is shown.
    if (loadingProgram > 0)
        programUnderWay = -1;
    loadingProgram = -1;

    const std::lock_guard<std::mutex> lock (sessionMutex);
    incomingEdits.clear();
}

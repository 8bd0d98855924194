#include "session/DeviceSession.h"

#include <algorithm>

namespace
{
constexpr double rereadDelayMs = 150.0;     // a dropped or overtaken read is asked for again
constexpr double echoWindowMs = 250.0;      // the synthesizer's echo of an own send
constexpr int bankSelectLsb = 32;
constexpr int nrpnNumberLsb = 98;
constexpr int lowBitsController = 63;
constexpr int dataEntry = 6;
constexpr int masterVolumeNrpn = 127;
constexpr int highestProgram = 500;

// Tenths of a BPM in 12 bits: byte 164 and the low nibble of byte 165.
double tempoOf (const ProgramData& image)
{
    return ((image[(size_t) kTempoHighOffset] & 0x0f) * 256 + image[(size_t) kTempoLowOffset]) / 10.0;
}
} // namespace

//==============================================================================
// MIDI input thread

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

//==============================================================================
// Requests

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

    // A read asked for while a knob on the synthesizer has dropped the last
    // dump stands for that read: an edit made since its request stays newer
    // than the sound read, as when the first one is answered.
    if (! editedDuringRead)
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

//==============================================================================
// Worker: queued messages

void DeviceSession::handleMessage (const juce::MidiMessage& message)
{
    if (! message.isSysEx())
    {
        handleChannelMessage (message);
        return;
    }

    if (awaitedReply == 1)
        handleIdentityReply (message);
    else if (awaitedReply == 2)
        handleDumpReply (message);
}

void DeviceSession::handleDumpReply (const juce::MidiMessage& message)
{
    const auto image = decodeProgramDump (message.getSysExData(), (size_t) message.getSysExDataSize(),
                                          channel.load());
    if (! image.has_value())
        return;     // not the dump: it is still awaited and its deadline runs on

    awaitedReply = 0;
    const auto now = nowMs();

    // The synthesizer changed program during the read: its own text is showing.
    if (programChangedDuringRead)
    {
        programChangedDuringRead = false;
        editedDuringRead = false;   // the read asked for again is the new sound's
        writeState = 0;
        readbackAtMs = now + rereadDelayMs;
        return;
    }

    // A knob moved during the read; a change, write or backup under way goes on
    // with the next read.
    if (editedDuringRead)
    {
        readbackAtMs = now + rereadDelayMs;
        pushStatus (SessionStatus::hardwareEditDuringRead);
        return;
    }

    if (nonRealtime.load())
    {
        cancelWrites();
        pendingProgram = -1;
    }

    // What came after the dump in this pass left the synthesizer before
    // anything sent now: the change or write goes on once that is handled.
    if (loadingProgram > 0 || writeState == 1)
        heldDump = *image;
    else
        acceptDump (*image);
}

// The messages taken with the dump count as if they had come during its read.
void DeviceSession::continueHeldDump()
{
    if (! heldDump.has_value())
        return;

    const auto image = *heldDump;
    heldDump.reset();

    // A program chosen on the synthesizer has cancelled it; its own text shows.
    if (loadingProgram <= 0 && writeState != 1)
    {
        editedDuringRead = false;   // the read asked for again is the new sound's
        return;
    }

    // A knob moved: the read asked for again 150 ms after the edit carries it on.
    if (editedDuringRead)
    {
        pushStatus (SessionStatus::hardwareEditDuringRead);
        return;
    }

    if (loadingProgram > 0)
        continueProgramChange (image);
    else
        continueWrite (image);
}

void DeviceSession::acceptDump (const ProgramData& image)
{
    bool backupSaved = false;
    juce::String backupFailure;
    if (backupRequested)
    {
        backupRequested = false;
        backupFailure = saveBackup (image, "manual-backup");
        backupSaved = backupFailure.isEmpty();
    }

    bool writtenEditMissing = false;
    if (writeState == 2)
    {
        writtenEditMissing = ! writtenEditsMatch (image, inFlightEdits);
        writeState = 0;
        inFlightEdits.clear();
        explicitRead = true;
    }

    tempoBpm = tempoOf (image);
    decodeProgramValues (image, knownState);
    ready = true;

    bool sentValuesHold = true;
    for (int row = 0; row < numRows; ++row)
        if (expectedValues[(size_t) row] >= 0 && readProgramValue (image, row) != expectedValues[(size_t) row])
            sentValuesHold = false;
    const bool differs = noteRowsDifferingFromPanel (image) || ! sentValuesHold;

    SessionEvent snapshot;
    snapshot.kind = SessionEventKind::Snapshot;
    snapshot.program = image;
    snapshot.explicitRead = explicitRead;
    snapshot.editCountersAtRead = explicitRead ? snapshotCounters() : editCountersAtRead;
    pushEvent (snapshot);
    pushRowsWhoseReportCrossedASend (image);

    nextPollMs = nowMs() + pollIntervalMs;

    if (sentSinceRead)
    {
        liveEnabled = true;
        pushStatus (differs ? SessionStatus::readbackDiffers : SessionStatus::readbackVerified);
    }
    else if (explicitRead)
    {
        liveEnabled = true;
        pushStatus (SessionStatus::valuesRead);
    }
    else if (! quietRead)
    {
        pushStatus (SessionStatus::snapshotRefreshed);
    }

    if (explicitRead)
        queueRowsEditedDuringRead();

    sentSinceRead = false;
    expectedValues.fill (-1);
    readbackAtMs = 0.0;

    if (writtenEditMissing)
        pushStatus (SessionStatus::bufferReadbackDiffers);
    endReadOnTheDifference();
    // The backup's outcome comes after the read's own texts.
    if (backupSaved)
        pushStatus (SessionStatus::backupSaved);
    else if (backupFailure.isNotEmpty())
        pushStatus (backupFailure);
}

// A row found without the panel's value stays so until a read finds it there,
// the synthesizer reports the row, or an explicit read sets the panel. True
// while some row differs.
bool DeviceSession::noteRowsDifferingFromPanel (const ProgramData& image)
{
    bool anyDiffers = false;
    for (size_t r = 0; r < (size_t) numRows; ++r)
    {
        const int panel = expectedValues[r] >= 0 ? expectedValues[r] : targetValues[r].load();
        if (explicitRead)
            differsFromPanel[r] = false;
        else if (expectedValues[r] >= 0 || differsFromPanel[r])
            differsFromPanel[r] = panel >= 0 && readProgramValue (image, (int) r) != panel;
        anyDiffers = anyDiffers || differsFromPanel[r];
    }
    return anyDiffers;
}

// The synthesizer's sound changed before the backup's dump came: any later
// dump holds another sound than the one asked for.
void DeviceSession::dropBackupRequest()
{
    if (! backupRequested)
        return;

    backupRequested = false;
    pushStatus (SessionStatus::couldNotSaveBackup);
}

void DeviceSession::handleChannelMessage (const juce::MidiMessage& message)
{
    if (message.isMidiStart() || message.isMidiContinue() || message.isMidiStop())
    {
        handleTransportMessage (message);
        return;
    }

    // Nothing counts before the identity reply, nor on another channel; system
    // messages have channel 0.
    const int ch = channel.load();
    if (ch == 0 || message.getChannel() != ch)
        return;

    if (message.isPitchWheel())
    {
        pushController (ControllerSource::PitchWheel, message.getPitchWheelValue());
        return;
    }

    if (message.isController() && (message.getControllerNumber() == 1 || message.getControllerNumber() == 2))
    {
        pushController (message.getControllerNumber() == 1 ? ControllerSource::Cc1 : ControllerSource::Cc2,
                        message.getControllerValue());
        return;
    }

    if (message.isProgramChange())
    {
        handleHardwareProgramChange (message.getProgramChangeNumber());
        return;
    }

    if (message.isNoteOn())     // velocity above 0 only
    {
        if (stepRecordEnabled.load() && liveEnabled.load() && ! nonRealtime.load())
            recordStepNote (message.getNoteNumber(), message.getVelocity());
        return;
    }

    if (message.isController())
        handleControlChange (message.getControllerNumber(), message.getControllerValue());
}

void DeviceSession::handleControlChange (int controller, int value)
{
    if (controller == bankSelectLsb)
    {
        currentBank = value;
        return;
    }

    if (controller == nrpnNumberLsb)
        volumeNrpnLatch = value;
    else if (controller == lowBitsController)
        volumeLowLatch = value;
    else if (controller == dataEntry && volumeNrpnLatch == masterVolumeNrpn)
    {
        pushController (ControllerSource::MasterVolume, value * 128 + volumeLowLatch);
        volumeLowLatch = 0;
        return;
    }

    if (const auto change = mapControllerToParameter (knownState, controller, value))
    {
        noteReportAcrossATypeSend (controller, change->row);
        handleHardwareEdit (change->row, change->value);
    }
}

// A report on a controller the engines or effects share, soon after an own
// send of the type that decides its row, may have left the synthesizer under
// the type before: it then meant another of the rows. The next read tells
// what each of them holds.
void DeviceSession::noteReportAcrossATypeSend (int controller, int row)
{
    const int typeRow = typeRowOfSharedController (row);
    if (typeRow < 0 || kParameterTable[(size_t) row].ccNumber != controller)
        return;

    const auto t = (size_t) typeRow;
    if (lastSentValues[t] < 0 || nowMs() - lastSentMs[t] >= echoWindowMs)
        return;

    for (int r = 0; r < numRows; ++r)
        if (kParameterTable[(size_t) r].ccNumber == controller)
            reportCrossedSend[(size_t) r] = true;
}

void DeviceSession::handleHardwareEdit (int row, int value)
{
    const auto r = (size_t) row;
    const auto now = nowMs();

    const bool soonAfterSend = lastSentValues[r] >= 0 && now - lastSentMs[r] < echoWindowMs;
    if (soonAfterSend && value == lastSentValues[r])
        return;     // the synthesizer's echo of our own send

    // So soon after our send, the report may have left the synthesizer before
    // our value reached it, which then holds ours: only a read can tell.
    if (soonAfterSend)
        reportCrossedSend[r] = true;

    const bool dumpAwaited = awaitedReply == 2 || heldDump.has_value();
    if (dumpAwaited)
        editedDuringRead = true;

    // A user value not yet sent gives way to the synthesizer's. Once the edited
    // sound has gone, it was built from the sound read before this edit and may
    // have undone it there: the synthesizer's value goes back after the write.
    // Taken with the edit counter, so a user edit is wholly before (the report
    // wins) or wholly after (the user's value is sent and stays on the panel).
    expectedValues[r] = -1;
    differsFromPanel[r] = false;
    juce::int64 editCount = 0;
    {
        const std::lock_guard<std::mutex> lock (targetMutex);
        pendingSends[r] = writeState == 2 ? value : -1;
        editCount = editCounters[r].load();
    }
    // A report reads its row: an edit counted before it is older than the
    // value, also for the read asked for again in place of the dump it drops.
    editCountersAtRead[r] = editCount;
    afterReportTakesPendingSend (row);
    nextPollMs = now + pollIntervalMs;
    lastSentValues[r] = -1;

    if (dumpAwaited || readbackAtMs > 0.0)
        readbackAtMs = now + rereadDelayMs;

    pushHardwareEdit (row, value, editCount);
}

// editCount: the row's edit counter when the value was taken; a user edit
// after that is newer, and the processor leaves the row to it.
void DeviceSession::pushHardwareEdit (int row, int value, juce::int64 editCount)
{
    SessionEvent edit;
    edit.kind = SessionEventKind::HardwareEdit;
    edit.index = row;
    edit.value = value;
    edit.editCountersAtRead[(size_t) row] = editCount;
    pushEvent (edit);
}

// A read that sets no parameter still puts the value read on the panel for a
// row whose report crossed a send: it is what the synthesizer took last. A
// user value still to be sent is newer, and so is one set since the request.
void DeviceSession::pushRowsWhoseReportCrossedASend (const ProgramData& image)
{
    for (int row = 0; row < numRows && ! explicitRead; ++row)
    {
        const auto r = (size_t) row;
        if (! reportCrossedSend[r] || pendingSends[r].load() >= 0)
            continue;

        const int value = readProgramValue (image, row);
        if (value >= 0)
            pushHardwareEdit (row, value, editCountersAtRead[r]);
    }
    reportCrossedSend.fill (false);
}

void DeviceSession::handleHardwareProgramChange (int programNumber)
{
    generation.fetch_add (1);
    releaseRequested = true;
    releaseHeld();

    const int program = programNumber + currentBank * 100 + 1;
    currentProgram = program > highestProgram ? -1 : program;

    // Live send goes off first, so no edit list is accepted once the writes are cancelled.
    liveEnabled = false;
    cancelWrites();
    stepRecordEnabled = false;

    for (auto& pending : pendingSends)
        pending.store (-1);
    sentSinceRead = false;
    expectedValues.fill (-1);
    reportCrossedSend.fill (false);

    // The read it asks for is the new sound's: it counts the edits anew.
    programChangedDuringRead = awaitedReply == 2;
    editedDuringRead = false;
    readbackAtMs = nowMs() + rereadDelayMs;

    ready = false;
    resetKnownState (knownState);

    pushStatus (SessionStatus::hardwareProgramChanged);
    dropBackupRequest();
}

void DeviceSession::pushController (ControllerSource source, int value)
{
    SessionEvent event;
    event.kind = SessionEventKind::Controller;
    event.index = (int) source;
    event.value = value;
    pushEvent (event);
}

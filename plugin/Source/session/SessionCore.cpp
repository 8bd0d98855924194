#include "session/DeviceSession.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// With no port open nothing in the pass is timed and everything that can start
// work wakes the worker, so it sleeps; the bound only limits how long a lost
// wake could go unseen.
constexpr int closedWaitMs = 100;

std::function<double()> clockOrDefault (std::function<double()> clock)
{
    if (clock)
        return clock;
    return [] { return juce::Time::getMillisecondCounterHiRes(); };
}

std::shared_ptr<MidiPortBackend> portsOrDefault (std::shared_ptr<MidiPortBackend> ports)
{
    if (ports != nullptr)
        return ports;
    return std::make_shared<JuceMidiPortBackend>();
}

juce::File backupFolderOrDefault (const juce::File& folder)
{
    if (folder != juce::File())
        return folder;
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vantor/XDKestro/backups");
}
} // namespace

DeviceSession::DeviceSession (DeviceSessionOptions options)
    : juce::Thread ("XD MIDI session"),
      ports (portsOrDefault (std::move (options.ports))),
      clock (clockOrDefault (std::move (options.clock))),
      backupFolder (backupFolderOrDefault (options.backupFolder))
{
    resetKnownState (knownState);
    for (auto& send : pendingSends)
        send.store (-1);
    for (auto& counter : editCounters)
        counter.store (0);
    for (auto& target : targetValues)
        target.store (-1);
    expectedValues.fill (-1);
    lastSentValues.fill (-1);

    if (options.startWorker)
        startThread();
}

DeviceSession::~DeviceSession()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);

    // Without a worker thread the closing falls to whoever destroys the session.
    if (! closedByWorker)
        closeAndReset();
}

//==============================================================================
void DeviceSession::run()
{
    while (runPass())
        wait (midiOutput != nullptr ? passWaitMs : closedWaitMs);
}

bool DeviceSession::runPass()
{
    if (threadShouldExit())
    {
        closeAndReset();
        closedByWorker = true;
        return false;
    }

    std::deque<SessionCommand> commands;
    std::vector<juce::MidiMessage> messages;
    {
        const std::lock_guard<std::mutex> lock (sessionMutex);
        commands.swap (commandQueue);
        messages.swap (incomingMidi);
    }

    takeIncomingEdits (nowMs());

    for (const auto& command : commands)
        carryOutCommand (command, messages);

    for (const auto& message : messages)
        handleMessage (message);
    continueHeldDump();     // a change or write goes on after all that came with its dump

    if (queueOverflow.exchange (false))
    {
        closeAndReset();
        pushStatus (SessionStatus::queueOverflow);
    }

    const auto now = nowMs();
    drainLive (now);

    checkReplyDeadline (now);
    checkPortsPresent (now);

    if (nonRealtime.load())
        clearForOfflineRender();

    if (liveGateOpen() && now >= nextLiveSendMs)
        sendLiveBatch (now);

    if (midiOutput != nullptr)
    {
        sendDueStart (now);
        sendDueClock (now);
    }

    if (liveGateOpen())
        startDueChangeOrWrite (now);

    if (awaitedReply == 0 && readbackAtMs > 0.0 && now >= readbackAtMs)
    {
        readbackAtMs = 0.0;
        requestProgramDump (dueReadbackIsExplicit(), false);
    }

    if (liveGateOpen() && ! sentSinceRead && readbackAtMs == 0.0 && pendingEdits.empty()
        && now >= nextPollMs)
    {
        nextPollMs = now + pollIntervalMs;
        requestProgramDump (false, true);
    }

    return true;
}

// Live send, writes, program changes and polls run only while values are
// known, nothing is awaited and no write or program change is under way. A
// manual backup holds them until its dump is saved, also while it waits for
// the read that replaces a dropped one: the file is the sound at the click.
bool DeviceSession::liveGateOpen() const
{
    return liveEnabled.load() && awaitedReply == 0 && ! nonRealtime.load()
        && writeState == 0 && loadingProgram < 0 && ! backupRequested;
}

// A readback turns live send back on unless the session is already live and
// no write waits for its verification.
bool DeviceSession::dueReadbackIsExplicit() const
{
    return ! (ready.load() && liveEnabled.load() && writeState != 2);
}

void DeviceSession::takeIncomingEdits (double now)
{
    std::vector<BufferEdit> taken;
    {
        const std::lock_guard<std::mutex> lock (sessionMutex);
        taken.swap (incomingEdits);
    }

    for (const auto& edit : taken)
    {
        auto same = std::find_if (pendingEdits.begin(), pendingEdits.end(), [&] (const BufferEdit& e)
                                  { return e.offset == edit.offset && e.mask == edit.mask; });
        if (same != pendingEdits.end())
            same->value = edit.value;
        else
            pendingEdits.push_back (edit);
    }

    if (! taken.empty())
        editSettleMs = now + editSettleDelayMs;
}

void DeviceSession::carryOutCommand (const SessionCommand& command,
                                     std::vector<juce::MidiMessage>& takenMessages)
{
    // Connecting, disconnecting and a loaded state are always carried out;
    // Read XD and BACKUP count only once they pass the checks below.
    if (command.kind != SessionCommandKind::Read && command.kind != SessionCommandKind::ManualBackup)
        noteUserRequest();

    switch (command.kind)
    {
        case SessionCommandKind::Connect:
            closeAndReset();
            takenMessages.clear();      // they belong to the connection just ended
            connectTo (command.first, command.second);
            return;

        case SessionCommandKind::Disconnect:
            closeAndReset();
            takenMessages.clear();
            pushStatus (SessionStatus::disconnected);
            return;

        case SessionCommandKind::StateRestored:
            closeAndReset();
            takenMessages.clear();
            pushStatus (SessionStatus::stateLoaded);
            return;

        case SessionCommandKind::ManualBackup:
        case SessionCommandKind::Read:
            break;
    }

    // A second BACKUP while one waits for its read is the same request: the
    // line ends on that backup's outcome.
    if (command.kind == SessionCommandKind::ManualBackup && backupRequested)
    {
        noteUserRequest();
        return;
    }

    // A change or write under way takes the next dump for itself: a backup then
    // would hold its sound, and a read that turned live send off would leave it
    // off once the change's backup failed. One still waiting to start waits
    // for the backup's read.
    const bool changeOrWriteUnderWay = loadingProgram > 0 || writeState != 0;
    if (! ready.load() || awaitedReply != 0 || changeOrWriteUnderWay)
    {
        pushStatus (SessionStatus::requestBusy);
        return;
    }

    noteUserRequest();
    if (command.kind == SessionCommandKind::ManualBackup)
    {
        // Its read takes the place of a due readback, so it is explicit when
        // that one would have been: live send comes back with it.
        backupRequested = true;
        requestProgramDump (readbackAtMs > 0.0 && dueReadbackIsExplicit(), false);
        return;
    }

    // A new click: its read counts the edits from here, also in place of one
    // a knob on the synthesizer dropped.
    liveEnabled = false;
    for (auto& send : pendingSends)
        send.store (-1);
    expectedValues.fill (-1);
    sentSinceRead = false;
    editedDuringRead = false;
    requestProgramDump (true, false);
}

void DeviceSession::clearForOfflineRender()
{
    for (auto& send : pendingSends)
        send.store (-1);
    pendingJoystick = -1;
    pendingMasterVolume = -1;
    pendingTransport = -1;
    pendingProgram = -1;
    pendingEdits.clear();
    sendingClock = false;
    stepRecordEnabled = false;
    startAtMs = 0.0;
}

void DeviceSession::sendLiveBatch (double now)
{
    int sent = 0;
    for (int looked = 0; looked < numRows && sent < rowsPerLiveBatch; ++looked)
    {
        const int row = nextLiveRow;
        nextLiveRow = (nextLiveRow + 1) % numRows;
        if (waitsForItsType (row))
            continue;

        const int value = pendingSends[(size_t) row].exchange (-1);
        if (value >= 0)
        {
            sendParameter (row, value);
            ++sent;
        }
    }

    const auto joystick = pendingJoystick.exchange (-1);
    if (joystick >= 0)
        sendJoystick (joystick);

    const int volume = pendingMasterVolume.exchange (-1);
    if (volume >= 0)
        sendMasterVolume (volume);

    const int transport = pendingTransport.exchange (-1);
    if (transport >= 0)
        takeTransportRequest (transport, now);

    nextLiveSendMs = now + liveSendIntervalMs;
}

void DeviceSession::startDueChangeOrWrite (double now)
{
    bool started = false;

    if (now >= programNotBeforeMs.load())
    {
        const int program = pendingProgram.exchange (-1);
        if (program > 0)
        {
            startProgramChange (program);
            started = loadingProgram > 0;
        }
    }

    if (! started && ! pendingEdits.empty() && now >= editSettleMs
        && (! sentSinceRead || now >= readbackAtMs))
    {
        startWrite();
        started = writeState != 0;
    }

    if (! started)
        return;

    // The read for the change or the write takes the place of a due readback.
    // The values sent stay expected, for a change or write its dump cancels.
    sentSinceRead = false;
    readbackAtMs = 0.0;
    requestProgramDump (false, false);
}

//==============================================================================
void DeviceSession::closeAndReset()
{
    generation.fetch_add (1);
    releaseRequested = true;

    releaseHeld();

    if (midiOutput != nullptr && sendingClock && ! nonRealtime.load())
        send (juce::MidiMessage::midiStop());

    cancelWrites();

    pendingProgram = -1;
    programUnderWay = -1;
    currentProgram = -1;

    programChangedDuringRead = false;
    sendingClock = false;
    startAtMs = 0.0;
    nextPollMs = 0.0;
    // What this connection asked for: the next one hears no echo of it.
    lastTransportValue = -1;

    stepRecordEnabled = false;
    backupRequested = false;

    liveEnabled = false;
    ready = false;
    channel = 0;

    transportRunning = false;
    transportReceived = false;
    transportRequested = false;
    clockTicks = 0;

    pendingJoystick = -1;
    pendingMasterVolume = -1;
    pendingTransport = -1;

    if (joystickActive && midiOutput != nullptr && ! nonRealtime.load())
    {
        send (juce::MidiMessage::pitchWheel (joystickChannel, 8192));
        send (juce::MidiMessage::controllerEvent (joystickChannel, 1, 0));
        send (juce::MidiMessage::controllerEvent (joystickChannel, 2, 0));
    }
    joystickActive = false;

    if (midiInput != nullptr)
        midiInput->stop();
    midiInput.reset();
    midiOutput.reset();

    if (outputLock != nullptr)
        releaseOutputLock();

    awaitedReply = 0;
    sentSinceRead = false;
    editedDuringRead = false;
    readbackAtMs = 0.0;

    resetKnownState (knownState);

    expectedValues.fill (-1);
    lastSentValues.fill (-1);
    reportCrossedSend.fill (false);
    differsFromPanel.fill (false);
    for (auto& send : pendingSends)
        send.store (-1);

    const std::lock_guard<std::mutex> lock (sessionMutex);
    incomingMidi.clear();
}

void DeviceSession::send (const juce::MidiMessage& message)
{
    if (midiOutput != nullptr)
        midiOutput->sendMessageNow (message);
}

//==============================================================================
void DeviceSession::enqueueCommand (const SessionCommand& command)
{
    {
        const std::lock_guard<std::mutex> lock (sessionMutex);
        commandQueue.push_back (command);
    }
    notify();
}

void DeviceSession::connectPorts (const juce::String& inputIdentifier, const juce::String& outputIdentifier)
{
    enqueueCommand ({ SessionCommandKind::Connect, inputIdentifier, outputIdentifier });
}

void DeviceSession::disconnect()
{
    liveEnabled = false;
    enqueueCommand ({ SessionCommandKind::Disconnect, {}, {} });
}

void DeviceSession::requestRead()
{
    enqueueCommand ({ SessionCommandKind::Read, {}, {} });
}

void DeviceSession::notifyStateRestored()
{
    liveEnabled = false;
    enqueueCommand ({ SessionCommandKind::StateRestored, {}, {} });
}

void DeviceSession::requestBackup()
{
    enqueueCommand ({ SessionCommandKind::ManualBackup, {}, {} });
}

//==============================================================================
void DeviceSession::pushEvent (const SessionEvent& event)
{
    const std::lock_guard<std::mutex> lock (sessionMutex);
    if ((int) eventQueue.size() < eventQueueCap)
        eventQueue.push_back (event);
    else
        queueOverflow = true;

    if (eventsPosted)
        eventsPosted();
}

namespace
{
bool isOneOf (const juce::String& text, std::initializer_list<const char*> texts)
{
    return std::any_of (texts.begin(), texts.end(), [&] (const char* t) { return text == t; });
}

// Texts that say a request failed or was refused, or that the connection failed.
bool isFailureText (const juce::String& text)
{
    using namespace SessionStatus;
    return isOneOf (text, { outputOwned, cannotOpen, requestBusy, queueOverflow, timedOut, deviceGone,
                            busyOrDisconnected, bufferEditCancelled, bufferReadbackDiffers,
                            cannotCreateBackupFolder, couldNotSaveBackup });
}

// Texts of a new situation on the cable or the synthesizer: a connection
// opened, closed or replaced by a loaded state, or a program chosen there.
bool isNewSituationText (const juce::String& text)
{
    using namespace SessionStatus;
    return isOneOf (text, { identifying, disconnected, stateLoaded, hardwareProgramChanged });
}
} // namespace

// A failure or refusal stays on the line until the session takes a new
// request, or the situation changes: no text about what was asked before it,
// the session's own reads included, takes its place. Another failure may.
void DeviceSession::pushStatus (const juce::String& text)
{
    if (! isFailureText (text) && ! isNewSituationText (text) && failureStands())
        return;

    lineText = text;
    lineRequests = userRequests.load();
    // Shown a poll's interval at least before a quiet poll may say a
    // difference after it. With no port open nothing is polled.
    if (midiOutput != nullptr)
        nextPollMs = std::max (nextPollMs, nowMs() + pollIntervalMs);

    SessionEvent event;
    event.kind = SessionEventKind::Status;
    event.text = text;
    pushEvent (event);
}

bool DeviceSession::failureStands() const
{
    return isFailureText (lineText) && userRequests.load() == lineRequests;
}

// The last word of every read that is not dropped: while a row it found
// without the panel's value still differs, that difference, unless the line
// says it already. Once none does, the read's own text has taken its place;
// a quiet poll has none, and the refresh does.
void DeviceSession::endReadOnTheDifference()
{
    if (std::any_of (differsFromPanel.begin(), differsFromPanel.end(), [] (bool d) { return d; }))
    {
        if (lineText != SessionStatus::readbackDiffers)
            pushStatus (SessionStatus::readbackDiffers);
    }
    else if (quietRead && lineText == SessionStatus::readbackDiffers)
    {
        pushStatus (SessionStatus::snapshotRefreshed);
    }
}

std::vector<SessionEvent> DeviceSession::takeEvents()
{
    std::vector<SessionEvent> taken;
    const std::lock_guard<std::mutex> lock (sessionMutex);
    taken.swap (eventQueue);
    return taken;
}

bool DeviceSession::hasEvents()
{
    const std::lock_guard<std::mutex> lock (sessionMutex);
    return ! eventQueue.empty();
}

void DeviceSession::setEventsPostedCallback (std::function<void()> callback)
{
    const std::lock_guard<std::mutex> lock (sessionMutex);
    eventsPosted = std::move (callback);
}

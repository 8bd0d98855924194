#include "support/ScenarioDriver.h"
#include "support/TestData.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace
{
constexpr double passStepMs = 2.0;
constexpr double processorTimerMs = 16.0;
constexpr double editorTimerMs = 33.0;
constexpr double settleLimitMs = 12000.0;
constexpr double calmBeforeChecksMs = 500.0;   // change gestures close after 350 ms
constexpr int maxSteps = 48;
constexpr double waits[] = { 0, 2, 4, 8, 16, 30, 60, 100, 160, 260, 600, 1500 };

bool isDumpRequest (const juce::MidiMessage& m)
{
    return m.isSysEx() && m.getSysExDataSize() == 6 && m.getSysExData()[0] == 0x42 && m.getSysExData()[5] == 0x10;
}

bool isEditBufferDump (const juce::MidiMessage& m)
{
    return m.isSysEx() && m.getSysExDataSize() == 1177 && m.getSysExData()[0] == 0x42 && m.getSysExData()[5] == 0x40;
}

bool isFailureText (const juce::String& text)
{
    return text == SessionStatus::cannotCreateBackupFolder || text == SessionStatus::couldNotSaveBackup
        || text == SessionStatus::bufferEditCancelled;
}

bool isSuccessText (const juce::String& text)
{
    return text == SessionStatus::backupSaved || text == SessionStatus::snapshotRefreshed
        || text == SessionStatus::valuesRead || text == SessionStatus::readbackVerified
        || text.startsWith ("Loading program ");
}

std::string str (const juce::String& s) { return s.toStdString(); }
} // namespace

//==============================================================================
ScenarioDriver::ScenarioDriver() : PanelRig (100000.0)
{
    ports->beforeSend = [this] (const juce::MidiMessage& m) { beforeSend (m); };
    processor->prepareToPlay (48000.0, 256);

    nextTickMs = now + processorTimerMs;
    nextRefreshMs = now + editorTimerMs;
    expectedAtDumpRequest.fill (-1);
}

ScenarioDriver::~ScenarioDriver()
{
    editor.reset();
    processor.reset();
    ports->beforeSend = nullptr;
    setFolder (0);
}

// Drawn so that the common things happen often and the ones that end a
// connection seldom, with short waits more likely than long ones.
std::vector<uint8_t> ScenarioDriver::bytesForSeed (uint32_t seed, size_t length)
{
    static constexpr double actionWeights[] {
        16, 4, 2, 3, 10, 3, 5, 6, 4, 10, 7, 4, 8, 5, 10, 2, 6, 2, 2, 6, 3,     // the user
        14, 6, 4, 4, 4, 5, 8, 6, 4, 6, 1, 3,                                    // the synthesizer
        3, 2, 2, 4                                                              // the machine
    };
    static constexpr double waitWeights[] { 4, 4, 3, 3, 3, 3, 3, 3, 2, 2, 1, 1 };
    static_assert (std::size (actionWeights) == (size_t) Action::count && std::size (waitWeights) == std::size (waits));

    std::mt19937 random (seed);
    std::discrete_distribution<int> action (std::begin (actionWeights), std::end (actionWeights));
    std::discrete_distribution<int> waiting (std::begin (waitWeights), std::end (waitWeights));

    std::vector<uint8_t> bytes;
    while (bytes.size() + 4 <= length)
    {
        bytes.push_back ((uint8_t) action (random));
        bytes.push_back ((uint8_t) (random() & 0xff));
        bytes.push_back ((uint8_t) (random() & 0xff));
        bytes.push_back ((uint8_t) waiting (random));
    }
    return bytes;
}

//==============================================================================
void ScenarioDriver::playBytes (const uint8_t* data, size_t size)
{
    connectLive();

    for (size_t at = 0, steps = 0; at + 4 <= size && steps < (size_t) maxSteps; at += 4, ++steps)
    {
        const auto action = (Action) (data[at] % (int) Action::count);
        perform (action, data[at + 1], data[at + 2]);

        wait (waits[data[at + 3] % std::size (waits)]);
    }

    finish();
}

void ScenarioDriver::connectLive()
{
    perform (Action::connect);
    for (double waited = 0.0; waited < 500.0 && ! session().isLiveEnabled(); waited += passStepMs)
        wait (passStepMs);
    if (! session().isLiveEnabled())
        fail ("connecting never turned live send on");
    wait (40.0);
}

//==============================================================================
void ScenarioDriver::perform (Action action, int a, int b)
{
    // What the synthesizer sent before reaches the input first, so that pulling
    // the cable, say, never races its driver thread.
    if (! synth->waitUntilDelivered())
        fail ("the emulated synthesizer's answers were not delivered");

    const int ch = juce::jmax (1, synth->channel.load());
    lastActionMs = now;
    std::string detail;

    switch (action)
    {
        case Action::knob:
        {
            std::vector<KnobEntry*> bound;
            for (auto& k : editor->knobs)
                if (k.row >= 0 && k.attachment != nullptr)
                    bound.push_back (&k);
            if (bound.empty())
                break;
            auto& knob = *bound[(size_t) a % bound.size()];
            const auto& spec = kParameterTable[(size_t) knob.row];
            const int value = spec.minValue + (spec.maxValue - spec.minValue) * b / 255;
            knob.slider->setValue (value, juce::sendNotificationSync);
            detail = spec.id + std::string (" = ") + std::to_string (value);
            break;
        }

        case Action::joystick:
        {
            const float x = juce::jlimit (-1.0f, 1.0f, (float) (a - 128) / 127.0f);
            const float y = juce::jlimit (-1.0f, 1.0f, (float) (b - 128) / 127.0f);
            editor->joystickMoved (x, y);
            detail = std::to_string (x) + ", " + std::to_string (y);
            break;
        }

        case Action::joystickReleased:  editor->joystickMoved (0.0f, 0.0f); break;

        case Action::masterVolume:
        {
            const int volume = a * 64 + b % 64;
            editor->masterSlider->setValue (volume, juce::sendNotificationSync);
            detail = std::to_string (volume);
            break;
        }

        case Action::step:
            editor->stepClicked (a % 16);
            detail = std::to_string (a % 16 + 1);
            break;

        case Action::motionMode:        editor->motionModeClicked(); break;
        case Action::rest:              editor->restStep(); break;

        case Action::tempo:
        {
            const double bpm = 10.0 + ((a * 256 + b) % 2901) / 10.0;
            editor->tempoSlider->setValue (bpm, juce::sendNotificationSync);
            detail = std::to_string (bpm);
            break;
        }

        case Action::octave:
            editor->octaveSlider->setValue (a % 5 - 2, juce::sendNotificationSync);
            detail = std::to_string (a % 5 - 2);
            break;

        case Action::backup:
            backupClicks.push_back (now);
            editor->backupClicked();
            break;

        case Action::play:
            editor->playClicked();
            break;

        case Action::rec:               editor->recClicked(); break;

        case Action::encoder:
        {
            int steps = a % 6 - 3;
            if (steps == 0)
                steps = 1;
            editor->exitClicked();
            editor->onEncoderTurn (steps);
            detail = std::to_string (steps);
            break;
        }

        case Action::programDialog:
        {
            const auto number = juce::String (1 + (a * 256 + b) % EmulatedSynth::programCount);
            editor->onProgramDialogResult (1, number);
            detail = str (number);
            break;
        }

        case Action::read:              editor->readButton.onClick(); break;
        case Action::disconnect:    editor->disconnectButton.onClick(); break;

        case Action::connect:
            // A sequence already running is nothing the session could have heard of.
            transportUnheard = transportUnheard || synth->sequencerRunning();
            editor->connectButton.onClick();
            break;
        case Action::saveState:         processor->getStateInformation (savedState); break;

        case Action::restoreState:
            if (savedState.isEmpty())
                processor->getStateInformation (savedState);
            processor->setStateInformation (savedState.getData(), (int) savedState.getSize());
            break;

        case Action::hostNote:
        {
            const int number = 36 + a % 48;
            if (hostNotes.erase (number) > 0)
                hostMidi (juce::MidiMessage::noteOff (ch, number));
            else
            {
                hostNotes.insert (number);
                hostMidi (juce::MidiMessage::noteOn (ch, number, (juce::uint8) (1 + b % 127)));
            }
            detail = std::to_string (number);
            break;
        }

        case Action::hostSustain:
            hostSustainDown = ! hostSustainDown;
            hostMidi (juce::MidiMessage::controllerEvent (ch, 64, hostSustainDown ? 127 : 0));
            detail = hostSustainDown ? "down" : "up";
            break;

        case Action::synthKnob:
        {
            KnownState known;
            decodeProgramValues (synth->editBuffer(), known);
            std::vector<int> rows;
            for (int row = 0; row < kParameterCount; ++row)
            {
                const auto& spec = kParameterTable[(size_t) row];
                if (spec.nrpnNumber >= 0 || (spec.ccNumber >= 0 && isParameterRowActive (known, row)))
                    rows.push_back (row);
            }
            const int row = rows[(size_t) a % rows.size()];
            const auto& spec = kParameterTable[(size_t) row];
            const int value = spec.minValue + (spec.maxValue - spec.minValue) * b / 255;
            valuesUnheard = valuesUnheard || synth->vanished;
            synth->turnKnob (row, value);
            detail = spec.id + std::string (" = ") + std::to_string (value);
            break;
        }

        case Action::synthProgram:
        {
            const int number = 1 + (a * 256 + b) % EmulatedSynth::programCount;
            valuesUnheard = valuesUnheard || synth->vanished;
            synth->selectProgram (number);
            detail = std::to_string (number);
            break;
        }

        case Action::synthStart:
            transportUnheard = synth->vanished || ! connected() || closePending();
            lastSynthTransportMs = now;
            synth->startOwnTransport();
            break;

        case Action::synthStop:
            transportUnheard = synth->vanished || ! connected() || closePending();
            lastSynthTransportMs = now;
            synth->stopOwnTransport();
            break;

        case Action::synthClock:
            synth->sendClockTicks (1 + a % 24);
            detail = std::to_string (1 + a % 24);
            break;

        case Action::synthNote:
        {
            const int number = 36 + a % 48;
            synth->sendFromSynth (juce::MidiMessage::noteOn (ch, number, (juce::uint8) (1 + b % 127)));
            synth->sendFromSynth (juce::MidiMessage::noteOff (ch, number));
            detail = std::to_string (number);
            break;
        }

        case Action::repliesLate:
        {
            constexpr double delays[] = { 20, 120, 400, 1500, 2700 };
            synth->replyDelayMs = delays[a % 5];
            detail = std::to_string ((int) delays[a % 5]) + " ms";
            break;
        }

        case Action::replyDropped:
            synth->dropReplies = 1 + a % 2;
            detail = std::to_string (1 + a % 2);
            break;

        case Action::repliesMalformed:
        {
            constexpr EmulatedSynth::DumpReply kinds[] = { EmulatedSynth::DumpReply::oneByteShort,
                                                           EmulatedSynth::DumpReply::wrongChannelByte,
                                                           EmulatedSynth::DumpReply::notProgramData };
            synth->dumpReply = kinds[a % 3];
            detail = std::to_string (a % 3);
            break;
        }

        case Action::repliesHealed:
            synth->replyDelayMs = 0.0;
            synth->dropReplies = 0;
            synth->dumpReply = EmulatedSynth::DumpReply::correct;
            break;

        case Action::cablePulled:
            if (! synth->vanished && synthSounding())
                pulledWhileSounding = true;
            synth->vanished = true;
            break;

        case Action::cableReplugged:    synth->vanished = false; break;
        case Action::folderUnwritable:  setFolder (1); break;
        case Action::folderBlocked:     setFolder (2); break;
        case Action::folderMissing:     setFolder (3); break;
        case Action::folderHealed:      setFolder (0); break;
        case Action::count:             break;
    }

    note (std::string (actionName (action)) + (detail.empty() ? "" : " " + detail));
}

void ScenarioDriver::hostMidi (const juce::MidiMessage& message)
{
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (message, 0);
    processor->processBlock (audio, midi);
}

void ScenarioDriver::setFolder (int kind)
{
    if (backupFolder.isSymbolicLink() || backupFolder.existsAsFile())
        backupFolder.deleteFile();
    else if (kind != 0 && backupFolder.isDirectory())
    {
        backupFolder.deleteRecursively();
        forgetBackupNames();
    }

    // Root may write anywhere but in /proc: a folder there stands for one
    // without write permission. Windows has no such folder to point at: a
    // file stands in the way there instead.
   #if JUCE_WINDOWS
    if (kind == 1 || kind == 2)
   #else
    if (kind == 1)
        ::symlink ("/proc/self/fdinfo", backupFolder.getFullPathName().toRawUTF8());
    else if (kind == 2)
   #endif
        backupFolder.replaceWithText ("in the way");

    folderBroken = kind == 1 || kind == 2;
    lastFolderKind = kind;
}

// The files known so far are gone and their names free again: keep what was
// found under names no new file can have.
void ScenarioDriver::forgetBackupNames()
{
    std::map<juce::String, BackupFile> kept;
    std::vector<juce::String> order;
    for (const auto& name : backupOrder)
    {
        const auto key = "gone/" + juce::String (++forgottenBackups) + "/" + name;
        kept[key] = backups[name];
        order.push_back (key);
    }
    backups.swap (kept);
    backupOrder.swap (order);
}

//==============================================================================
void ScenarioDriver::wait (double ms)
{
    for (double waited = 0.0; waited + 1e-9 < ms; waited += passStepMs)
        stepOnce();
}

void ScenarioDriver::stepOnce() { passAt (now + passStepMs); }

// After each pass: the checks, then the timers that are due.
void ScenarioDriver::afterPass()
{
    observePass();

    if (now >= nextTickMs)
    {
        tick();
        nextTickMs += processorTimerMs;
    }
    if (now >= nextRefreshMs)
    {
        refresh();
        nextRefreshMs += editorTimerMs;
    }
}

void ScenarioDriver::fault (const std::string& what) { fail (what); }

void ScenarioDriver::tick()
{
    PanelRig::tick();
    eventsSeen = 0;
}

void ScenarioDriver::observePass()
{
    std::vector<juce::String> texts;
    {
        auto& s = session();
        const std::lock_guard<std::mutex> lock (s.sessionMutex);
        for (size_t i = eventsSeen; i < s.eventQueue.size(); ++i)
            if (s.eventQueue[i].kind == SessionEventKind::Status)
                texts.push_back (s.eventQueue[i].text);
        eventsSeen = s.eventQueue.size();
    }

    for (const auto& text : texts)
        note ("  \"" + str (text) + "\"");

    checkQueues();
    checkStatusOrder (texts);
    if (std::find (texts.begin(), texts.end(), juce::String (SessionStatus::readbackDiffers)) != texts.end())
        noteRowsShownDiffering();

    const auto manualBefore = std::count_if (backups.begin(), backups.end(),
                                             [] (const auto& b) { return b.second.tag == "manual-backup"; });
    scanBackups();
    const auto manualAfter = std::count_if (backups.begin(), backups.end(),
                                            [] (const auto& b) { return b.second.tag == "manual-backup"; });

    if (std::find (texts.begin(), texts.end(), juce::String (SessionStatus::backupSaved)) != texts.end()
        && manualAfter == manualBefore)
        fail ("\"Sound backup saved\" shown with no new backup file");
}

void ScenarioDriver::checkQueues()
{
    auto& s = session();
    const std::lock_guard<std::mutex> lock (s.sessionMutex);
    if ((int) s.incomingMidi.size() > DeviceSession::incomingMidiCap)
        fail ("incoming MIDI queue beyond its cap");
    if ((int) s.eventQueue.size() > DeviceSession::eventQueueCap)
        fail ("event queue beyond its cap");
    if ((int) s.incomingEdits.size() > DeviceSession::incomingEditsCap)
        fail ("edit queue beyond its cap");
    if (s.pendingEdits.size() > 8 * 1024 || s.inFlightEdits.size() > 8 * 1024)
        fail ("pending edits beyond one per bit of the program");
    if (s.commandQueue.size() > 64)
        fail ("command queue growing");
}

void ScenarioDriver::checkStatusOrder (const std::vector<juce::String>& texts)
{
    bool failed = false;
    for (const auto& text : texts)
    {
        if (failed && isSuccessText (text))
            fail ("\"" + str (text) + "\" followed a failure text in the same pass");
        failed = failed || isFailureText (text);
    }
}

// The rows whose value sent the synthesizer does not hold: the readback told
// the user so, and a later text about something else does not take it back.
void ScenarioDriver::noteRowsShownDiffering()
{
    for (int row = 0; row < kParameterCount; ++row)
    {
        const int sent = expectedAtDumpRequest[(size_t) row];
        if (sent >= 0 && synth->parameterValue (row) != sent)
            rowsShownDiffering.insert (row);
    }
}

//==============================================================================
// Backups

void ScenarioDriver::scanBackups()
{
    if (! backupFolder.isDirectory())
        return;

    for (const auto& file : backupFolder.findChildFiles (juce::File::findFiles, false, "*.syx"))
    {
        const auto name = file.getFileName();
        if (backups.count (name) > 0)
            continue;

        BackupFile found;
        found.foundMs = now;
        for (const char* tag : { "before-program-change", "before-buffer-edit", "manual-backup" })
            if (name.contains (juce::String ("-") + tag))
                found.tag = tag;

        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        found.readable = block.getSize() == 1179 && bytes[0] == 0xf0 && bytes[1178] == 0xf7
                      && EmulatedSynth::unpack7 (bytes + 7, 1171, found.image);

        if (! found.readable)
            fail ("backup " + str (name) + " is no program dump");

        backups[name] = found;
        backupOrder.push_back (name);

        if (found.tag == "manual-backup" && found.readable)
            checkManualBackup (backups[name]);
    }
}

// Worker thread (ours): the session is about to send this message.
void ScenarioDriver::beforeSend (const juce::MidiMessage& message)
{
    // A program change stops the synthesizer's sequencer; one that crosses
    // the synthesizer's own Start or Stop on the wire leaves the session no
    // way to tell which came first there.
    const bool crossing = message.isProgramChange() && now - lastSynthTransportMs < crossingWindowMs;
    if (message.isMidiStart() || message.isMidiStop() || message.isProgramChange())
        transportUnheard = synth->vanished || crossing;

    if (isDumpRequest (message))
    {
        lastDumpRequestMs = now;
        expectedAtDumpRequest = session().expectedValues;
        if (session().explicitRead)
        {
            valuesUnheard = false;      // the read puts the synthesizer's values on the panel
            rowsShownDiffering.clear();
        }
    }
    else if (message.isController() && message.getControllerNumber() == 0)
        checkGuardBackup ("before-program-change", "program change");
    else if (isEditBufferDump (message))
        checkGuardBackup ("before-buffer-edit", "program-data write");
}

void ScenarioDriver::checkGuardBackup (const char* tag, const char* what)
{
    scanBackups();

    for (auto name = backupOrder.rbegin(); name != backupOrder.rend(); ++name)
    {
        auto& file = backups[*name];
        if (file.tag != tag || file.claimed)
            continue;

        file.claimed = true;
        if (file.readable && ! imageHeldDuring (file.image, lastDumpRequestMs, now, true))
            fail (std::string ("the ") + what + "'s backup " + str (*name)
                  + " holds a sound the synthesizer did not have since the read before it");
        return;
    }

    fail (std::string ("a ") + what + " went out with no backup saved before it");
}

// A manual backup holds the sound of some moment between a click and the save,
// with no program change between.
void ScenarioDriver::checkManualBackup (BackupFile& file)
{
    for (auto click = backupClicks.rbegin(); click != backupClicks.rend(); ++click)
    {
        if (*click <= file.foundMs && imageHeldDuring (file.image, *click, file.foundMs, false))
        {
            file.claimed = true;
            backupClicks.erase (std::next (click).base());
            return;
        }
    }

    fail ("a manual backup holds a sound the synthesizer did not have between a BACKUP click and the save");
}

bool ScenarioDriver::imageHeldDuring (const EmulatedSynth::ProgramImage& image, double fromMs, double toMs,
                                      bool programChangeAllowed) const
{
    const auto history = synth->editBufferHistory();
    bool held = false;

    for (size_t i = 0; i < history.size(); ++i)
    {
        const auto& state = history[i];
        const double endMs = i + 1 < history.size() ? history[i + 1].sinceMs : toMs;
        const bool overlaps = state.sinceMs <= toMs && endMs >= fromMs;
        if (! overlaps)
            continue;

        // A program loaded after the click: only the sounds before it count.
        if (! programChangeAllowed && state.cause == EmulatedSynth::Change::programLoaded && state.sinceMs > fromMs)
            return held;

        held = held || state.image == image;
    }

    return held;
}

//==============================================================================
// Quiet and the checks

bool ScenarioDriver::connected() const { return session().midiOutput != nullptr; }

// A Connect, Disconnect or restored state not yet carried out ends the
// connection: what its input still takes is dropped with it.
bool ScenarioDriver::closePending() const
{
    auto& s = session();
    const std::lock_guard<std::mutex> lock (s.sessionMutex);
    return std::any_of (s.commandQueue.begin(), s.commandQueue.end(), [] (const SessionCommand& c)
                        { return c.kind == SessionCommandKind::Connect || c.kind == SessionCommandKind::Disconnect
                              || c.kind == SessionCommandKind::StateRestored; });
}

bool ScenarioDriver::quiet() const
{
    auto& s = session();
    if (! connected())
        return true;

    // The port check has yet to find the pulled cable: until it does the
    // session cannot know what the synthesizer does.
    if (synth->vanished)
        return false;

    const bool sendsTaken = std::all_of (s.pendingSends.begin(), s.pendingSends.end(),
                                         [] (const auto& v) { return v.load() < 0; });
    bool queuesEmpty;
    {
        const std::lock_guard<std::mutex> lock (s.sessionMutex);
        queuesEmpty = s.commandQueue.empty() && s.incomingMidi.empty() && s.incomingEdits.empty()
                   && s.eventQueue.empty();
    }

    return queuesEmpty && sendsTaken && s.awaitedReply == 0 && s.writeState == 0 && s.loadingProgram < 0
        && s.pendingProgram.load() < 0 && s.pendingEdits.empty() && s.readbackAtMs == 0.0
        && ! s.backupRequested && ! s.sentSinceRead && s.startAtMs == 0.0 && s.pendingTransport.load() < 0
        && s.pendingJoystick.load() < 0 && s.pendingMasterVolume.load() < 0
        && s.liveFifo.getNumReady() == 0;
}

bool ScenarioDriver::playLit() const
{
    for (auto& b : editor->functionButtons)
        if (b->getButtonText() == "PLAY")
            return b->ledOn;
    return false;
}

bool ScenarioDriver::synthSounding() const
{
    return ! synth->heldNotes().empty() || synth->sustainDown() || synth->pitchBend() != 8192;
}

void ScenarioDriver::finish()
{
    perform (Action::repliesHealed);

    bool settled = false;
    for (double waited = 0.0; waited < settleLimitMs && ! settled; waited += passStepMs)
    {
        stepOnce();
        if (now - lastActionMs >= calmBeforeChecksMs && quiet())
        {
            tick();
            refresh();
            settled = quiet();
        }
    }

    if (! settled)
    {
        auto& s = session();
        fail ("the session never went quiet (awaited " + std::to_string (s.awaitedReply) + ", write "
              + std::to_string (s.writeState) + ", loading " + std::to_string (s.loadingProgram) + ", readback at "
              + std::to_string (s.readbackAtMs) + ")");
    }
    else
        checkSettled();

    perform (Action::disconnect);
    wait (20.0);
    tick();
    refresh();
    checkClosed();
}

void ScenarioDriver::checkSettled()
{
    auto& s = session();
    note ("quiet; status \"" + str (processor->getStatusText()) + "\"");

    if (! connected())
    {
        if (playLit())
            fail ("PLAY lit while disconnected");
        return;
    }

    if (! s.isLiveEnabled())
        fail ("connected and quiet, but live send is off");

    if (! transportUnheard && playLit() != synth->sequencerRunning())
        fail (std::string ("PLAY ") + (playLit() ? "lit" : "dark") + " while the synthesizer's sequencer "
              + (synth->sequencerRunning() ? "runs" : "stands"));

    checkAgreement();
}

void ScenarioDriver::checkAgreement()
{
    const auto status = processor->getStatusText();
    if (status == SessionStatus::readbackDiffers || status == SessionStatus::bufferReadbackDiffers)
        return;

    // Moved on the synthesizer while its cable was out, before the port check
    // saw it: only an explicit read can bring that to the panel.
    if (valuesUnheard)
        return;

    KnownState known;
    decodeProgramValues (synth->editBuffer(), known);

    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        const bool active = spec.nrpnNumber >= 0 || isParameterRowActive (known, row);
        const int onSynth = synth->parameterValue (row);
        if (! active || onSynth < spec.minValue || onSynth > spec.maxValue)
            continue;

        const int onPanel = paramInt (*processor, spec.id);
        if (onPanel != onSynth && rowsShownDiffering.count (row) == 0)
            fail (std::string ("panel and synthesizer differ on ") + spec.id + ": panel "
                  + std::to_string (onPanel) + ", synthesizer " + std::to_string (onSynth));
    }
}

void ScenarioDriver::checkClosed()
{
    if (connected())
        fail ("still connected after Disconnect");
    if (playLit())
        fail ("PLAY lit after the session closed");
    if (! synth->vanished && ! pulledWhileSounding && synthSounding())
        fail ("something still sounds on the synthesizer after the session closed");
    if (synth->storedProgramWritten())
        fail ("a stored program was written");
}

void ScenarioDriver::fail (const std::string& promise)
{
    note ("BROKEN: " + promise);
    broken.push_back (promise);
}

void ScenarioDriver::note (const std::string& line)
{
    transcript.push_back ("t=" + std::to_string ((long long) now) + " " + line);
}

std::string ScenarioDriver::report() const
{
    std::ostringstream out;
    for (const auto& line : transcript)
        out << line << '\n';
    return out.str();
}

const char* ScenarioDriver::actionName (Action action)
{
    static const char* const names[] = {
        "knob", "joystick", "joystick released", "master volume", "step", "motion mode", "REST", "tempo",
        "octave", "BACKUP", "PLAY", "REC", "encoder", "program dialog", "Read XD", "Disconnect", "Connect",
        "state saved", "state restored", "host note", "host sustain",
        "synth knob", "synth program", "synth Start", "synth Stop", "synth clock", "synth note",
        "replies late", "reply dropped", "replies malformed", "replies healed", "cable pulled", "cable replugged",
        "folder unwritable", "folder blocked", "folder missing", "folder healed"
    };
    static_assert (std::size (names) == (size_t) Action::count);
    return names[(size_t) action];
}

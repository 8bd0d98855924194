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

bool isOneOf (const juce::String& text, std::initializer_list<const char*> texts)
{
    return std::any_of (texts.begin(), texts.end(), [&] (const char* t) { return text == t; });
}

// A request failed or was refused, or the connection did.
bool isFailureText (const juce::String& text)
{
    using namespace SessionStatus;
    return isOneOf (text, { outputOwned, cannotOpen, requestBusy, queueOverflow, timedOut, deviceGone, busyOrDisconnected,
                            bufferEditCancelled, bufferReadbackDiffers, cannotCreateBackupFolder, couldNotSaveBackup });
}

// Something new on the cable or the synthesizer, which rightly takes the
// place of an earlier failure.
bool isNewSituationText (const juce::String& text)
{
    using namespace SessionStatus;
    return isOneOf (text, { identifying, disconnected, stateLoaded, hardwareProgramChanged });
}

bool isStepNoteText (const juce::String& text) { return text.startsWith ("Step note received"); }

bool isProgramChangeMessage (const juce::MidiMessage& m) { return m.isProgramChange(); }

// What takes a sound back, or moves the bend: lost, it may leave the synthesizer sounding.
bool isRelease (const juce::MidiMessage& m)
{
    return m.isNoteOff() || m.isPitchWheel() || m.isSustainPedalOff() || m.isAllNotesOff() || m.isAllSoundOff();
}

bool isOwnTransportOrProgram (const juce::MidiMessage& m)
{
    return m.isMidiStart() || m.isMidiStop() || m.isProgramChange();
}

int wrapProgram (int from, int steps)
{
    constexpr int count = EmulatedSynth::programCount;
    return from >= 1 ? ((from + steps - 1) % count + count) % count + 1 : (steps > 0 ? 1 : count);
}

bool isSuccessText (const juce::String& text)
{
    return text == SessionStatus::backupSaved || text == SessionStatus::snapshotRefreshed
        || text == SessionStatus::valuesRead || text == SessionStatus::readbackVerified
        || text.startsWith ("Loading program ");
}

std::string str (const juce::String& s) { return s.toStdString(); }

// What the user asks of the session, as against what the user does that only
// the editor or the host sees, or the session takes as a live value.
bool isRequestOfTheUser (ScenarioDriver::Action action)
{
    using A = ScenarioDriver::Action;
    constexpr A requests[] = { A::knob, A::step, A::rest, A::tempo, A::octave, A::backup, A::play, A::rec,
                               A::programDialog, A::read, A::disconnect, A::connect, A::restoreState };
    return std::find (std::begin (requests), std::end (requests), action) != std::end (requests);
}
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
        3, 2, 2, 4,                                                             // the machine
        10, 4, 2, 6, 5                                                          // added later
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
    const auto beforeAction = intake();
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
            backupClicks.push_back ({ now, beforeAction.panel, synth->sessionSendCount() });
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
            encoderShown = editor->encoderProgram;
            detail = std::to_string (steps);
            note (std::string (actionName (action)) + " " + detail);
            turnEncoder (steps);
            return;
        }

        case Action::programDialog:
        {
            const auto number = juce::String (1 + (a * 256 + b) % EmulatedSynth::programCount);
            editor->onProgramDialogResult (1, number);
            encoderShown = editor->encoderProgram;
            encoderRequestOpen = encoderRequestOpen || session().channel.load() > 0;
            detail = str (number);
            break;
        }

        case Action::read:              editor->readButton.onClick(); break;
        case Action::disconnect:    editor->disconnectButton.onClick(); break;

        case Action::connect:
        {
            // A sequence already running is nothing the session could have heard of.
            transportUnheard = transportUnheard || synth->sequencerRunning();
            editor->connectButton.onClick();
            // The processor drops the events it has yet to take, all of them seen here.
            auto& s = session();
            const std::lock_guard<std::mutex> lock (s.sessionMutex);
            if (s.eventQueue.size() < eventsSeen)
                eventsSeen = snapshotsSeen = 0;
            break;
        }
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
            programUnheard = synth->vanished || ! connected() || closePending()
                          || synth->sessionMessageOnCable (isProgramChangeMessage);
            synth->selectProgram (number);
            detail = std::to_string (number);
            break;
        }

        // Crossing an own transport message or program change on the cable,
        // which came first at the synthesizer cannot be told.
        case Action::synthStart:
        case Action::synthStop:
            transportUnheard = synth->vanished || ! connected() || closePending()
                            || synth->sessionMessageOnCable (isOwnTransportOrProgram);
            if (action == Action::synthStart)
                synth->startOwnTransport();
            else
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
            releaseLost = releaseLost || (! synth->vanished && synth->sessionMessageOnCable (isRelease));
            pulledAtMs = now;
            // What either side sent and the other has yet to take is lost with
            // the cable: an own Start, Stop or program change as much as one
            // sent while the cable was out.
            valuesUnheard = valuesUnheard || synth->ownMessageOnCable ([] (const auto& m) { return m.isController(); });
            programUnheard = programUnheard || synth->ownMessageOnCable (isProgramChangeMessage)
                          || synth->sessionMessageOnCable (isProgramChangeMessage);
            transportUnheard = transportUnheard
                            || synth->ownMessageOnCable ([] (const auto& m) { return m.isMidiStart() || m.isMidiStop(); })
                            || synth->sessionMessageOnCable (isOwnTransportOrProgram);
            synth->vanished = true;
            break;

        case Action::cableReplugged:    synth->vanished = false; break;
        case Action::folderUnwritable:  setFolder (1); break;
        case Action::folderBlocked:     setFolder (2); break;
        case Action::folderMissing:     setFolder (3); break;
        case Action::folderHealed:      setFolder (0); break;

        case Action::synthAroundDump:
        {
            using Around = EmulatedSynth::AroundDump;
            const auto what = (Around) (a % 4);
            const bool before = (a / 4) % 2 == 0;
            if (what == Around::knob)
                synth->armAroundNextDump (what, before, b, (a * 29 + b * 7) & 0xff);
            else
                synth->armAroundNextDump (what, before, a / 8, b);
            armed.push_back (what);
            const char* const names[] = { "knob", "program", "Start", "Stop" };
            detail = std::string (names[a % 4]) + (before ? " before" : " after");
            break;
        }

        case Action::cableDelay:
        {
            constexpr double delays[] = { 0, 1, 3, 6, 12, 20 };
            synth->cableDelayMs = delays[a % 6];
            detail = std::to_string ((int) delays[a % 6]) + " ms";
            break;
        }

        case Action::synthEcho:
            synth->echoControllers = ! synth->echoControllers;
            detail = synth->echoControllers ? "on" : "off";
            break;

        case Action::typeAndDependent:
            note (std::string (actionName (action)));
            editTypeAndDependent (a, b);
            return;

        case Action::encoderDuringChange:
        {
            const int first = a % 6 - 3 == 0 ? 1 : a % 6 - 3;
            const int second = b % 6 - 3 == 0 ? -1 : b % 6 - 3;
            const double pauseMs = (a / 6 % 8) * 30.0;
            note (std::string (actionName (action)) + " " + std::to_string (first) + ", "
                  + std::to_string ((int) pauseMs) + " ms, " + std::to_string (second));
            turnEncoder (first);
            wait (pauseMs);
            turnEncoder (second);
            return;
        }

        case Action::count:             break;
    }

    note (std::string (actionName (action)) + (detail.empty() ? "" : " " + detail));
    if (isRequestOfTheUser (action))
        noteRequest (action, beforeAction);
}

// A step of the encoder in program mode, checked against the number it should show.
void ScenarioDriver::turnEncoder (int steps)
{
    auto& s = session();
    if (! editor->encoderProgramMode)
    {
        editor->exitClicked();
        encoderShown = editor->encoderProgram;
    }

    const int shown = s.currentProgram.load();
    const int from = encoderRequestOpen || shown < 1 ? encoderShown : shown;
    const int expected = wrapProgram (from, steps);
    const auto before = intake();
    editor->onEncoderTurn (steps);
    noteRequest (Action::encoder, before);
    note ("  encoder " + std::to_string (steps) + " from " + std::to_string (from) + ": "
          + std::to_string (editor->encoderProgram));

    if (editor->encoderProgram != expected)
        fail ("an encoder step of " + std::to_string (steps) + " showed PROGRAM " + std::to_string (editor->encoderProgram)
              + ", not " + std::to_string (expected) + (encoderRequestOpen ? ", while its own request was open" : ""));

    encoderShown = editor->encoderProgram;
    encoderRequestOpen = encoderRequestOpen || (s.channel.load() > 0 && ! s.nonRealtime.load());
}

// A type row and a row whose controller depends on it, set together, now and
// then while live send is held back by a read or a step's write. Up to four
// rows nudged and sent just before leave the live-send scan somewhere else.
void ScenarioDriver::editTypeAndDependent (int a, int b)
{
    const int nudged = (a / 30) % 5;
    for (int i = 0; i < nudged; ++i)
    {
        const int row = (b * 5 + i) % kParameterCount;
        const auto& spec = kParameterTable[(size_t) row];
        const int value = paramInt (*processor, spec.id);
        const auto before = intake();
        editor->setParameterByIndex (row, value < spec.maxValue ? value + 1 : value - 1);
        noteRequest (Action::knob, before);
    }
    if (nudged > 0)
        wait (DeviceSession::liveSendIntervalMs + passStepMs);

    const bool modFx = a % 2 == 0;
    const int holdBack = (a / 2) % 3;
    if (holdBack == 1)
    {
        const auto before = intake();
        editor->readButton.onClick();
        noteRequest (Action::read, before);
        wait (passStepMs);      // taken: what is set from now on waits for the read
    }
    else if (holdBack == 2)
    {
        const auto before = intake();
        editor->stepClicked (b % 16);
        noteRequest (Action::step, before);
        for (double waited = 0.0; waited < 400.0 && session().writeState == 0; waited += passStepMs)
            wait (passStepMs);
    }

    int typeRow, type, controller, offset;
    if (modFx)
    {
        typeRow = findParameterIndex ("program.mod_fx_type");
        type = 1 + (a / 6) % 5;
        controller = 96;
        offset = type + 89;
    }
    else
    {
        typeRow = findParameterIndex ("program.multi_type");
        type = (a / 6) % 3;
        constexpr int controllers[] = { 103, 54, 104 };
        controller = controllers[b % 3];
        offset = controller == 103 ? type + 39 : 2 * type + (controller == 54 ? 42 : 48);
    }

    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        if (spec.ccNumber != controller || spec.byteOffset != offset)
            continue;
        const int value = spec.minValue + (spec.maxValue - spec.minValue) * ((b * 7 + a) & 0xff) / 255;
        for (const auto& [r, v] : { std::pair { typeRow, type }, std::pair { row, value } })
        {
            const auto before = intake();
            editor->setParameterByIndex (r, v);
            noteRequest (Action::knob, before);
        }
        note ("  " + std::string (holdBack == 1 ? "after Read XD: " : holdBack == 2 ? "during a write: " : "")
              + kParameterTable[(size_t) typeRow].id + " = " + std::to_string (type) + ", " + spec.id + " = "
              + std::to_string (value));
        return;
    }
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

void ScenarioDriver::stepOnce()
{
    closePendingAtPass = closePending();
    passAt (now + passStepMs);
}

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
    snapshotsSeen = 0;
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

    noteStaleDumps();
    checkQueues();
    noteRowsFoundDiffering();
    checkDifferenceSaid (texts);
    checkRefusals (texts);
    noteStatusTexts (texts);
    noteAnswersShown (texts);
    noteEncoderRequestEnded();
    noteArmedFired();

    const auto manualBefore = std::count_if (backups.begin(), backups.end(),
                                             [] (const auto& b) { return b.second.tag == "manual-backup"; });
    scanBackups();
    const auto manualAfter = std::count_if (backups.begin(), backups.end(),
                                            [] (const auto& b) { return b.second.tag == "manual-backup"; });

    if (std::find (texts.begin(), texts.end(), juce::String (SessionStatus::backupSaved)) != texts.end()
        && manualAfter == manualBefore)
        fail ("\"Sound backup saved\" shown with no new backup file");

    checkGuardsAgainstReplaced();
}

// A late answer outlives the connection that asked for it and is taken as
// the answer to the next request: no session can tell it from a fresh one,
// and the sound it holds may be older than what the synthesizer said since.
void ScenarioDriver::noteStaleDumps()
{
    const int stale = synth->staleDumpsDelivered();
    if (stale <= staleDumpsSeen)
        return;

    staleDumpsSeen = stale;
    staleDumpMs = now;
    valuesUnheard = true;
    note ("  a dump asked for on an earlier connection landed");
}

// The line keeps a failure until the session takes a new request of the
// user's, or something new happens on the cable or the synthesizer: no
// success text follows it in its pass, however far behind. A note recorded
// into a step is a request taken during the pass, just before its text,
// which answers it.
void ScenarioDriver::noteStatusTexts (const std::vector<juce::String>& texts)
{
    bool failedInPass = false;
    int refusals = 0;
    // A BACKUP taken as the one under way is answered by what follows it.
    auto takeBackupsUnderWay = [&]
    {
        for (; ! backupsUnderWay.empty() && backupsUnderWay.front() <= refusals; backupsUnderWay.erase (backupsUnderWay.begin()))
        {
            ++requestsTaken;
            for (auto& r : owedAnswers)
                if (r.name == actionName (Action::backup))
                    r.textsBefore = textsSeen;
        }
    };

    takeBackupsUnderWay();
    for (const auto& text : texts)
    {
        if (isStepNoteText (text))
        {
            ++requestsTaken;
            owedAnswers.push_back ({ "the step note", { text }, textsSeen });
        }
        ++textsSeen;

        if (failedInPass && failureStands() && isSuccessText (text))
            fail ("\"" + str (text) + "\" followed a failure text in the same pass");

        if (isFailureText (text))
        {
            lastFailure = text;
            failedAtRequests = requestsTaken;
            failedInPass = true;
        }
        else if (isNewSituationText (text))
            lastFailure.clear();

        refusals += text == SessionStatus::requestBusy ? 1 : 0;
        takeBackupsUnderWay();
    }
    requestsTaken += (juce::int64) backupsUnderWay.size();
    backupsUnderWay.clear();
    if (! texts.empty())
        lineTextAt = textsSeen - 1;
}

bool ScenarioDriver::failureStands() const
{
    return lastFailure.isNotEmpty() && requestsTaken == failedAtRequests;
}

ScenarioDriver::Intake ScenarioDriver::intake() const
{
    auto& s = session();
    Intake in;
    {
        const std::lock_guard<std::mutex> lock (s.sessionMutex);
        in.commands = s.commandQueue.size();
        in.edits = s.incomingEdits.size();
    }
    in.program = s.pendingProgram.load();
    in.programNotBeforeMs = s.programNotBeforeMs.load();
    in.transport = s.pendingTransport.load();
    in.recording = s.stepRecordEnabled.load();
    for (int row = 0; row < kParameterCount; ++row)
        in.panel[(size_t) row] = paramInt (*processor, kParameterTable[(size_t) row].id);
    return in;
}

// Which request the action made, told by what the session holds after it
// that it did not before; one it refused or ignores is no request. Its
// answers are owed when it will reach the synthesizer: a knob or a Start
// while there is no connection to send it on owes none.
void ScenarioDriver::noteRequest (Action action, const Intake& before)
{
    using namespace SessionStatus;
    auto& s = session();
    const auto after = intake();
    Request request { actionName (action), {}, textsSeen };
    bool takenInItsTurn = false;

    if (after.commands > before.commands)
    {
        SessionCommandKind kind;
        {
            const std::lock_guard<std::mutex> lock (s.sessionMutex);
            kind = s.commandQueue.back().kind;
        }
        if (kind == SessionCommandKind::Read)
            request.answers = { valuesRead, readbackVerified, readbackDiffers, requestBusy, busyOrDisconnected };
        else if (kind == SessionCommandKind::ManualBackup)
            request.answers = { backupSaved, cannotCreateBackupFolder, couldNotSaveBackup, requestBusy, busyOrDisconnected };
        // A second BACKUP while one is under way is the same request, unless
        // a close queued before it ends that one first. It is taken in its
        // turn, after the refusals of those clicked before it, and can no
        // longer be refused.
        takenInItsTurn = kind == SessionCommandKind::ManualBackup && s.backupRequested && ! closePending();
        if (takenInItsTurn)
        {
            backupsUnderWay.push_back (refusableCommands);
            request.answers.erase (std::remove (request.answers.begin(), request.answers.end(), juce::String (requestBusy)),
                                   request.answers.end());
        }
        else if (kind == SessionCommandKind::Read || kind == SessionCommandKind::ManualBackup)
            ++refusableCommands;
    }
    else if (after.edits > before.edits)
    {
        request.name = "an edit list";
        request.answers = { valuesRead, readbackVerified, readbackDiffers, bufferReadbackDiffers, bufferEditCancelled,
                            cannotCreateBackupFolder, couldNotSaveBackup };
    }
    else if (after.program > 0 && (after.program != before.program || after.programNotBeforeMs != before.programNotBeforeMs))
    {
        request.name = "a program request";
        request.answers = { loadingProgram (after.program), valuesRead, cannotCreateBackupFolder, couldNotSaveBackup,
                            busyOrDisconnected };
    }
    else if ((action == Action::play || (action == Action::rec && after.recording)) && after.transport >= 0)
    {
        request.name = "PLAY";
        if (after.transport == 1 && connected())
            request.answers = { startingSequence };
    }
    else if (after.panel != before.panel)
    {
        request.name = "a knob";
        if (s.isLiveEnabled())
            request.answers = { readbackVerified, readbackDiffers, valuesRead };
    }
    else
    {
        note ("  not taken");
        return;
    }

    if (! takenInItsTurn)
        ++requestsTaken;
    // A later request of the same kind takes the place of an earlier one.
    owedAnswers.erase (std::remove_if (owedAnswers.begin(), owedAnswers.end(),
                                       [&] (const Request& r) { return r.name == request.name; }),
                       owedAnswers.end());
    if (! request.answers.empty())
        owedAnswers.push_back (request);
}

// An answer is shown once it is the last text of a pass. A later text takes
// its place, but not one that says a read goes on, nor "Readback differs",
// which must wait for the next read so that the answer is seen.
void ScenarioDriver::noteAnswersShown (const std::vector<juce::String>& texts)
{
    if (texts.empty())
        return;

    using namespace SessionStatus;
    const auto& last = texts.back();
    const bool takesThePlace = ! isOneOf (last, { readingSound, readingBack, hardwareEditDuringRead, readbackDiffers })
                            && ! last.startsWith ("Loading program ");
    owedAnswers.erase (std::remove_if (owedAnswers.begin(), owedAnswers.end(), [&] (const Request& r)
                                       {
                                           const bool own = std::find (r.answers.begin(), r.answers.end(), last) != r.answers.end();
                                           return lineTextAt >= r.textsBefore && (own || takesThePlace);
                                       }),
                       owedAnswers.end());
}

void ScenarioDriver::checkAnswersShown()
{
    const auto status = processor->getStatusText();
    for (const auto& r : owedAnswers)
    {
        if (isFailureText (status) && lineTextAt < r.textsBefore)
            fail ("the status line still ends on \"" + str (status) + "\", from before " + r.name
                  + ", which the session took");
        else
            fail ("the answer to " + r.name + ", which the session took, never ended a pass; the line ends on \""
                  + str (status) + "\"");
    }
    owedAnswers.clear();
}

// The pass after a click carries its command out before anything else: more
// refusals than the commands it may refuse mean a BACKUP while one was under
// way was refused.
void ScenarioDriver::checkRefusals (const std::vector<juce::String>& texts)
{
    const auto refusals = std::count (texts.begin(), texts.end(), juce::String (SessionStatus::requestBusy));
    if (! backupsUnderWay.empty() && refusals > refusableCommands)
        fail ("a BACKUP while one was under way was refused");
    refusableCommands = 0;
}

// "Readback differs" is said only while a row a read found differing still
// differs, and gives way once a read finds them all agreeing.
void ScenarioDriver::checkDifferenceSaid (const std::vector<juce::String>& texts)
{
    const bool said = std::find (texts.begin(), texts.end(), juce::String (SessionStatus::readbackDiffers)) != texts.end();
    if (said && rowsFoundDiffering.empty())
        fail ("\"Readback differs\" said while no row differs");

    if (readInPass)
        differenceSaidByLastRead = said;
    readInPass = false;
}

void ScenarioDriver::noteEncoderRequestEnded()
{
    auto& s = session();
    // Loaded, cancelled, overtaken or dropped with the connection.
    if (encoderRequestOpen && s.pendingProgram.load() < 0 && s.loadingProgram < 0)
        encoderRequestOpen = false;
}

// What was armed fires with the next dump, all at once: a program or transport
// message then crossing an own one on the cable is a race nobody can judge, as
// is one sent while a close waited (a Connect clicked with the request that
// fired it), which may reach the old connection or the new.
void ScenarioDriver::noteArmedFired()
{
    if (armed.empty() || synth->armedCount() > 0)
        return;

    for (const auto what : armed)
    {
        note ("  armed action fired");
        if (what == EmulatedSynth::AroundDump::program)
            programUnheard = ! connected() || closePendingAtPass || closePending()
                          || synth->sessionMessageOnCable (isProgramChangeMessage);
        else if (what != EmulatedSynth::AroundDump::knob)   // an own Stop or program change may have crossed it already
            transportUnheard = transportUnheard || ! connected() || closePendingAtPass || closePending()
                            || synth->sessionMessageOnCable (isOwnTransportOrProgram);
    }
    armed.clear();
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

// The rows whose value sent a read found missing: the line says they differ,
// unless a failure stands. Each read accepted since the last look is held
// against what was sent before its request, before a next request is sent;
// a row it finds at the value sent, or at the panel's, no longer differs, and
// an explicit read puts every value read on the panel.
void ScenarioDriver::noteRowsFoundDiffering()
{
    auto& s = session();
    const std::lock_guard<std::mutex> lock (s.sessionMutex);
    for (; snapshotsSeen < s.eventQueue.size(); ++snapshotsSeen)
    {
        const auto& event = s.eventQueue[snapshotsSeen];
        if (event.kind != SessionEventKind::Snapshot)
            continue;
        readInPass = true;
        if (event.explicitRead)
        {
            rowsFoundDiffering.clear();
            continue;
        }
        for (int row = 0; row < kParameterCount; ++row)
        {
            const int sent = expectedAtDumpRequest[(size_t) row];
            const int read = readProgramValue (event.program, row);
            if (sent >= 0 && read != sent)
                rowsFoundDiffering.insert (row);
            else if (sent >= 0 || read == paramInt (*processor, kParameterTable[(size_t) row].id))
                rowsFoundDiffering.erase (row);
        }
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
    // the synthesizer's own Start, Stop or program change on the cable (still
    // undelivered as it goes out) leaves the session no way to tell which came
    // first there. What was delivered before, the session has heard.
    if (isOwnTransportOrProgram (message))
    {
        const auto mark = synth->wireMark();
        const auto transport = synth->lastTransportReport();
        transportUnheard = synth->vanished || (transport != 0 && mark.unheard (transport));
        if (message.isProgramChange())
        {
            const auto program = synth->lastProgramReport();
            programUnheard = synth->vanished || (program != 0 && mark.unheard (program));
        }
    }

    // Sent on a pulled cable before the port check has found it gone: the
    // session cannot know it was lost. (Once the check has looked, what the
    // close sends is owed, never lost.)
    const double lastPortCheckMs = session().nextPortCheckMs - DeviceSession::portCheckIntervalMs;
    releaseLost = releaseLost || (synth->vanished && lastPortCheckMs <= pulledAtMs && isRelease (message));

    if (isDumpRequest (message))
    {
        lastDumpRequestMs = now;
        noteRowsFoundDiffering();
        expectedAtDumpRequest = session().expectedValues;
        if (synth->answerOwed())
        {
            // The answer to an earlier request, which may hold an older sound, comes first.
            valuesUnheard = true;
            owedAnswerMs = now;
        }
        else if (session().explicitRead)
            valuesUnheard = false;      // the read puts the synthesizer's values on the panel
    }
    if (message.isProgramChange())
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
        if (file.readable)
        {
            GuardClaim claim;
            claim.name = *name;
            claim.what = what;
            claim.image = file.image;
            claim.send = synth->sessionSendCount() + 1;     // this message, when it reaches the synthesizer
            claim.mark = synth->wireMark();
            claim.valuesUnheard = valuesUnheard;
            claim.readMs = lastDumpRequestMs;
            claim.sentMs = now;
            claim.olderAnswer = owedAnswerMs >= claim.readMs || staleDumpMs >= claim.readMs;
            guardClaims.push_back (claim);
        }
        return;
    }

    fail (std::string ("a ") + what + " went out with no backup saved before it");
}

// Each guard backup against the edit buffer that its program change or dump
// replaced when it reached the synthesizer (a send lost on the way replaced
// nothing). Only a change made on the synthesizer that the session had not
// heard when it sent excuses a difference; the backup must then still hold
// a sound the synthesizer had since the read, unless the read may have been
// answered by an older answer still owed, as a manual backup may.
void ScenarioDriver::checkGuardsAgainstReplaced()
{
    if (guardClaims.empty())
        return;

    const auto replaced = synth->replacedImages();
    for (auto claim = guardClaims.begin(); claim != guardClaims.end();)
    {
        const auto r = std::find_if (replaced.begin(), replaced.end(),
                                     [&] (const EmulatedSynth::Replaced& x) { return x.bySend == claim->send; });
        if (r == replaced.end())
        {
            ++claim;
            continue;
        }

        if (claim->image != r->before)
        {
            if (! claim->valuesUnheard && ! changedUnheard (*claim, r->atMs))
                fail ("the " + claim->what + "'s backup " + str (claim->name)
                      + " does not hold the sound the " + claim->what + " replaced on the synthesizer");
            else if (! claim->olderAnswer && ! imageHeldDuring (claim->image, claim->readMs, claim->sentMs, true))
                fail ("the " + claim->what + "'s backup " + str (claim->name)
                      + " holds a sound the synthesizer did not have since the read before it");
        }
        claim = guardClaims.erase (claim);
    }
}

bool ScenarioDriver::changedUnheard (const GuardClaim& claim, double untilMs) const
{
    for (const auto& state : synth->editBufferHistory())
        if (state.reportedBy != 0 && state.sinceMs >= claim.readMs && state.sinceMs <= untilMs
            && claim.mark.unheard (state.reportedBy))
            return true;
    return false;
}

// A manual backup holds the sound of its click: the synthesizer's own moves
// since count, the user's later sends do not, nor does a program change.
void ScenarioDriver::checkManualBackup (BackupFile& file)
{
    for (auto click = backupClicks.rbegin(); click != backupClicks.rend(); ++click)
    {
        const bool staleDumpSince = staleDumpMs >= click->ms || owedAnswerMs >= click->ms;
        const double untilMs = firstLaterSendMs (*click, file.foundMs);
        if (click->ms <= file.foundMs && (staleDumpSince || imageHeldDuring (file.image, click->ms, untilMs, false)))
        {
            file.claimed = true;
            backupClicks.erase (std::next (click).base());
            return;
        }
    }

    fail ("a manual backup holds a sound the synthesizer did not have at a BACKUP click, with its own moves since");
}

// Just before the first send of the session's after the click that set a row
// to another value than the panel had at the click, or wrote a dump: the
// user's, made after the click (one made before it that lands after it, on a
// slow cable, is not). Else the moment given.
double ScenarioDriver::firstLaterSendMs (const BackupClick& click, double untilMs) const
{
    const auto history = synth->editBufferHistory();
    for (size_t i = 1; i < history.size(); ++i)
    {
        const auto& state = history[i];
        if (state.sinceMs <= click.ms || state.sinceMs > untilMs
            || (state.bySend != 0 && state.bySend <= click.sendsBefore))
            continue;
        bool later = state.cause == EmulatedSynth::Change::dumpTaken;
        for (int row = 0; row < kParameterCount && ! later && state.cause == EmulatedSynth::Change::controller; ++row)
        {
            const int value = readProgramValue (state.image, row);
            later = value != readProgramValue (history[i - 1].image, row) && value != click.panel[(size_t) row];
        }
        if (later)
            return std::nextafter (state.sinceMs, 0.0);
    }
    return untilMs;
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

    return queuesEmpty && sendsTaken && ! synth->inFlight() && s.awaitedReply == 0 && s.writeState == 0 && s.loadingProgram < 0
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

    checkGuardsAgainstReplaced();
    guardClaims.clear();

    perform (Action::disconnect);
    wait (60.0);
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
    checkProgramAndSequencer();
    checkStatusEnd();
}

// The program shown, and what the panel shows of the sequencer and the
// program's settings, against the synthesizer.
void ScenarioDriver::checkProgramAndSequencer()
{
    const int shown = session().currentProgram.load();
    if (shown >= 1 && ! programUnheard && shown != synth->currentProgram())
        fail ("the panel shows PROGRAM " + std::to_string (shown) + ", the synthesizer holds program "
              + std::to_string (synth->currentProgram()));

    if (! processor->snapshotValid || valuesUnheard)
        return;

    struct Field
    {
        const char* name;
        int offset, mask;
    };
    static const Field fields[] = {
        { "keyboard octave", kKeyboardOctaveOffset, 0xff }, { "step record bits", 162, 0xff },
        { "step record bits", 163, 0xff }, { "tempo", kTempoLowOffset, 0xff }, { "tempo", kTempoHighOffset, 0x0f },
        { "step count", kStepCountOffset, 0xff }, { "step resolution", kStepResolutionOffset, 0xff },
        { "step note flags", kStepNoteFlagsOffset, 0xff }, { "step note flags", kStepNoteFlagsOffset + 1, 0xff },
        { "motion slot 1", kMotionSlotOffset, 1 }, { "motion slot 2", kMotionSlotOffset + 2, 1 },
        { "motion slot 3", kMotionSlotOffset + 4, 1 }, { "motion slot 4", kMotionSlotOffset + 6, 1 },
    };

    const auto held = synth->editBuffer();
    const auto& onPanel = processor->lastReadProgram;
    auto differs = [&] (const std::string& what, int offset, int mask)
    {
        if (((held[(size_t) offset] ^ onPanel[(size_t) offset]) & mask) != 0)
            fail ("panel and synthesizer differ on the " + what + " (byte " + std::to_string (offset) + "): panel "
                  + std::to_string (onPanel[(size_t) offset] & mask) + ", synthesizer "
                  + std::to_string (held[(size_t) offset] & mask));
    };

    for (const auto& f : fields)
        differs (f.name, f.offset, f.mask);

    // Each step's notes, velocities and slot bytes.
    for (int step = 0; step < 16; ++step)
        for (int k = 0; k < 24; ++k)
            differs ("notes of step " + std::to_string (step + 1), kStepRecordsOffset + kStepRecordSize * step + k, 0xff);
}

void ScenarioDriver::checkStatusEnd()
{
    const auto status = processor->getStatusText();
    if (failureStands() && status != lastFailure)
        fail ("the status line ends on \"" + str (status) + "\", though the last request failed with \""
              + str (lastFailure) + "\"");

    if (status == SessionStatus::readbackDiffers && rowsFoundDiffering.empty())
        fail ("the status line still says \"Readback differs\", though a read since found every row agreeing");

    checkAnswersShown();
}

void ScenarioDriver::checkAgreement()
{
    const auto status = processor->getStatusText();
    const bool differenceExcused = status == SessionStatus::readbackDiffers || differenceSaidByLastRead || failureStands();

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

        // A row a read found differing is said to differ, or stands behind a
        // failure, whose text must come last. So is a row whose shared
        // controller a differing type row points elsewhere on the synthesizer:
        // what was sent for the panel's row reached that one there.
        const int onPanel = paramInt (*processor, spec.id);
        const bool foundDiffering = rowsFoundDiffering.count (row) > 0
                                 || rowsFoundDiffering.count (typeRowOfSharedController (row)) > 0;
        if (onPanel != onSynth && ! (differenceExcused && foundDiffering))
            fail (std::string ("panel and synthesizer differ on ") + spec.id + ": panel "
                  + std::to_string (onPanel) + ", synthesizer " + std::to_string (onSynth) + ", under \""
                  + str (status) + "\"");
    }
}

void ScenarioDriver::checkClosed()
{
    if (connected())
        fail ("still connected after Disconnect");
    if (playLit())
        fail ("PLAY lit after the session closed");
    // What a close owed a pulled cable goes out once a connection is identified.
    if (! synth->vanished && ! releaseLost && session().owedToSynth.empty() && synthSounding())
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
        "folder unwritable", "folder blocked", "folder missing", "folder healed",
        "synth around a dump", "cable delay", "synth echo", "type and dependent", "encoder during a change"
    };
    static_assert (std::size (names) == (size_t) Action::count);
    return names[(size_t) action];
}

/*
 * Emulates the synthesizer at the far end of a MIDI cable for the session tests. Its port objects
 * route the session's output into receive, and a driver thread hands the synthesizer's own output
 * to the started input callback. Incoming messages may wait out a cable delay, then respond
 * updates the edit buffer image, notes, transport and volume, and queues echoes or replies into an
 * outbox ordered by leaving time. stateMutex guards this state; deliveryMutex is always taken
 * before it and spans each callback, so stopping the input waits for a delivery in progress. Each
 * change of the image is added to history.
 */
#include "support/EmulatedSynth.h"
#include "support/TestData.h"

#include "model/ProgramModel.h"

#include <algorithm>

#include <unistd.h>

namespace
{
std::atomic<int> instanceCounter { 0 };

// The process id and a per-instance counter make the port identifiers unique, so instances in one
// process, or in test processes that run at once, never open each other's ports.
juce::String uniqueStem()
{
    return "emulated-minilogue-xd/" + juce::String ((int) ::getpid()) + "/"
         + juce::String (++instanceCounter);
}

constexpr uint8_t korg = 0x42;
constexpr uint8_t productId[] = { 0x00, 0x01, 0x51 };
} // namespace

//==============================================================================
class EmulatedSynth::InputPort final : public MidiInputPort
{
public:
    InputPort (EmulatedSynth& s, juce::MidiInputCallback& c) : synth (s), callback (c) {}
    // Closing the input also stops it, so no callback can run after the port is gone.
    ~InputPort() override { synth.inputClosed(); }
    void start() override { synth.inputStarted (&callback); }
    void stop() override { synth.inputStopped(); }

private:
    EmulatedSynth& synth;
    juce::MidiInputCallback& callback;
};

class EmulatedSynth::OutputPort final : public MidiOutputPort
{
public:
    explicit OutputPort (EmulatedSynth& s) : synth (s) {}
    ~OutputPort() override { synth.outputClosed(); }
    void sendMessageNow (const juce::MidiMessage& message) override { synth.receive (message); }

private:
    EmulatedSynth& synth;
};

//==============================================================================
std::vector<uint8_t> EmulatedSynth::Received::bytes() const
{
    const auto* raw = message.getRawData();
    return { raw, raw + message.getRawDataSize() };
}

EmulatedSynth::EmulatedSynth (std::function<double()> clockToUse)
    : clock (clockToUse ? std::move (clockToUse) : [] { return juce::Time::getMillisecondCounterHiRes(); })
{
    const auto stem = uniqueStem();
    inputInfo = juce::MidiDeviceInfo ("MIDIIN2 (minilogue xd)", stem + "/in");
    outputInfo = juce::MidiDeviceInfo ("MIDIOUT2 (minilogue xd)", stem + "/out");
    // Program 1 is the real sound; the others are it renamed, each with its
    // own cutoff so that tests can tell them apart.
    const auto flute = loadLectroFlute();
    // The member image is used as scratch while the stored programs are built, then reset to the
    // real sound below.
    stored.assign (programCount, flute);
    for (int p = 2; p <= programCount; ++p)
    {
        image = flute;
        const auto name = juce::String ("Program ") + juce::String (p).paddedLeft ('0', 3);
        std::fill (image.begin() + 4, image.begin() + 16, (uint8_t) ' ');
        std::copy (name.toRawUTF8(), name.toRawUTF8() + name.length(), image.begin() + 4);
        // Row 0 gets a value unique to each program: program 2 gets 4, program 600 gets 1200 %
        // 1024 = 176.
        writeValue (0, (p * 2) % 1024);
        stored[(size_t) p - 1] = image;
    }
    image = flute;
    history.push_back ({ 0.0, Change::initial, image });     // the clock may not run yet
    // The driver starts last, once every field it reads has been set.
    driver = std::thread ([this] { driverLoop(); });
}

EmulatedSynth::~EmulatedSynth()
{
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        quit = true;
    }
    // The driver may be waiting on stateChanged for up to 100 ms; the notification wakes it so
    // join returns at once.
    stateChanged.notify_all();
    driver.join();
}

//==============================================================================
juce::Array<juce::MidiDeviceInfo> EmulatedSynth::getAvailableInputs()
{
    if (vanished || inputVanished)
        return {};
    return { inputInfo };
}

juce::Array<juce::MidiDeviceInfo> EmulatedSynth::getAvailableOutputs()
{
    if (vanished)
        return {};
    return { outputInfo };
}

std::unique_ptr<MidiInputPort> EmulatedSynth::openInput (const juce::String& identifier,
                                                        juce::MidiInputCallback& callback)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    // Only one opening of each port at a time; a second open while the first is held returns null,
    // as does a wrong identifier, a refusal or a vanished device.
    if (identifier != inputInfo.identifier || refuseInput || vanished || inputVanished || inputOpen)
        return nullptr;
    inputOpen = true;
    return std::make_unique<InputPort> (*this, callback);
}

std::unique_ptr<MidiOutputPort> EmulatedSynth::openOutput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    if (identifier != outputInfo.identifier || refuseOutput || vanished || outputOpen)
        return nullptr;
    outputOpen = true;
    return std::make_unique<OutputPort> (*this);
}

bool EmulatedSynth::isInputOpen()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return inputOpen;
}

bool EmulatedSynth::isOutputOpen()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return outputOpen;
}

void EmulatedSynth::inputStarted (juce::MidiInputCallback* callback)
{
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        startedCallback = callback;
        // inputOpenings numbers each start, so a reply can be tagged with the opening it was asked
        // on, and a dump delivered to a later opening can be counted as stale.
        ++inputOpenings;
    }
    stateChanged.notify_all();
}

// Once stop returns, no callback runs or will run, as with a real driver.
void EmulatedSynth::inputStopped()
{
    // deliveryMutex is held by deliverOne across the whole callback, so taking it here waits for a
    // delivery in progress. The order, deliveryMutex then stateMutex, matches deliverOne's.
    const std::lock_guard<std::mutex> delivery (deliveryMutex);
    const std::lock_guard<std::mutex> lock (stateMutex);
    startedCallback = nullptr;
}

void EmulatedSynth::inputClosed()
{
    inputStopped();
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        inputOpen = false;
    }
    // Waiters such as waitForReceived recheck their conditions on this notification.
    stateChanged.notify_all();
}

void EmulatedSynth::outputClosed()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    outputOpen = false;
}

//==============================================================================
EmulatedSynth::ProgramImage EmulatedSynth::editBuffer()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return image;
}

void EmulatedSynth::setEditBuffer (const ProgramImage& newImage)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    image = newImage;
    noteEditBuffer (Change::setByTest);
}

void EmulatedSynth::setValue (int row, int value)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    writeValue (row, value);
    noteEditBuffer (Change::setByTest);
}

bool EmulatedSynth::storedProgramWritten()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return storedWritten;
}

EmulatedSynth::ProgramImage EmulatedSynth::storedProgram (int number)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return stored.at ((size_t) number - 1);
}

int EmulatedSynth::currentProgram()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return program;
}

std::vector<int> EmulatedSynth::heldNotes()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    std::vector<int> held;
    for (int n = 0; n < 128; ++n)
        if (notes[(size_t) n])
            held.push_back (n);
    return held;
}

bool EmulatedSynth::sustainDown()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return sustain;
}

int EmulatedSynth::pitchBend()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return bend;
}

int EmulatedSynth::masterVolume()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return volume;
}

int EmulatedSynth::parameterValue (int row)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return readValue (row);
}

std::vector<EmulatedSynth::EditBufferState> EmulatedSynth::editBufferHistory()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return history;
}

std::vector<EmulatedSynth::Replaced> EmulatedSynth::replacedImages()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return replaced;
}

uint64_t EmulatedSynth::sessionSendCount()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return sendCount;
}

EmulatedSynth::WireMark EmulatedSynth::wireMark()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    WireMark mark;
    // Messages numbered above lastQueued were queued after the mark; those listed as undelivered
    // were queued but had not reached the session when the mark was taken.
    mark.lastQueued = queuedCount;
    for (const auto& o : outbox)
        mark.undelivered.push_back (o.number);
    mark.undelivered.insert (mark.undelivered.end(), lost.begin(), lost.end());    // never heard either
    return mark;
}

bool EmulatedSynth::WireMark::unheard (uint64_t message) const
{
    // Example: with lastQueued 10 and undelivered {9}, messages 9 and 11 are unheard and message 8
    // was heard.
    return message > lastQueued || std::find (undelivered.begin(), undelivered.end(), message) != undelivered.end();
}

uint64_t EmulatedSynth::lastTransportReport()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return transportReport;
}

uint64_t EmulatedSynth::lastProgramReport()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return programReport;
}

int EmulatedSynth::armedCount()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return (int) armed.size();
}

int EmulatedSynth::staleDumpsDelivered()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return staleDumps;
}

bool EmulatedSynth::answerOwed()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return std::any_of (outbox.begin(), outbox.end(), [] (const Outgoing& o) { return o.askedOnOpening != 0; });
}

bool EmulatedSynth::sessionMessageOnCable (const std::function<bool (const juce::MidiMessage&)>& test)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return std::any_of (inbox.begin(), inbox.end(), [&] (const Incoming& in) { return test (in.message); });
}

bool EmulatedSynth::ownMessageOnCable (const std::function<bool (const juce::MidiMessage&)>& test)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return std::any_of (outbox.begin(), outbox.end(), [&] (const Outgoing& o) { return test (o.message); });
}

// A running clock is always on the cable and changes nothing: it does not count.
bool EmulatedSynth::inFlight()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    auto notClock = [] (const auto& m) { return ! m.message.isMidiClock(); };
    // delivering counts callbacks still running, so a message taken off the outbox but not yet
    // handled still counts as in flight.
    return std::any_of (inbox.begin(), inbox.end(), notClock) || std::any_of (outbox.begin(), outbox.end(), notClock)
        || delivering > 0;
}

// Under stateMutex, after every change of the image: a state the same as the
// last one is no new state.
void EmulatedSynth::noteEditBuffer (Change cause)
{
    if (history.empty() || history.back().image != image)
        history.push_back ({ now(), cause, image, 0, sendBeingTaken });
}

bool EmulatedSynth::sequencerRunning()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return running;
}

void EmulatedSynth::startOwnTransport()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    ownTransportLocked (true, 0.0);
}

void EmulatedSynth::stopOwnTransport()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    ownTransportLocked (false, 0.0);
}

void EmulatedSynth::ownTransportLocked (bool start, double delayMs)
{
    running = start;
    queueOutgoing (start ? juce::MidiMessage::midiStart() : juce::MidiMessage::midiStop(), delayMs);
    // transportReport holds the number of the start or stop message just queued, which tests can
    // match against a wire mark.
    transportReport = queuedCount;
}

// Under stateMutex: whether the reply about to go out is one of those lost.
bool EmulatedSynth::replyLost()
{
    int lost = dropReplies.load();
    // The compare-exchange takes one from the count only while it is positive, so with dropReplies
    // at 2, exactly the next two replies are lost and later ones go out.
    while (lost > 0 && ! dropReplies.compare_exchange_weak (lost, lost - 1)) {}
    return lost > 0;
}

std::vector<EmulatedSynth::Received> EmulatedSynth::received()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return log;
}

std::vector<std::vector<uint8_t>> EmulatedSynth::receivedBytes()
{
    std::vector<std::vector<uint8_t>> result;
    // Copies the log under the lock through received, then converts each entry outside the lock.
    for (const auto& r : received())
        result.push_back (r.bytes());
    return result;
}

void EmulatedSynth::clearReceived()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    log.clear();
}

bool EmulatedSynth::waitForReceived (const std::function<bool (const juce::MidiMessage&)>& predicate,
                                     int timeoutMs)
{
    std::unique_lock<std::mutex> lock (stateMutex);
    // The predicate is rechecked on each notification of stateChanged, so an arrival that notifies
    // ends the wait before the timeout.
    return stateChanged.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&]
    {
        return std::any_of (log.begin(), log.end(), [&] (const Received& r) { return predicate (r.message); });
    });
}

bool EmulatedSynth::waitUntilDelivered (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock<std::mutex> lock (stateMutex);
    for (;;)
    {
        // Moves due arrivals off the inbox itself, so the session's messages get their responses
        // queued even between driver passes.
        takeArrivals();
        const bool dueWaiting = ! outbox.empty() && outbox.front().dueMs <= now();
        // An outbox message not yet due does not keep this waiting: it returns true once nothing
        // due remains and no callback is running.
        if (! dueWaiting && delivering == 0)
            return true;
        if (stateChanged.wait_until (lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

void EmulatedSynth::sendFromSynth (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    queueOutgoing (message, 0.0);
}

void EmulatedSynth::turnKnob (int row, int value)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    turnKnobLocked (row, value, 0.0);
}

void EmulatedSynth::turnKnobLocked (int row, int value, double delayMs)
{
    const auto& spec = kParameterTable.at ((size_t) row);
    // A shared controller reaches this row only while the current engine or effect selects it;
    // otherwise the knob has to report the row by NRPN, if the row has one.
    const bool byController = spec.ccNumber >= 0 && activeRowForController (spec.ccNumber) == row;
    if (! byController && spec.nrpnNumber < 0)
        return;     // no knob reaches a row of another type

    // noteEditBuffer adds a state only when the image changed, so the size before and after tells
    // whether this turn made a new state.
    const size_t states = history.size();
    writeValue (row, value);
    noteEditBuffer (Change::knob);

    const int ch = channel;
    auto cc = [&] (int controller, int v) { queueOutgoing (juce::MidiMessage::controllerEvent (ch, controller, v), delayMs); };
    const int offset = value - spec.minValue;

    if (byController)
    {
        // Values wider than seven bits go as their low three bits on controller 63, then the rest
        // on the row's controller: 1003 sends 3, then 125, and takeController rebuilds 3 + 8 × 125
        // = 1003.
        if (spec.bitCount > 7)
        {
            cc (63, value & 7);
            cc (spec.ccNumber, value >> 3);
        }
        else if (! spec.choiceCcValues.empty())
            cc (spec.ccNumber, spec.choiceCcValues[(size_t) offset]);
        else
            cc (spec.ccNumber, value);
    }
    else
    {
        // The NRPN sequence selects parameter 0/nrpnNumber on controllers 99 and 98, sends low
        // bits on 63 (0 for narrow rows), then the value on data entry controller 6.
        cc (99, 0);
        cc (98, spec.nrpnNumber);
        cc (63, spec.bitCount > 7 ? (value & 7) : 0);
        cc (6, spec.bitCount > 7 ? (value >> 3) : value);
    }

    // The new state is marked as reported by the last message queued, the final controller of the
    // sequence.
    if (history.size() > states)
        history.back().reportedBy = queuedCount;
}

void EmulatedSynth::selectProgram (int number)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    selectProgramLocked (number, 0.0);
}

void EmulatedSynth::selectProgramLocked (int number, double delayMs)
{
    const size_t states = history.size();
    loadProgram (number);
    noteEditBuffer (Change::programLoaded);
    const int ch = channel;
    queueOutgoing (juce::MidiMessage::controllerEvent (ch, 0, 0), delayMs);
    // Program numbers count from 1 in banks of 100: program 157 sends bank 1 on controller 32 and
    // program change 56, which respondToChannelMessage maps back to 1 × 100 + 56 + 1 = 157.
    queueOutgoing (juce::MidiMessage::controllerEvent (ch, 32, (number - 1) / 100), delayMs);
    queueOutgoing (juce::MidiMessage::programChange (ch, (number - 1) % 100), delayMs);
    // The history state is tagged with the program change, the last of the three messages.
    programReport = queuedCount;
    if (history.size() > states)
        history.back().reportedBy = queuedCount;
}

void EmulatedSynth::armAroundNextDump (AroundDump what, bool before, int chooser, int detail)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    // Armed actions stay queued until the next dump request, which fires all of them at once.
    armed.push_back ({ what, before, chooser, detail });
}

void EmulatedSynth::fireArmed (const Armed& a, double delayMs)
{
    switch (a.what)
    {
        case AroundDump::knob:
        {
            const auto rows = reportableRowsLocked();
            // chooser picks among the rows a knob can report, wrapping by the count, and detail
            // scales from 0 to 255 across the row's range: with range 0 to 1023 and detail 128 the
            // knob goes to 1023 × 128 / 255 = 513.
            const int row = rows[(size_t) a.chooser % rows.size()];
            const auto& spec = kParameterTable[(size_t) row];
            turnKnobLocked (row, spec.minValue + (spec.maxValue - spec.minValue) * a.detail / 255, delayMs);
            return;
        }
        // With chooser 1 and detail 4 this selects 1 + 260 modulo the program count.
        case AroundDump::program:   selectProgramLocked (1 + (a.chooser * 256 + a.detail) % programCount, delayMs); return;
        case AroundDump::start:     ownTransportLocked (true, delayMs); return;
        case AroundDump::stop:      ownTransportLocked (false, delayMs); return;
    }
}

std::vector<int> EmulatedSynth::reportableRows()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return reportableRowsLocked();
}

std::vector<int> EmulatedSynth::reportableRowsLocked() const
{
    std::vector<int> rows;
    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        // Rows reachable by NRPN, or by a controller that currently addresses them; the result
        // depends on the image's engine and effect selections.
        if (spec.nrpnNumber >= 0 || (spec.ccNumber >= 0 && activeRowForController (spec.ccNumber) == row))
            rows.push_back (row);
    }
    return rows;
}

void EmulatedSynth::sendClockTicks (int count)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    for (int i = 0; i < count; ++i)
        queueOutgoing (juce::MidiMessage::midiClock(), 0.0);
}

//==============================================================================
void EmulatedSynth::receive (const juce::MidiMessage& message)
{
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        // Every message the session sends gets a number, even while vanished, where it is dropped
        // unheard.
        const uint64_t number = ++sendCount;
        if (vanished)
            return;

        // On a slow cable a message waits, behind those sent before it.
        if (cableDelayMs > 0.0 || ! inbox.empty())
        {
            // lastArrivalDueMs keeps arrivals in order when the delay shrinks: with the last one
            // due at 105, a message sent at 100 with a delay of 2 is due at 105, not 102.
            lastArrivalDueMs = std::max (now() + cableDelayMs, lastArrivalDueMs);
            inbox.push_back ({ lastArrivalDueMs, message, number });
        }
        else
            arrive (message, number);
    }
    stateChanged.notify_all();
}

// Under stateMutex: the messages the cable has brought by now.
void EmulatedSynth::takeArrivals()
{
    while (! inbox.empty() && inbox.front().dueMs <= now())
    {
        const auto in = inbox.front();
        inbox.pop_front();
        // Messages still on the cable when the device vanishes are dropped without being logged.
        if (! vanished)
            arrive (in.message, in.number);
    }
}

void EmulatedSynth::arrive (const juce::MidiMessage& message, uint64_t number)
{
    log.push_back ({ now(), message });
    // sendBeingTaken stays set while the message is handled, so history and replaced entries made
    // by its response carry its number.
    sendBeingTaken = number;
    respond (message);
    sendBeingTaken = 0;
}

void EmulatedSynth::respond (const juce::MidiMessage& message)
{
    // Start, continue and stop act on any channel; other channel messages act only on the
    // synthesizer's own channel.
    if (message.isMidiStart() || message.isMidiContinue())
        running = true;
    else if (message.isMidiStop())
        running = false;
    else if (message.isSysEx())
        respondToSysEx (message.getSysExData(), message.getSysExDataSize());
    else if (message.getChannel() == channel)
        respondToChannelMessage (message);
}

void EmulatedSynth::respondToChannelMessage (const juce::MidiMessage& message)
{
    if (message.isNoteOn())
        notes[(size_t) message.getNoteNumber()] = true;
    else if (message.isNoteOff())
        notes[(size_t) message.getNoteNumber()] = false;
    else if (message.isPitchWheel())
        bend = message.getPitchWheelValue();
    else if (message.isProgramChange())
    {
        const int number = bank * 100 + message.getProgramChangeNumber() + 1;
        // A program change past the last program is ignored, though it still stops the sequencer
        // below.
        if (number <= programCount)
        {
            // The image about to be discarded is kept with the number of the message that replaced
            // it.
            replaced.push_back ({ sendBeingTaken, now(), image });
            loadProgram (number);
            noteEditBuffer (Change::programLoaded);
        }
        running = false;
    }
    else if (message.isController())
    {
        takeController (message.getControllerNumber(), message.getControllerValue());
        if (echoControllers && ! silent)
            queueOutgoing (message, 0.0);     // at once, as its other output: only answers to requests are late
    }
}

void EmulatedSynth::takeController (int controller, int value)
{
    switch (controller)
    {
        // Controllers handled here return before the low bits are read, so controller 63's value
        // survives until the next data controller.
        case 0:     return;     // bank select MSB: always 0 here
        case 32:    bank = value; return;
        case 63:    lowBits = value; return;
        case 99:    nrpnMsb = value; return;
        case 98:    nrpnLsb = value; return;
        case 64:    sustain = value >= 64; return;
        case 120:
        case 123:   notes.fill (false); return;
        default:    break;
    }

    const int low = lowBits;
    // Low bits apply to one value only: any controller that gets past the switch clears them,
    // whether or not it reaches a row.
    lowBits = 0;

    if (controller == 6)
    {
        if (nrpnMsb == 0 && nrpnLsb == 127)
        {
            // NRPN 0/127 sets the master volume from seven high bits and the low part from
            // controller 63: data 100 with low bits 5 gives 12805.
            volume = value * 128 + low;
            return;
        }
        for (int row = 0; row < kParameterCount; ++row)
        {
            const auto& spec = kParameterTable[(size_t) row];
            if (nrpnMsb == 0 && spec.nrpnNumber >= 0 && spec.nrpnNumber == nrpnLsb)
                takeParameter (row, spec.bitCount > 7 ? (low & 7) + 8 * value : value);
        }
        return;
    }

    const int row = activeRowForController (controller);
    if (row < 0)
        return;

    const auto& spec = kParameterTable[(size_t) row];
    if (spec.bitCount > 7)
        takeParameter (row, (low & 7) + 8 * value);
    else if (! spec.choiceCcValues.empty())
    {
        // A choice covers the CC values from its own up to the next one's.
        int index = 0;
        while (index + 1 < (int) spec.choiceCcValues.size() && spec.choiceCcValues[(size_t) index + 1] <= value)
            ++index;
        takeParameter (row, spec.minValue + index);
    }
    else
        takeParameter (row, value);
}

void EmulatedSynth::takeParameter (int row, int value)
{
    const auto& spec = kParameterTable[(size_t) row];
    // Values outside the row's range leave the image unchanged and add no history state.
    if (value >= spec.minValue && value <= spec.maxValue)
    {
        writeValue (row, value);
        noteEditBuffer (Change::controller);
    }
}

// Shared controllers address the row of the current multi engine or mod effect.
int EmulatedSynth::activeRowForController (int controller) const
{
    std::vector<int> rows;
    for (int row = 0; row < kParameterCount; ++row)
        if (kParameterTable[(size_t) row].ccNumber == controller)
            rows.push_back (row);

    // A controller used by one row or none needs no selector.
    if (rows.size() <= 1)
        return rows.empty() ? -1 : rows.front();

    // The effect type selects among controller 96's rows counting from 1, and the engine type
    // selects among the other shared controllers' rows counting from 0; a selection outside the
    // rows gives -1, so the controller reaches no row.
    const int selector = controller == 96 ? readValue (findParameterIndex ("program.mod_fx_type")) - 1
                                          : readValue (findParameterIndex ("program.multi_type"));
    return selector >= 0 && selector < (int) rows.size() ? rows[(size_t) selector] : -1;
}

void EmulatedSynth::writeValue (int row, int value)
{
    const auto& spec = kParameterTable[(size_t) row];
    // The program level row is stored biased by kProgramLevelBias, and readValue removes the bias.
    const int storedValue = value + (row == kProgramLevelRow ? kProgramLevelBias : 0);
    image[(size_t) spec.byteOffset] = (uint8_t) (storedValue & 0xff);
    // Two-byte values are stored low byte first: 700 becomes 188 then 2, and readValue adds 188 +
    // 256 × 2 = 700.
    if (spec.byteWidth == 2)
        image[(size_t) spec.byteOffset + 1] = (uint8_t) (storedValue >> 8);
}

int EmulatedSynth::readValue (int row) const
{
    const auto& spec = kParameterTable[(size_t) row];
    int raw = image[(size_t) spec.byteOffset];
    if (spec.byteWidth == 2)
        raw += 256 * image[(size_t) spec.byteOffset + 1];
    return raw - (row == kProgramLevelRow ? kProgramLevelBias : 0);
}

void EmulatedSynth::loadProgram (int number)
{
    program = number;
    // The bank is derived from the program number, so a later program change alone selects within
    // this program's bank.
    bank = (number - 1) / 100;
    image = stored[(size_t) number - 1];
}

void EmulatedSynth::respondToSysEx (const uint8_t* data, int size)
{
    const int ch = channel;

    // Identity request, to all devices or to this one.
    if (size == 4 && data[0] == 0x7e && (data[1] == 0x7f || data[1] == ch - 1) && data[2] == 0x06
        && data[3] == 0x01)
    {
        // Even when silent or losing a reply, an identity request is consumed here and never falls
        // through to the manufacturer checks below.
        if (! silent && ! replyLost())
            queueReply (buildIdentityReply());
        return;
    }

    // A message for this synthesizer needs the manufacturer byte, a channel byte of 0x30 plus the
    // zero-based channel and the product id bytes.
    const bool forUs = size >= 6 && data[0] == korg && data[1] == 0x30 + ch - 1
                    && std::equal (productId, productId + 3, data + 2);
    if (! forUs)
        return;

    switch (data[5])
    {
        case 0x10:      // current program data dump request
            if (size == 6 && ! silent && ! replyLost())
            {
                // Armed actions land with the dump, before or after it.
                const double delay = std::max ((double) replyDelayMs, lastReplyLeavesMs - now());
                // The armed list is moved out and cleared before firing, so each action fires only
                // once, for this request alone.
                const auto firing = std::move (armed);
                armed.clear();
                for (const auto& a : firing)
                    if (a.before)
                        fireArmed (a, delay);
                queueReply (buildDump());
                for (const auto& a : firing)
                    if (! a.before)
                        fireArmed (a, delay);
            }
            return;

        case 0x40:      // current program data dump: into the edit buffer
        {
            ProgramImage taken {};
            // The image is replaced only when the packed data has the exact length and unpacks to
            // a valid header; a rejected dump changes nothing.
            if (unpack7 (data + 6, (size_t) (size - 6), taken))
            {
                replaced.push_back ({ sendBeingTaken, now(), image });
                image = taken;
                noteEditBuffer (Change::dumpTaken);
            }
            return;
        }

        case 0x4c:      // program data dump into a stored program
        case 0x11:      // program write request
            storedWritten = true;
            return;

        default:
            return;
    }
}

juce::MidiMessage EmulatedSynth::buildIdentityReply() const
{
    const int ch = channel;
    std::vector<uint8_t> body { 0x7e, (uint8_t) (ch - 1), 0x06, 0x02, 0x42, 0x51, 0x01, 0x00, 0x00,
                                0x01, 0x00, 0x02, 0x00 };
    // Each variant other than correct alters one field of the reply or makes it one byte short or
    // long.
    switch (identityReply.load())
    {
        case IdentityReply::correct:            break;
        case IdentityReply::wrongFamily:        body[5] = 0x52; break;
        case IdentityReply::otherChannel:       body[1] = (uint8_t) (ch % 16); break;
        case IdentityReply::deviceIdTooHigh:    body[1] = 0x10; break;
        case IdentityReply::oneByteShort:       body.pop_back(); break;
        case IdentityReply::oneByteLong:        body.push_back (0x00); break;
    }
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

juce::MidiMessage EmulatedSynth::buildDump() const
{
    auto dumped = image;
    int ch = channel;
    switch (dumpReply.load())
    {
        case DumpReply::correct:            break;
        case DumpReply::wrongChannelByte:   ch = ch % 16 + 1; break;
        case DumpReply::notProgramData:     dumped[0] = 'X'; break;
        case DumpReply::oneByteShort:
        {
            auto full = makeProgramDump (dumped, ch);
            // The complete dump less its final byte.
            return juce::MidiMessage::createSysExMessage (full.getSysExData(), full.getSysExDataSize() - 1);
        }
    }
    return makeProgramDump (dumped, ch);
}

juce::MidiMessage EmulatedSynth::makeProgramDump (const ProgramImage& dumped, int ch)
{
    std::vector<uint8_t> body { korg, (uint8_t) (0x30 + ch - 1), 0x00, 0x01, 0x51, 0x40 };
    const auto packed = pack7 (dumped);
    body.insert (body.end(), packed.begin(), packed.end());
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

// Groups of seven bytes, each after one byte that holds their top bits.
std::vector<uint8_t> EmulatedSynth::pack7 (const ProgramImage& source)
{
    std::vector<uint8_t> packed;
    for (size_t start = 0; start < source.size(); start += 7)
    {
        // The last group may hold fewer than seven bytes: eight bytes pack into eight for the
        // first group plus two for the last, ten in all.
        const size_t n = std::min<size_t> (7, source.size() - start);
        uint8_t top = 0;
        for (size_t k = 0; k < n; ++k)
            top |= (uint8_t) (((source[start + k] >> 7) & 1) << k);
        packed.push_back (top);
        for (size_t k = 0; k < n; ++k)
            packed.push_back (source[start + k] & 0x7f);
    }
    return packed;
}

bool EmulatedSynth::unpack7 (const uint8_t* packed, size_t length, ProgramImage& target)
{
    if (length != 1171)
        return false;
    size_t in = 0, out = 0;
    while (out < target.size())
    {
        const size_t n = std::min<size_t> (7, target.size() - out);
        const uint8_t top = packed[in++];
        for (size_t k = 0; k < n; ++k)
            target[out++] = (uint8_t) (packed[in++] | (((top >> k) & 1) << 7));
    }
    // Accepted only when the unpacked image begins with the letters P, R, O and G.
    return target[0] == 'P' && target[1] == 'R' && target[2] == 'O' && target[3] == 'G';
}

//==============================================================================
void EmulatedSynth::queueOutgoing (const juce::MidiMessage& message, double delayMs, bool reply)
{
    double leavesMs = now() + delayMs;
    if (! reply)
    {
        // What it sends of its own goes out in the order it did it, however the
        // delays changed: a knob or program it moves after one that lands with
        // a late dump waits behind it. Only a late reply can be overtaken, by
        // what leaves before it.
        leavesMs = std::max (leavesMs, lastOwnLeavesMs);
        // lastOwnLeavesMs is advanced only by the synthesizer's own messages, so replies never
        // push them later.
        lastOwnLeavesMs = leavesMs;
    }

    // The cable keeps the order things leave in: a message never arrives
    // before one that left ahead of it, however the cable's delay changed.
    auto at = std::upper_bound (outbox.begin(), outbox.end(), leavesMs,
                                [] (double t, const Outgoing& o) { return t < o.leavesMs; });
    double dueMs = leavesMs + cableDelayMs;
    if (at != outbox.begin())
        dueMs = std::max (dueMs, std::prev (at)->dueMs);
    // queuedCount numbers each message queued, and a reply is tagged with the input opening it was
    // asked on, 0 for anything else.
    at = outbox.insert (at, { dueMs, leavesMs, message, ++queuedCount, reply ? inputOpenings : 0 });
    for (auto behind = std::next (at); behind != outbox.end(); ++behind)
        behind->dueMs = std::max (behind->dueMs, dueMs);
    stateChanged.notify_all();
}

// It answers requests in the order they came: a reply asked for later never
// overtakes an earlier one, however the delay has changed since.
void EmulatedSynth::queueReply (const juce::MidiMessage& reply)
{
    const double delay = std::max ((double) replyDelayMs, lastReplyLeavesMs - now());
    // Example: with a reply delay of 20 and the last reply leaving at 150, a request at 100 gets a
    // delay of 50 and also leaves at 150.
    lastReplyLeavesMs = now() + delay;
    queueOutgoing (reply, delay, true);
}

void EmulatedSynth::driverLoop()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (stateMutex);
            if (quit)
                return;
            takeArrivals();
            const bool due = ! outbox.empty() && outbox.front().dueMs <= now();
            if (! due)
            {
                // Whatever is queued may come due on a test's clock: look again
                // every millisecond. Nothing queued, a new message wakes it.
                const bool queued = ! outbox.empty() || ! inbox.empty();
                // The wait is not a fixed pause: any notify of stateChanged, such as a newly
                // queued message, ends it early.
                stateChanged.wait_for (lock, std::chrono::milliseconds (queued ? 1 : 100));
                continue;
            }
        }
        // deliverOne runs with stateMutex released, since it takes deliveryMutex first and
        // stateMutex only after.
        deliverOne();
    }
}

// Delivers the first due message to the started input; without one it is lost,
// as it would be on the wire.
bool EmulatedSynth::deliverOne()
{
    const std::lock_guard<std::mutex> delivery (deliveryMutex);
    juce::MidiMessage message;
    juce::MidiInputCallback* callback = nullptr;
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        if (outbox.empty() || outbox.front().dueMs > now())
            return false;
        message = outbox.front().message;
        const auto askedOn = outbox.front().askedOnOpening;
        const auto number = outbox.front().number;
        outbox.pop_front();
        // A message delivered while no input is started, or after the device vanished, is lost and
        // its number recorded for wire marks.
        callback = vanished || inputVanished ? nullptr : startedCallback;
        if (callback == nullptr)
            lost.push_back (number);
        // A dump-sized reply asked for on an earlier opening of the input and delivered to a later
        // one counts as stale.
        if (callback != nullptr && askedOn != 0 && askedOn != inputOpenings && message.isSysEx()
            && message.getSysExDataSize() == 1177)
            ++staleDumps;
        // Counting the delivery under the lock makes inFlight and waitUntilDelivered see it until
        // the callback returns.
        ++delivering;
    }

    if (callback != nullptr)
        callback->handleIncomingMidiMessage (nullptr, message);

    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        --delivering;
    }
    stateChanged.notify_all();
    return true;
}

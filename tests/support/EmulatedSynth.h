#pragma once

#include "session/MidiPortBackend.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// An emulated minilogue xd behind the MIDI port seam, for tests. It offers one
// input ("MIDIIN2 (minilogue xd)", where the synthesizer's messages arrive) and
// one output ("MIDIOUT2 (minilogue xd)", where the session sends to it), with
// identifiers unique per instance and per process. Its answers reach the
// session's input callback on the emulator's own thread, as a driver's would.
//
// Use it as the session's backend: options.ports = synth (a shared_ptr), so
// the session keeps it alive as long as it has ports open.
//
// Time: every message received is stamped with the emulator's clock, and
// delayed answers come due on that clock. Give the emulator the same clock as
// the session to step both; waitUntilDelivered() returns once everything due
// by now has reached the session's callback.
class EmulatedSynth final : public MidiPortBackend
{
public:
    using ProgramImage = std::array<uint8_t, 1024>;

    struct Received
    {
        double timeMs = 0.0;
        juce::MidiMessage message;
        std::vector<uint8_t> bytes() const;
    };

    // How the identity reply goes wrong, if at all.
    enum class IdentityReply
    {
        correct,            // F0 7E <channel-1> 06 02 42 51 01 00 00 v v v v F7
        wrongFamily,        // family code 52 01 in place of 51 01
        otherChannel,       // device ID of another channel than the one it listens on
        deviceIdTooHigh,    // device ID 10 (hex)
        oneByteShort,       // 12 bytes between F0 and F7
        oneByteLong         // 14 bytes between F0 and F7
    };

    // How the program dump goes wrong, if at all.
    enum class DumpReply
    {
        correct,
        oneByteShort,       // 1176 payload bytes
        wrongChannelByte,   // the dump names another channel
        notProgramData      // "PROG" spoilt
    };

    explicit EmulatedSynth (std::function<double()> clock = {});
    ~EmulatedSynth() override;

    // Identifiers the session connects with.
    juce::String inputIdentifier() const   { return inputInfo.identifier; }
    juce::String outputIdentifier() const  { return outputInfo.identifier; }

    //==========================================================================
    // Behaviour; every setting may change at any time, from any thread.
    std::atomic<int> channel { 1 };                 // the synthesizer's global MIDI channel 1..16
    std::atomic<bool> silent { false };             // answers nothing at all
    std::atomic<double> replyDelayMs { 0.0 };       // answers this much later
    std::atomic<IdentityReply> identityReply { IdentityReply::correct };
    std::atomic<DumpReply> dumpReply { DumpReply::correct };
    std::atomic<bool> refuseInput { false };        // the input does not open
    std::atomic<bool> refuseOutput { false };       // the output does not open
    std::atomic<bool> vanished { false };           // gone from the device lists; sends nothing, hears nothing
    std::atomic<bool> inputVanished { false };      // only its input gone from the list; sends nothing
    std::atomic<bool> echoControllers { false };    // sends every control change it takes back
    std::atomic<double> cableDelayMs { 0.0 };       // the cable holds every message this long, both ways, in order
    std::atomic<int> dropReplies { 0 };             // this many of the next replies are lost

    //==========================================================================
    // Its own state.
    ProgramImage editBuffer();
    void setEditBuffer (const ProgramImage& image);
    // One parameter's value in the edit buffer, as the synthesizer stores it; no report.
    void setValue (int row, int value);

    // Whether a stored program was ever written (it must never be).
    bool storedProgramWritten();

    static constexpr int programCount = 500;
    ProgramImage storedProgram (int program);      // 1..500
    int currentProgram();                           // 1..500
    std::vector<int> heldNotes();                   // notes sounding, ascending
    bool sustainDown();
    int pitchBend();                                // 0..16383, 8192 centre
    int masterVolume();                             // 0..16383

    // Row value in the edit buffer, the way the synthesizer stores it (row 2
    // without its bias of 12).
    int parameterValue (int row);

    // Every state the edit buffer has been in since construction, in order,
    // with the time it began, what made it and, for a knob or program chosen
    // on the synthesizer, the number of the last message that reports it;
    // for one a send of the session's made, that send's number.
    enum class Change { initial, setByTest, knob, controller, programLoaded, dumpTaken };
    struct EditBufferState
    {
        double sinceMs = 0.0;
        Change cause = Change::initial;
        ProgramImage image {};
        uint64_t reportedBy = 0;
        uint64_t bySend = 0;
    };
    std::vector<EditBufferState> editBufferHistory();

    // What the session's program changes and edit-buffer dumps replaced: the
    // edit buffer just before each took effect, under the number of the send
    // that made it (the session's sends are numbered from 1 as they are made,
    // lost ones too).
    struct Replaced
    {
        uint64_t bySend = 0;
        double atMs = 0.0;
        ProgramImage before {};
    };
    std::vector<Replaced> replacedImages();
    uint64_t sessionSendCount();

    // The synthesizer's own messages are numbered as they are queued: the
    // last number given, and those not yet delivered.
    struct WireMark
    {
        uint64_t lastQueued = 0;
        std::vector<uint64_t> undelivered;
        bool unheard (uint64_t message) const;
    };
    WireMark wireMark();

    // Numbers of the last Start or Stop and of the last program change it
    // sent of its own (0 none), and how many armed actions wait for a dump.
    uint64_t lastTransportReport();
    uint64_t lastProgramReport();
    int armedCount();

    // How many program dumps it answered on an earlier opening of its input
    // port than the one that took them: an answer that outlived its connection.
    int staleDumpsDelivered();
    // Whether an answer to a request is still owed (not yet sent).
    bool answerOwed();

    // Whether a message of the session's that satisfies the test is still on the cable.
    bool sessionMessageOnCable (const std::function<bool (const juce::MidiMessage&)>& test);
    // Whether a message of its own that satisfies the test is still on its way to the session.
    bool ownMessageOnCable (const std::function<bool (const juce::MidiMessage&)>& test);

    // Whether a message other than MIDI clock is still on the cable, either way.
    bool inFlight();

    // Its sequencer: started by Start or Continue (its own or received),
    // stopped by Stop or by a program change received.
    bool sequencerRunning();
    void startOwnTransport();       // its PLAY: runs and sends Start
    void stopOwnTransport();        // sends Stop

    //==========================================================================
    // What reached it, in order, with the emulator's time.
    std::vector<Received> received();
    std::vector<std::vector<uint8_t>> receivedBytes();
    void clearReceived();

    // Waits until every message due by now has been delivered to an open
    // input (or dropped because none is started). False on time-out.
    bool waitUntilDelivered (int timeoutMs = 2000);

    // Waits until a received message satisfies the predicate. False on time-out.
    bool waitForReceived (const std::function<bool (const juce::MidiMessage&)>& predicate,
                          int timeoutMs = 2000);

    // Sends a message of its own (a note, a transport message...) as if played on it.
    void sendFromSynth (const juce::MidiMessage& message);

    // Played on the panel: the edit buffer changes and the controller
    // messages go out, as CC when the row has one, else as NRPN.
    void turnKnob (int row, int value);

    // Chosen on the panel: bank select and program change go out and the
    // stored program becomes the edit buffer.
    void selectProgram (int program);

    void sendClockTicks (int count);

    // Something done on the synthesizer just before or just after it sends
    // its next program dump, so that its messages reach the session in the
    // same pass as the dump. A knob: the row is the chooser-th of those its
    // controllers reach now, the value from 0..255 over its range.
    enum class AroundDump { knob, program, start, stop };
    void armAroundNextDump (AroundDump what, bool before, int chooser, int detail);

    // The rows a knob on the synthesizer reports now: those with an NRPN
    // number and those whose controller addresses them under the current type.
    std::vector<int> reportableRows();

    //==========================================================================
    // MidiPortBackend
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    bool isInputOpen();
    bool isOutputOpen();

    // Messages of a program dump for the image (F0 ... F7), built on its own,
    // independent of the product's codec.
    static juce::MidiMessage makeProgramDump (const ProgramImage& image, int channel);
    static std::vector<uint8_t> pack7 (const ProgramImage& image);
    static bool unpack7 (const uint8_t* packed, size_t length, ProgramImage& image);

private:
    class InputPort;
    class OutputPort;

    // In the order it leaves the synthesizer, which is the order it arrives in.
    struct Outgoing
    {
        double dueMs;
        double leavesMs;
        juce::MidiMessage message;
        uint64_t number = 0;
        uint64_t askedOnOpening = 0;     // a reply: the input's opening it was asked on
    };

    struct Incoming
    {
        double dueMs;
        juce::MidiMessage message;
        uint64_t number = 0;
    };

    struct Armed
    {
        AroundDump what;
        bool before;
        int chooser, detail;
    };

    double now() const { return clock(); }

    // Takes one message from the session (the output port's send).
    void receive (const juce::MidiMessage& message);
    // Under stateMutex: what the synthesizer does with one message.
    void respond (const juce::MidiMessage& message);
    void respondToSysEx (const uint8_t* data, int size);
    void queueOutgoing (const juce::MidiMessage& message, double delayMs, bool reply = false);
    void queueReply (const juce::MidiMessage& reply);
    void takeArrivals();
    void arrive (const juce::MidiMessage& message, uint64_t number);

    // Under stateMutex: what the public operations of the same names do.
    void turnKnobLocked (int row, int value, double delayMs);
    void selectProgramLocked (int program, double delayMs);
    void ownTransportLocked (bool start, double delayMs);
    void fireArmed (const Armed& armed, double delayMs);
    std::vector<int> reportableRowsLocked() const;

    void respondToChannelMessage (const juce::MidiMessage& message);
    void takeController (int controller, int value);
    void takeParameter (int row, int value);
    void loadProgram (int program);
    int activeRowForController (int controller) const;
    void writeValue (int row, int value);
    int readValue (int row) const;
    void noteEditBuffer (Change cause);
    bool replyLost();

    juce::MidiMessage buildIdentityReply() const;
    juce::MidiMessage buildDump() const;

    void driverLoop();
    bool deliverOne();

    void inputStarted (juce::MidiInputCallback* callback);
    void inputStopped();
    void inputClosed();
    void outputClosed();

    std::function<double()> clock;
    juce::MidiDeviceInfo inputInfo, outputInfo;

    std::mutex stateMutex;                  // everything below, except deliveryMutex's
    std::condition_variable stateChanged;
    ProgramImage image {};
    std::vector<ProgramImage> stored;       // program n at n - 1
    bool storedWritten = false;
    int program = 1;
    int bank = 0;                           // CC 32
    int lowBits = 0;                        // CC 63
    int nrpnMsb = -1, nrpnLsb = -1;         // CC 99, CC 98
    std::array<bool, 128> notes {};
    bool sustain = false;
    int bend = 8192;
    int volume = 12900;
    std::vector<Received> log;
    std::vector<EditBufferState> history;
    bool running = false;
    double lastReplyLeavesMs = 0.0;
    double lastOwnLeavesMs = 0.0;           // what it sends of its own keeps its order
    double lastArrivalDueMs = 0.0;
    std::deque<Outgoing> outbox;
    std::deque<Incoming> inbox;             // sent by the session, still on the cable
    uint64_t queuedCount = 0, sendCount = 0;
    uint64_t inputOpenings = 0;
    int staleDumps = 0;
    std::vector<uint64_t> lost;             // numbers of what it sent that nobody took
    uint64_t sendBeingTaken = 0;            // the session's send now taking effect
    uint64_t transportReport = 0, programReport = 0;
    std::vector<Replaced> replaced;
    std::vector<Armed> armed;
    bool inputOpen = false, outputOpen = false;
    juce::MidiInputCallback* startedCallback = nullptr;
    int delivering = 0;
    bool quit = false;

    std::mutex deliveryMutex;               // held while the session's callback runs
    std::thread driver;
};

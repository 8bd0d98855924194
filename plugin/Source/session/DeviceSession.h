#pragma once

#include "model/ProgramModel.h"
#include "session/DeviceSessionOptions.h"
#include "session/MidiPortBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum class SessionCommandKind { Connect, Disconnect, Read, StateRestored, ManualBackup };

// One request from the message thread, carried out by the worker.
struct SessionCommand
{
    SessionCommandKind kind = SessionCommandKind::Disconnect;
    juce::String first;     // Connect: the MIDI input identifier
    juce::String second;    // Connect: the MIDI output identifier
};

enum class SessionEventKind { Status, Snapshot, HardwareEdit, Controller };

// The `index` of a Controller event.
enum class ControllerSource { PitchWheel = 0, Cc1 = 1, Cc2 = 2, MasterVolume = 7 };

// One record from the worker to the processor's timer. Fields that the kind
// does not use stay zero.
struct SessionEvent
{
    SessionEventKind kind = SessionEventKind::Status;
    juce::String text;                                  // Status
    ProgramData program {};                             // Snapshot
    int index = 0;                                      // HardwareEdit: row; Controller: ControllerSource
    int value = 0;                                      // HardwareEdit, Controller
    bool explicitRead = false;                          // Snapshot
    std::array<juce::int64, kParameterCount> editCountersAtRead {};   // Snapshot; HardwareEdit: its row's
};

// One message of the live-MIDI queue, written by the audio thread.
struct LiveMidiEntry
{
    std::array<uint8_t, 3> bytes {};
    double dueMs = 0.0;
    juce::int64 generation = 0;
};

// The one connection to the synthesizer. The worker thread "XD MIDI session"
// alone sends MIDI and writes backup files; other threads post commands, set
// single atomics, queue messages or edits, and take the events it posts.
//
// The members are public so that the editor can read the atomics and tests can
// inspect the worker's state; apart from the atomics and what sessionMutex
// guards, only the worker touches them.
class DeviceSession : public juce::Thread,
                      public juce::MidiInputCallback
{
public:
    static constexpr int numRows = kParameterCount;
    static constexpr int incomingMidiCap = 256;
    static constexpr int eventQueueCap = 256;
    static constexpr int incomingEditsCap = 512;
    static constexpr int liveQueueSize = 2048;
    static constexpr double replyTimeoutMs = 2500.0;
    static constexpr double portCheckIntervalMs = 1000.0;
    static constexpr double liveSendIntervalMs = 10.0;
    static constexpr int rowsPerLiveBatch = 4;
    static constexpr double editSettleDelayMs = 180.0;
    static constexpr double pollIntervalMs = 1200.0;
    static constexpr int passWaitMs = 2;

    explicit DeviceSession (DeviceSessionOptions options = {});
    ~DeviceSession() override;

    //==========================================================================
    // Worker

    // The worker loop: one pass, then a 2 ms wait or until woken.
    void run() override;

    // One pass of the worker at the clock's current time. Returns false when
    // the thread has been asked to exit (the session is then closed). Tests
    // that build the session without its thread call this themselves.
    bool runPass();

    // Ends any connection and returns the session to disconnected.
    void closeAndReset();

    //==========================================================================
    // Message thread: commands

    void enqueueCommand (const SessionCommand& command);
    void connectPorts (const juce::String& inputIdentifier, const juce::String& outputIdentifier);
    void disconnect();
    void requestRead();
    void notifyStateRestored();
    void requestBackup();

    // Moves out every event posted so far, in the order posted.
    std::vector<SessionEvent> takeEvents();
    bool hasEvents();

    // Called on the posting thread after each event is queued, with the queue's
    // lock held: keep it short. Lets a reader sleep while nothing comes.
    void setEventsPostedCallback (std::function<void()> callback);

    bool isReady() const noexcept        { return ready.load(); }
    bool isLiveEnabled() const noexcept  { return liveEnabled.load(); }
    int getChannel() const noexcept      { return channel.load(); }

    // The MIDI devices the session opens; the editor lists ports through it.
    MidiPortBackend& getPortBackend() noexcept   { return *ports; }

    // The injected clock (JUCE's high-resolution millisecond counter by default).
    double nowMs() const                 { return clock(); }

    //==========================================================================
    // Events (worker)

    void pushEvent (const SessionEvent& event);
    // Every status text goes through here, which decides what stays on the
    // line: a failure or refusal until the session takes a new request or the
    // synthesizer or the cable changes things.
    void pushStatus (const juce::String& text);
    bool failureStands() const;
    // Ends an accepted read's texts on whether a row still differs from the panel.
    void endReadOnTheDifference();
    // Counts one request of the user's where the session takes it; any thread.
    void noteUserRequest()              { userRequests.fetch_add (1); }

    //==========================================================================
    // Connecting, identity and time-outs (worker)

    // "Vantor_XD_" + the identifier's 64-bit string hash in lower-case hex.
    static juce::String lockNameFor (const juce::String& outputIdentifier);

    // The identity request to all devices: F0 7E 7F 06 01 F7.
    static juce::MidiMessage identityRequest();

    // The synthesizer's MIDI channel 1..16 from an identity reply, 0 when the
    // message is no acceptable reply.
    static int identityReplyChannel (const juce::MidiMessage& message);

    void connectTo (const juce::String& inputIdentifier, const juce::String& outputIdentifier);
    bool enterOutputLock (const juce::String& outputIdentifier);
    void releaseOutputLock();

    // Takes the identity reply while one is awaited; anything else is ignored.
    void handleIdentityReply (const juce::MidiMessage& message);

    void checkReplyDeadline (double now);
    void checkPortsPresent (double now);
    // Sends what a close owed the synthesizer, once.
    void sendOwed();

    //==========================================================================
    // Program reads, readback and incoming messages

    // MIDI input thread.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // Worker: one queued message, in arrival order.
    void handleMessage (const juce::MidiMessage& message);

    // Worker: the one way a program dump is requested.
    void requestProgramDump (bool explicitFlag, bool quiet);

    // The current program data dump request on the channel (1..16).
    static juce::MidiMessage programDumpRequest (int midiChannel);

    // Worker: the branches of handleMessage.
    void handleDumpReply (const juce::MidiMessage& message);
    void continueHeldDump();
    void acceptDump (const ProgramData& image);
    bool noteRowsDifferingFromPanel (const ProgramData& image);
    void handleChannelMessage (const juce::MidiMessage& message);
    void handleControlChange (int controller, int value);
    void noteReportAcrossATypeSend (int controller, int row);
    void handleHardwareEdit (int row, int value);
    void handleHardwareProgramChange (int programNumber);
    void pushController (ControllerSource source, int value);

    //==========================================================================
    // Live send, MIDI forwarding, joystick and master volume

    // Message thread.
    void setTarget (int row, int value, bool userEdit);
    void setJoystick (float x, float y);
    void setMasterVolume (int value);

    // Audio thread.
    void forwardMidi (const juce::MidiBuffer& midi, double sampleRate);
    void requestRelease();

    // Worker.
    void drainLive (double now);
    void sendParameter (int row, int value);
    bool canSendUnderKnownType (int row) const;
    bool waitsForItsType (int row) const;
    void expectInReadback (int row, int value, double now);
    void sendJoystick (juce::int64 packed);
    void sendMasterVolume (int volume);
    void sendLive (const LiveMidiEntry& entry);     // one due live message
    void releaseHeld();
    void queueRowsEditedDuringRead();
    std::array<juce::int64, numRows> snapshotCounters() const;

    //==========================================================================
    // Program change, program-data writes and backups

    // Message thread (and the worker, for step recording). True when the list
    // was queued, false when it was refused whole.
    bool queueBufferEdits (std::vector<BufferEdit> edits);
    void requestProgram (int program);

    // Worker.
    void startProgramChange (int program);
    void startWrite();
    void continueProgramChange (const ProgramData& image);
    void continueWrite (const ProgramData& image);
    void cancelWrites();
    void resumeReplacedReadback (const ProgramData& image);
    bool writeBackup (const ProgramData& image, const juce::String& tag);
    // Saves one backup file; the failure text, or empty when it was saved.
    juce::String saveBackup (const ProgramData& image, const juce::String& tag);
    void dropBackupRequest();
    void pushHardwareEdit (int row, int value, juce::int64 editCount);
    void pushRowsWhoseReportCrossedASend (const ProgramData& image);

    //==========================================================================
    // MIDI clock, transport and step recording

    // Message thread.
    void requestTransport (bool start);

    // Worker.
    void takeTransportRequest (int request, double now);
    void sendDueStart (double now);
    void sendDueClock (double now);
    void stopClockForProgramChange();
    void handleTransportMessage (const juce::MidiMessage& message);
    void recordStepNote (int note, int velocity);

    //==========================================================================
    // Worker helpers

    // Sends one message when the output is open.
    void send (const juce::MidiMessage& message);

    void carryOutCommand (const SessionCommand& command, std::vector<juce::MidiMessage>& takenMessages);
    void takeIncomingEdits (double now);
    void clearForOfflineRender();
    bool liveGateOpen() const;
    bool dueReadbackIsExplicit() const;
    void sendLiveBatch (double now);
    void startDueChangeOrWrite (double now);

    //==========================================================================
    // The seam: where MIDI, time and backups come from.
    std::shared_ptr<MidiPortBackend> ports;
    std::function<double()> clock;
    juce::File backupFolder;
    bool closedByWorker = false;    // step 0 ran closeAndReset

    // Runs on the worker right after a synthesizer report has taken its row's
    // pending send; does nothing unless a test sets it.
    std::function<void (int row)> afterReportTakesPendingSend = [] (int) {};

    //==========================================================================
    // State, in the order of the session's data model.
    std::atomic<bool> nonRealtime { false };
    std::atomic<int> currentProgram { -1 };
    std::atomic<int> stepRecordStep { 0 };
    std::atomic<bool> stepRecordEnabled { false };
    std::atomic<bool> transportRunning { false };
    std::atomic<bool> transportReceived { false };
    std::atomic<bool> transportRequested { false };
    std::atomic<int> clockTicks { 0 };
    juce::AbstractFifo liveFifo { liveQueueSize };
    std::array<LiveMidiEntry, liveQueueSize> liveQueue {};
    std::atomic<juce::int64> generation { 0 };
    std::atomic<bool> releaseRequested { false };
    std::array<bool, 130> heldNotes {};             // notes 0..127, [128] sustain, [129] pitch bend
    int writeState = 0;                             // 0 idle, 1 read for a write, 2 written, verifying
    std::vector<BufferEdit> incomingEdits;          // sessionMutex
    std::vector<BufferEdit> pendingEdits;
    std::vector<BufferEdit> inFlightEdits;
    std::atomic<int> pendingProgram { -1 };
    std::atomic<double> programNotBeforeMs { 0.0 };
    int loadingProgram = -1;
    // The own change's program for the editor: from its start until it has
    // loaded (currentProgram shows it) or ended otherwise; -1 none.
    std::atomic<int> programUnderWay { -1 };
    int currentBank = 0;
    int volumeLowLatch = 0;
    int volumeNrpnLatch = -1;
    bool programChangedDuringRead = false;
    bool sendingClock = false;
    bool backupRequested = false;
    double nextPollMs = 0.0;
    double startAtMs = 0.0;
    bool quietRead = false;
    double editSettleMs = 0.0;
    double nextClockMs = 0.0;
    double lastTransportMs = -1000.0;
    int lastTransportValue = -1;
    std::atomic<double> tempoBpm { 120.0 };
    std::mutex sessionMutex;
    std::deque<SessionCommand> commandQueue;        // sessionMutex
    std::vector<juce::MidiMessage> incomingMidi;    // sessionMutex
    std::vector<SessionEvent> eventQueue;           // sessionMutex
    std::function<void()> eventsPosted;             // sessionMutex
    std::atomic<bool> queueOverflow { false };
    std::atomic<bool> liveEnabled { false };
    std::atomic<bool> ready { false };
    std::atomic<int> channel { 0 };
    std::array<std::atomic<int>, numRows> pendingSends;
    std::array<std::atomic<juce::int64>, numRows> editCounters;
    std::array<std::atomic<int>, numRows> targetValues;     // the row's value on the panel; -1 unknown
    std::mutex targetMutex;     // a user edit's count and post, against a report taking both
    std::array<juce::int64, numRows> editCountersAtRead {};
    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;
    // What a close sent to an output the port check found gone: the next
    // connection sends it once the synthesizer is identified, before all else.
    std::vector<juce::MidiMessage> owedToSynth;
    std::unique_ptr<juce::InterProcessLock> outputLock;
    juce::String inputId;
    juce::String outputId;
    KnownState knownState;
    int awaitedReply = 0;                           // 0 none, 1 identity reply, 2 program dump
    bool explicitRead = false;
    bool sentSinceRead = false;
    bool editedDuringRead = false;
    std::optional<ProgramData> heldDump;            // a change's or write's dump, until the pass's messages are handled
    std::array<int, numRows> expectedValues {};
    std::array<int, numRows> lastSentValues {};
    std::array<double, numRows> lastSentMs {};
    std::array<bool, numRows> reportCrossedSend {};  // the next read tells which value the row holds
    std::array<bool, numRows> differsFromPanel {};   // a read found the synthesizer without the panel's value
    // The status line: the requests of the user's the session has taken, the
    // last text pushed, and how many had been taken when it was.
    std::atomic<juce::int64> userRequests { 0 };
    juce::String lineText;
    juce::int64 lineRequests = 0;
    std::atomic<juce::int64> pendingJoystick { -1 };
    std::atomic<int> pendingMasterVolume { -1 };
    std::atomic<int> pendingTransport { -1 };
    int nextLiveRow = 0;
    int joystickChannel = 1;
    bool joystickActive = false;
    double replyDeadlineMs = 0.0;
    double readbackAtMs = 0.0;
    double nextPortCheckMs = 0.0;
    double nextLiveSendMs = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSession)
};

// The session's status texts, exactly as the user sees them.
namespace SessionStatus
{
    inline const char* const identifying = "Identifying XD...";
    inline const char* const outputOwned = "This MIDI output is already owned by another XD Kestro instance.";
    inline const char* const cannotOpen = "Cannot open MIDI ports. Release them in other apps and reconnect.";
    inline const char* const disconnected = "Disconnected.";
    inline const char* const stateLoaded = "Project state loaded; reconnect to read the XD and enable live editing.";
    inline const char* const requestBusy = "Request busy, offline, or disconnected. Wait for completion, then retry.";
    inline const char* const queueOverflow = "MIDI queue overflow. Reconnect and read again.";
    inline const char* const timedOut = "XD response timed out. Check USB and MIDI settings; reconnect.";
    inline const char* const deviceGone = "MIDI device disconnected. No automatic writes on reconnect.";
    inline const char* const startingSequence = "Starting sequence: XD Clock Source must be Auto (USB), En Rx Transport On.";
    inline const char* const busyOrDisconnected = "Busy or disconnected; wait, then retry.";
    inline const char* const readingSound = "Reading current XD sound...";
    inline const char* const readingBack = "Reading back applied controls...";
    inline const char* const hardwareEditDuringRead = "Hardware edit received. Live editing continues; refreshing readback.";
    inline const char* const bufferEditCancelled = "Buffer edit cancelled; sound not written.";
    inline const char* const readbackVerified = "Control readback verified. Live send enabled.";
    inline const char* const readbackDiffers = "Readback differs from last send. Live editing continues.";
    inline const char* const valuesRead = "XD values read. Live send enabled.";
    inline const char* const snapshotRefreshed = "XD snapshot refreshed. Live editing continues.";
    inline const char* const bufferReadbackDiffers = "Buffer readback differs; showing actual hardware values.";
    inline const char* const backupSaved = "Sound backup saved in AppData/Roaming/Vantor/XDKestro/backups. No stored program overwritten.";
    inline const char* const hardwareProgramChanged = "Hardware program changed; reading new sound...";
    inline const char* const cannotCreateBackupFolder = "Cannot create backup folder; operation cancelled.";
    inline const char* const couldNotSaveBackup = "Could not save sound backup; operation cancelled.";

    // "Loading program " + number + "..."
    inline juce::String loadingProgram (int program)  { return "Loading program " + juce::String (program) + "..."; }
    // "Step note received. Next step " + number
    inline juce::String stepNoteReceived (int nextStepNumber)  { return "Step note received. Next step " + juce::String (nextStepNumber); }
}

#pragma once

#include "support/PanelRig.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Plays sequences of the user's, the synthesizer's and the machine's actions
// against a processor with its editor and an emulated synthesizer, all on one
// injected clock, and checks the session's promises while it plays and once it
// has gone quiet:
// - every active row holds the same value on the panel and on the synthesizer,
//   unless a read found the row (or the type row that points its shared
//   controller elsewhere) without the value sent and that read or the status
//   line says values differ, or a failure stands on it; "Readback differs" is
//   neither said nor left standing while no row a read found still differs;
// - the program shown is the synthesizer's, and the panel's tempo, octave,
//   step count and resolution, step notes and motion slots are what its edit
//   buffer holds;
// - each "before-program-change" or "before-buffer-edit" backup holds exactly
//   the edit buffer that the change or the written dump replaced there; a
//   manual backup the one at its click, with the synthesizer's own moves
//   since but none of the user's sends made after it;
// - a failure or refusal stays on the line until the session takes a new
//   request of the user's or something new happens on the cable or the
//   synthesizer, and until then no success text follows it, not even in its
//   own pass;
// - the answer to each request the session takes (counted here, as the
//   driver makes them) is the last text at the end of some pass, unless a
//   later text other than "Readback differs" takes its place; a second BACKUP
//   while one is under way is not refused, and only what follows its turn
//   answers it;
// - an encoder step counts on from the number it last showed while its own
//   request waits or is under way, else from the program shown;
// - connected and quiet means live send on;
// - the PLAY light matches the synthesizer's sequencer (and is dark while
//   disconnected);
// - nothing sounds once the session has closed, across a pulled cable too:
//   what the close owed it goes out once a later connection is identified,
//   unless a release went with the cable before the port check found it gone;
// - no stored program is written;
// - the session's queues stay within their caps.
//
// Needs JUCE's GUI initialised (the editor is built), but no display. Not
// thread-safe: one driver per thread, the worker stepped by hand, no timers.
class ScenarioDriver : public PanelRig
{
public:
    enum class Action
    {
        // the user, through the editor's handlers and the processor
        knob, joystick, joystickReleased, masterVolume, step, motionMode, rest, tempo, octave,
        backup, play, rec, encoder, programDialog, read, disconnect, connect, saveState,
        restoreState, hostNote, hostSustain,
        // the synthesizer
        synthKnob, synthProgram, synthStart, synthStop, synthClock, synthNote,
        repliesLate, replyDropped, repliesMalformed, repliesHealed, cablePulled, cableReplugged,
        // the machine
        folderUnwritable, folderBlocked, folderMissing, folderHealed,
        // added later, so that earlier sequences keep their meaning
        synthAroundDump, cableDelay, synthEcho, typeAndDependent, encoderDuringChange,
        count
    };

    ScenarioDriver();
    ~ScenarioDriver() override;

    // The sequence the bytes choose: connect, then four bytes per step (an
    // action, two bytes for its details, a wait), then finish().
    void playBytes (const uint8_t* data, size_t size);

    // Random bytes for playBytes, the same for the same seed.
    static std::vector<uint8_t> bytesForSeed (uint32_t seed, size_t length);

    // One action; a and b (0..255) choose its details.
    void perform (Action action, int a = 0, int b = 0);

    // Lets the clock run, a worker pass every 2 ms, the processor's timer
    // every 16 ms and the editor's every 33 ms.
    void wait (double ms);

    // Connects and waits until live send is on.
    void connectLive();

    // Heals the synthesizer's replies, lets the session go quiet, checks the
    // promises, closes the session and checks what must hold after it.
    void finish();

    // The promises broken so far, as found; and what was played.
    std::vector<std::string> broken;
    std::vector<std::string> transcript;
    std::string report() const;

    static const char* actionName (Action action);

protected:
    void afterPass() override;
    void fault (const std::string& what) override;

private:

    // A request of the user's that the session took, and the texts that
    // answer it, while none of them has ended a pass.
    struct Request
    {
        std::string name;
        std::vector<juce::String> answers;
        size_t textsBefore = 0;         // status texts seen when it was made
    };

    // What the session holds of the user's requests, to tell which it took.
    struct Intake
    {
        size_t commands = 0, edits = 0;
        int program = -1, transport = -1;
        double programNotBeforeMs = 0.0;
        bool recording = false;
        std::array<int, kParameterCount> panel {};
    };

    struct BackupClick
    {
        double ms = 0.0;
        std::array<int, kParameterCount> panel {};     // the panel's values at the click
        uint64_t sendsBefore = 0;                       // the session's sends made by then
    };

    struct BackupFile
    {
        juce::String tag;
        double foundMs = 0.0;
        bool readable = false;
        EmulatedSynth::ProgramImage image {};
        bool claimed = false;
    };

    // A guard backup, to be held against what its send replaced on the synthesizer.
    struct GuardClaim
    {
        juce::String name;
        std::string what;
        EmulatedSynth::ProgramImage image {};
        uint64_t send = 0;
        EmulatedSynth::WireMark mark;
        bool valuesUnheard = false;
        double readMs = 0.0, sentMs = 0.0;
        bool olderAnswer = false;       // its read asked while an earlier answer was owed, or one landed since
    };

    void stepOnce();
    void tick();
    void observePass();
    void checkQueues();
    void noteRowsFoundDiffering();
    void scanBackups();
    void forgetBackupNames();
    void beforeSend (const juce::MidiMessage& message);
    void checkGuardBackup (const char* tag, const char* what);
    void checkGuardsAgainstReplaced();
    bool changedUnheard (const GuardClaim& claim, double untilMs) const;
    void checkManualBackup (BackupFile& file);
    void noteStaleDumps();
    void noteStatusTexts (const std::vector<juce::String>& texts);
    Intake intake() const;
    void noteRequest (Action action, const Intake& before);
    void noteAnswersShown (const std::vector<juce::String>& texts);
    void checkDifferenceSaid (const std::vector<juce::String>& texts);
    void checkAnswersShown();
    void checkRefusals (const std::vector<juce::String>& texts);
    double firstLaterSendMs (const BackupClick& click, double untilMs) const;
    void noteEncoderRequestEnded();
    void noteArmedFired();
    void turnEncoder (int steps);
    void editTypeAndDependent (int a, int b);
    bool imageHeldDuring (const EmulatedSynth::ProgramImage& image, double fromMs, double toMs,
                          bool programChangeAllowed) const;
    bool connected() const;
    bool closePending() const;
    bool quiet() const;
    bool playLit() const;
    bool synthSounding() const;
    void checkAgreement();
    void checkProgramAndSequencer();
    void checkStatusEnd();
    bool failureStands() const;
    void checkSettled();
    void checkClosed();
    void fail (const std::string& promise);
    void note (const std::string& line);

    void hostMidi (const juce::MidiMessage& message);
    void setFolder (int kind);   // 0 healed, 1 unwritable, 2 blocked by a file, 3 missing

    bool closePendingAtPass = false;    // a Connect, Disconnect or restored state waited as the pass began
    double nextTickMs = 0.0, nextRefreshMs = 0.0, lastActionMs = 0.0, lastDumpRequestMs = 0.0;
    size_t eventsSeen = 0, snapshotsSeen = 0;
    int forgottenBackups = 0;
    std::map<juce::String, BackupFile> backups;
    std::vector<juce::String> backupOrder;              // names, in the order found
    std::vector<BackupClick> backupClicks;              // unclaimed BACKUP clicks
    std::vector<juce::String> passStatuses;
    juce::MemoryBlock savedState;
    std::set<int> hostNotes;
    bool hostSustainDown = false;
    bool releaseLost = false;           // a release the session sent went with a pulled cable
    double pulledAtMs = -1.0;
    bool folderBroken = false;
    bool transportUnheard = false;      // the sequencer moved where the session could not hear it
    bool valuesUnheard = false;         // the sound changed where the session could not hear it
    int staleDumpsSeen = 0;             // dumps that answered a request of an earlier connection
    double staleDumpMs = -1.0;
    double owedAnswerMs = -1.0;         // a dump asked for while an earlier answer was owed
    bool programUnheard = false;        // the program changed where, or when, the session could not tell
    std::vector<GuardClaim> guardClaims;
    std::vector<EmulatedSynth::AroundDump> armed;   // armed on the synthesizer, not yet fired
    // The status line: the failure text last shown, and how many of the
    // user's requests the session had taken when it came; the answers owed.
    juce::String lastFailure;
    juce::int64 requestsTaken = 0, failedAtRequests = 0;
    size_t textsSeen = 0, lineTextAt = 0;
    std::vector<Request> owedAnswers;
    // Read XD and BACKUP clicked since the last pass, which carries them out
    // first, in order: how many it may refuse, and for each BACKUP while one
    // is under way, how many of those came before it.
    int refusableCommands = 0;
    std::vector<int> backupsUnderWay;
    // The encoder: the number it last showed, and whether its request waits or is under way.
    int encoderShown = -1;
    bool encoderRequestOpen = false;
    std::array<int, kParameterCount> expectedAtDumpRequest {};   // what the read will check
    std::set<int> rowsFoundDiffering;   // a read found a value sent missing, until a read finds the panel's
    // Whether the last read accepted said values differ: an answer shown
    // after it stands over the difference until the next read.
    bool readInPass = false, differenceSaidByLastRead = false;
    int lastFolderKind = 0;
};

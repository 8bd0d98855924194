/*
 * Builds what a session test runs against: a clock, an emulated synthesizer on that clock, output
 * ports wrapped so hooks see each sent message, and a scratch folder per rig. The stepped rig
 * drives the session by hand, delivering the synthesizer's pending traffic around each pass and
 * moving the stepped time between passes.
 */
#include "support/SessionRig.h"
#include "support/LockProcess.h"

#include <unistd.h>

struct ObservedPorts::Output final : MidiOutputPort
{
    Output (ObservedPorts& p, std::unique_ptr<MidiOutputPort> i) : ports (p), inner (std::move (i)) {}

    // The hooks run synchronously around the real send, and either may be empty.
    void sendMessageNow (const juce::MidiMessage& m) override
    {
        if (ports.beforeSend)
            ports.beforeSend (m);
        inner->sendMessageNow (m);
        if (ports.afterSend)
            ports.afterSend (m);
    }

    ObservedPorts& ports;
    std::unique_ptr<MidiOutputPort> inner;
};

std::unique_ptr<MidiInputPort> ObservedPorts::openInput (const juce::String& id, juce::MidiInputCallback& cb)
{
    return synth->openInput (id, cb);
}

std::unique_ptr<MidiOutputPort> ObservedPorts::openOutput (const juce::String& id)
{
    // A failed open stays a null port, so the session sees the same failure it would see without
    // the wrapper.
    auto inner = synth->openOutput (id);
    if (inner == nullptr)
        return nullptr;
    return std::make_unique<Output> (*this, std::move (inner));
}

//==============================================================================
namespace
{
juce::File newScratchFolder()
{
    // The process id and a counter keep the folders of parallel test processes and of successive
    // rigs apart.
    static std::atomic<int> instances { 0 };
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("kestro-rig-" + juce::String ((int) ::getpid()) + "-" + juce::String (++instances));
}
} // namespace

SessionRig::SessionRig (Timing t, double startMs, juce::File backupFolderToUse)
    : now (startMs), scratch (newScratchFolder()), timing (t)
{
    // The lambdas capture this, so the rig must outlive the synthesizer and any session holding
    // the clock.
    if (timing == Timing::stepped)
        clock = [this] { return now.load(); };
    else
        clock = [this] { return juce::Time::getMillisecondCounterHiRes() + skippedMs.load(); };

    synth = std::make_shared<EmulatedSynth> (clock);
    ports = std::make_shared<ObservedPorts> (synth);
    backupFolder = backupFolderToUse == juce::File() ? scratch.getChildFile ("backups") : backupFolderToUse;
    scratch.createDirectory();
}

// The session is gone by now: whoever owned it was destroyed first.
SessionRig::~SessionRig()
{
    removeLockFile (lockName());
    scratch.deleteRecursively();
}

DeviceSessionOptions SessionRig::sessionOptions() const
{
    DeviceSessionOptions options;
    options.ports = ports;
    options.clock = clock;
    // Stepped rigs run the passes themselves, so only real timing starts the session's worker.
    options.startWorker = timing == Timing::real;
    options.backupFolder = backupFolder;
    return options;
}

juce::String SessionRig::lockName() const { return DeviceSession::lockNameFor (synth->outputIdentifier()); }

//==============================================================================
SteppedRig::SteppedRig (double startMs, juce::File backupFolderToUse)
    : SessionRig (Timing::stepped, startMs, std::move (backupFolderToUse))
{
}

void SteppedRig::deliver()
{
    if (! synth->waitUntilDelivered())
        fault ("the emulated synthesizer's answers were not delivered");
}

// Delivering first brings in what the synthesizer had due; delivering again lets its immediate
// answers arrive before the next pass.
void SteppedRig::pass()
{
    deliver();
    steppedSession().runPass();
    deliver();
    afterPass();
}

void SteppedRig::passAt (double t)
{
    now = t;
    pass();
}

void SteppedRig::advance (double ms, double stepMs)
{
    const double end = now + ms;
    // E.g. now 10000, ms 5, step 1: passes run at 10001 through 10005, and the 1e-9 slack keeps
    // rounding from dropping the last one.
    while (now + stepMs <= end + 1e-9)
        passAt (now + stepMs);
}

bool SteppedRig::advanceUntil (const std::function<bool()>& condition, double limitMs, double stepMs)
{
    // The condition is checked before each pass, so one that already holds costs no pass.
    for (double waited = 0.0; waited <= limitMs; waited += stepMs)
    {
        if (condition())
            return true;
        passAt (now + stepMs);
    }
    return condition();
}

#pragma once

#include "session/DeviceSession.h"
#include "support/EmulatedSynth.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// The emulated synthesizer's ports with a look at each message the session
// sends, taken just before the synthesizer receives it (or just after).
class ObservedPorts final : public MidiPortBackend
{
public:
    explicit ObservedPorts (std::shared_ptr<EmulatedSynth> s) : synth (std::move (s)) {}

    std::function<void (const juce::MidiMessage&)> beforeSend, afterSend;

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override   { return synth->getAvailableInputs(); }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override  { return synth->getAvailableOutputs(); }
    std::unique_ptr<MidiInputPort> openInput (const juce::String& id, juce::MidiInputCallback& cb) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& id) override;

private:
    struct Output;
    std::shared_ptr<EmulatedSynth> synth;
};

// What a session under test runs against: an emulated synthesizer behind
// observed ports, on the rig's clock, and a scratch folder for the backups.
// Once the session is gone it removes the lock file and the scratch folder.
class SessionRig
{
public:
    // stepped: one injected clock for the session and the synthesizer, the
    // worker stepped by hand; real: the real clock, which skip() moves ahead,
    // and the session's own worker.
    enum class Timing { stepped, real };

    explicit SessionRig (Timing timing = Timing::stepped, double startMs = 1000.0,
                         juce::File backupFolderToUse = {});
    virtual ~SessionRig();

    DeviceSessionOptions sessionOptions() const;
    juce::String lockName() const;

    // On the real clock: a wait for a time-out skips ahead instead of sleeping.
    void skip (double ms) { skippedMs = skippedMs.load() + ms; }

    std::atomic<double> now;        // the stepped time; the emulator's thread reads it too
    std::function<double()> clock;
    std::shared_ptr<EmulatedSynth> synth;
    std::shared_ptr<ObservedPorts> ports;
    juce::File scratch, backupFolder;

private:
    const Timing timing;
    std::atomic<double> skippedMs { 0.0 };
};

// A session stepped pass by pass on the injected clock. Variants own the
// session (or the processor that owns it) and say how a fault is reported.
class SteppedRig : public SessionRig
{
public:
    explicit SteppedRig (double startMs = 1000.0, juce::File backupFolderToUse = {});

    // One pass at the current time: what the synthesizer had due reaches the
    // session before it, and what it answers at once before the next pass.
    void pass();
    void passAt (double t);

    // Lets the time run in steps, one pass per step.
    void advance (double ms, double stepMs = 1.0);

    // Steps until the condition holds; false after the limit.
    bool advanceUntil (const std::function<bool()>& condition, double limitMs = 3000.0, double stepMs = 1.0);

protected:
    virtual DeviceSession& steppedSession() = 0;
    virtual void afterPass() {}
    virtual void fault (const std::string& what) = 0;

    void deliver();
};

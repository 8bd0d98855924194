/*
 * Test rig that builds a DeviceSession without its worker, on a clock the test advances, wired to
 * an emulated synthesizer through ports that can watch every outgoing message. Tests step time
 * with pass, advance or advanceUntil. Each pass first waits for the synthesizer's due answers,
 * then runs one session pass and collects its events and status texts. The rig owns a scratch
 * folder unique to its process and instance, where backups go unless a folder is given. On
 * destruction it removes that folder and the output lock file.
 */
#pragma once

#include "session/DeviceSession.h"
#include "support/EmulatedSynth.h"
#include "support/LockProcess.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

// The emulated synthesizer's ports with a look at each message the session
// sends, taken just before the synthesizer receives it (or just after).
class ObservedPorts final : public MidiPortBackend
{
public:
    explicit ObservedPorts (std::shared_ptr<EmulatedSynth> s) : synth (std::move (s)) {}

    // Optional hooks around each send on an opened output: beforeSend sees a message before the
    // synthesizer has it, afterSend once the synthesizer has taken it.
    std::function<void (const juce::MidiMessage&)> beforeSend, afterSend;

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override   { return synth->getAvailableInputs(); }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override  { return synth->getAvailableOutputs(); }

    // Inputs are passed through unwrapped; only outgoing messages are observed.
    std::unique_ptr<MidiInputPort> openInput (const juce::String& id, juce::MidiInputCallback& cb) override
    {
        return synth->openInput (id, cb);
    }

    // Wraps the synthesizer's output so sends pass through the hooks; a failed open stays null.
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& id) override
    {
        auto inner = synth->openOutput (id);
        if (inner == nullptr)
            return nullptr;
        return std::make_unique<Output> (*this, std::move (inner));
    }

private:
    // Holds a reference to its ObservedPorts, which must outlive it. The hooks are read at each
    // send, so tests may set them after the port is open.
    struct Output final : MidiOutputPort
    {
        Output (ObservedPorts& p, std::unique_ptr<MidiOutputPort> i) : ports (p), inner (std::move (i)) {}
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

    std::shared_ptr<EmulatedSynth> synth;
};

// A session on a stepped clock, wired to an emulated synthesizer, writing its
// backups into a folder of its own.
class SteppedSynthRig
{
public:
    // An empty File means no folder was given; backups then go into a backups folder inside the
    // scratch folder.
    explicit SteppedSynthRig (juce::File backupFolderToUse = {})
    {
        synth = std::make_shared<EmulatedSynth> ([this] { return now.load(); });
        ports = std::make_shared<ObservedPorts> (synth);

        // The process id plus a per-process instance count keep scratch folders apart, both across
        // parallel test processes and across rigs in one process.
        scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("kestro-writes-" + juce::String ((int) ::getpid()) + "-"
                                     + juce::String (++instances()));
        backups = backupFolderToUse == juce::File() ? scratch.getChildFile ("backups") : backupFolderToUse;

        DeviceSessionOptions options;
        options.ports = ports;
        options.clock = [this] { return now.load(); };
        options.startWorker = false;
        options.backupFolder = backups;
        session = std::make_unique<DeviceSession> (options);
    }

    ~SteppedSynthRig()
    {
        // The session is destroyed first, so its releases are sent and its ports closed before the
        // stored-program check and the cleanup.
        session.reset();
        // Whatever happened, no stored program may ever have been written.
        EXPECT_FALSE (synth->storedProgramWritten());
        removeLockFile (DeviceSession::lockNameFor (synth->outputIdentifier()));
        scratch.deleteRecursively();
    }

    // One pass once the synthesizer's due answers have reached the session.
    void pass()
    {
        // Waiting before the pass, rather than after it as the stepped fixture does, lets answers
        // due by the new time reach the session before it reads its input.
        ASSERT_TRUE (synth->waitUntilDelivered());
        session->runPass();
        collect();
    }

    void passAt (double t)
    {
        now = t;
        pass();
    }

    // Lets the time run in steps, one pass per step.
    void advance (double ms, double step = 1.0)
    {
        // The small tolerance keeps a final step that rounding would push past the end. For
        // example, advance (5.0) runs five 1 ms passes.
        const double end = now + ms;
        while (now + step <= end + 1e-9)
            passAt (now + step);
    }

    // Steps until the condition holds; false after the limit.
    bool advanceUntil (const std::function<bool()>& condition, double limitMs = 3000.0)
    {
        // Checks first, so a condition already true costs no pass. With the 3000 ms limit, up to
        // 3001 passes run before the final check.
        for (double waited = 0.0; waited <= limitMs; waited += 1.0)
        {
            if (condition())
                return true;
            passAt (now + 1.0);
        }
        return condition();
    }

    // Connects, identifies and reads: the session ends ready and live.
    void connectLive()
    {
        session->connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
        // Steps until live send is on, then 5 ms more. It then clears the wire record, statuses
        // and events so tests see only their own traffic.
        ASSERT_TRUE (advanceUntil ([this] { return session->isLiveEnabled(); }));
        advance (5.0);
        synth->clearReceived();
        statuses.clear();
        events.clear();
    }

    // Keeps every event in order and copies status texts aside for sawStatus and for the tests'
    // comparisons.
    void collect()
    {
        for (auto& event : session->takeEvents())
        {
            if (event.kind == SessionEventKind::Status)
                statuses.push_back (event.text);
            events.push_back (std::move (event));
        }
    }

    std::vector<juce::MidiMessage> receivedMessages()
    {
        std::vector<juce::MidiMessage> result;
        for (const auto& r : synth->received())
            result.push_back (r.message);
        return result;
    }

    // Times of the messages the synthesizer received that satisfy the test.
    std::vector<double> receivedTimes (const std::function<bool (const juce::MidiMessage&)>& test)
    {
        std::vector<double> times;
        for (const auto& r : synth->received())
            if (test (r.message))
                times.push_back (r.timeMs);
        return times;
    }

    int countReceived (const std::function<bool (const juce::MidiMessage&)>& test)
    {
        return (int) receivedTimes (test).size();
    }

    bool sawStatus (const juce::String& text) const
    {
        return std::find (statuses.begin(), statuses.end(), text) != statuses.end();
    }

    juce::Array<juce::File> backupFiles() const
    {
        return backups.findChildFiles (juce::File::findFiles, false, "*.syx");
    }

    static bool isEditBufferDump (const juce::MidiMessage& m)
    {
        // Recognised by SysEx data length 1177 and the byte at index 5. A file of 1179 bytes is
        // this data plus the SysEx start and end bytes.
        return m.isSysEx() && m.getSysExDataSize() == 1177 && m.getSysExData()[5] == 0x40;
    }

    static bool isDumpRequest (const juce::MidiMessage& m)
    {
        // Data length 6 with a different byte at index 5 marks a dump request.
        return m.isSysEx() && m.getSysExDataSize() == 6 && m.getSysExData()[5] == 0x10;
    }

    static std::vector<uint8_t> bytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }

    static std::vector<uint8_t> fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    // Starts at 1000 ms. The synthesizer and the session both read this value, so setting it moves
    // both clocks together.
    std::atomic<double> now { 1000.0 };
    std::shared_ptr<EmulatedSynth> synth;
    std::shared_ptr<ObservedPorts> ports;
    juce::File scratch, backups;
    std::unique_ptr<DeviceSession> session;
    std::vector<juce::String> statuses;
    std::vector<SessionEvent> events;

private:
    // Counts rigs made in this process, giving each scratch folder its own number.
    static int& instances()
    {
        static int count = 0;
        return count;
    }
};

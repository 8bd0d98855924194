#pragma once

#include "processor/KestroProcessor.h"
#include "support/SessionRig.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A processor whose session is connected to an emulated synthesizer holding a
// real program, with the worker stepped by hand and one clock for the session,
// the synthesizer and the processor's change gestures. The processor's timer
// is never left to run: tests call tick() where the 60 Hz timer would fire.
class ProcessorRig : public SteppedRig
{
public:
    ProcessorRig() : processor (sessionOptions(), clock)
    {
        processor.stopTimer();
        synth->setEditBuffer (image);
    }

    // One worker pass, then everything the synthesizer answered has arrived.
    void pass (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            SteppedRig::pass();
    }

    // Passes 1 ms apart, the timer taking the events after each, until the condition holds.
    bool stepUntil (const std::function<bool()>& condition, double limitMs = 3000.0)
    {
        timerAfterEachPass = true;
        const bool held = advanceUntil (condition, limitMs);
        timerAfterEachPass = false;
        return held;
    }

    // Time runs in 1 ms steps, one worker pass each, the timer taking the events.
    void advanceWithTimer (double ms)
    {
        timerAfterEachPass = true;
        advance (ms);
        timerAfterEachPass = false;
    }

    // Long enough for any write, send and readback under way to end.
    void settle()
    {
        const double end = now + 1000.0;
        stepUntil ([&] { return now >= end; });
    }

    void tick() { processor.timerCallback(); }

    void connect() { processor.connect (synth->inputIdentifier(), synth->outputIdentifier()); }

    // Connects, identifies and reads the current program, then lets the timer take the events.
    void connectAndRead()
    {
        connect();

        for (int i = 0; i < 10 && ! processor.session.isLiveEnabled(); ++i)
            pass();

        ASSERT_TRUE (processor.session.isLiveEnabled());
        tick();
    }

    // The row is moved on the synthesizer's panel, and the worker takes its report.
    void turnKnobOnSynth (int row, int value)
    {
        synth->turnKnob (row, value);
        ASSERT_TRUE (synth->waitUntilDelivered());
        pass();
    }

    // The user's value sent while the cable was out, back before the port
    // check looked: the synthesizer never took it.
    void loseAUserSend (int row, int user)
    {
        processor.session.nextPortCheckMs = now + 1000.0;
        synth->vanished = true;
        setByUser (row, user);
        advanceWithTimer (20.0);
        synth->vanished = false;
        settle();
    }

    // The synthesizer holds the value, with no report of it.
    void holdOnTheSynth (int row, int newValue) { synth->setValue (row, newValue); }

    // A backup folder that cannot be made: its parent is a file.
    void blockTheBackupFolder()
    {
        scratch.getChildFile ("not-a-folder").replaceWithText ("x");
        processor.session.backupFolder = scratch.getChildFile ("not-a-folder/backups");
    }

    // The file holds the sound as the synthesizer sends it, and nothing else.
    bool holdsTheSound (const juce::File& file, const EmulatedSynth::ProgramImage& sound)
    {
        juce::MemoryBlock saved;
        file.loadFileAsData (saved);
        const auto dump = EmulatedSynth::makeProgramDump (sound, synth->channel.load());
        return saved == juce::MemoryBlock (dump.getRawData(), (size_t) dump.getRawDataSize());
    }

    juce::Array<juce::File> manualBackups() const
    {
        return backupFolder.findChildFiles (juce::File::findFiles, false, "*-manual-backup.syx");
    }

    void sendFromSynth (const juce::MidiMessage& message)
    {
        synth->sendFromSynth (message);
        ASSERT_TRUE (synth->waitUntilDelivered());
        pass();
    }

    juce::RangedAudioParameter& parameter (int row)
    {
        return *processor.parameterState.getParameter (kParameterTable[(size_t) row].id);
    }

    int value (int row) { return paramInt (processor, kParameterTable[(size_t) row].id); }

    // A change as the editor's knob makes it: on this thread, not marked as a device value.
    void setByUser (int row, int newValue)
    {
        auto& p = parameter (row);
        p.setValueNotifyingHost (p.convertTo0to1 ((float) newValue));
    }

    juce::int64 editCounter (int row) { return processor.session.editCounters[(size_t) row].load(); }

    int controlChangesReceivedBySynth()
    {
        int count = 0;

        for (const auto& received : synth->received())
            if (received.message.isController())
                ++count;

        return count;
    }

    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

    EmulatedSynth::ProgramImage image = loadLectroFlute();
    KestroProcessor processor;

protected:
    DeviceSession& steppedSession() override { return processor.session; }
    void afterPass() override
    {
        if (timerAfterEachPass)
            tick();
    }
    void fault (const std::string& what) override { FAIL() << what; }

private:
    bool timerAfterEachPass = false;
};

// The state block as XML.
inline std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock stateBlock (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

#pragma once

#include <atomic>

#include "processor/KestroProcessor.h"
#include "support/EmulatedSynth.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A processor whose session is connected to an emulated synthesizer holding a
// real program, with the worker stepped by hand and one clock for the session,
// the synthesizer and the processor's change gestures. The processor's timer
// is never left to run: tests call tick() where the 60 Hz timer would fire.
class ProcessorRig
{
public:
    ProcessorRig()
        : synth (std::make_shared<EmulatedSynth> (clock)),
          processor (sessionOptions (synth, clock), clock)
    {
        processor.stopTimer();
        synth->setEditBuffer (image);
    }

    static DeviceSessionOptions sessionOptions (std::shared_ptr<EmulatedSynth> ports, std::function<double()> clock)
    {
        DeviceSessionOptions options;
        options.ports = std::move (ports);
        options.clock = std::move (clock);
        options.startWorker = false;
        return options;
    }

    // One worker pass, then everything the synthesizer answered has arrived.
    void pass (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            processor.session.runPass();
            ASSERT_TRUE (synth->waitUntilDelivered());
        }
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
    std::atomic<double> now { 1000.0 };   // the emulator's thread reads it too
    std::function<double()> clock = [this] { return now.load(); };
    std::shared_ptr<EmulatedSynth> synth;
    KestroProcessor processor;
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

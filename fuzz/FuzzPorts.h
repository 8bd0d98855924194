#pragma once

// A minimal MIDI port pair behind the session's seam for the fuzz targets: the
// input delivers nothing on its own (the fuzzer hands messages to the session),
// the output keeps what the session sends and checks it as it goes.

#include "session/MidiPortBackend.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

class FuzzPorts final : public MidiPortBackend
{
public:
    explicit FuzzPorts (const juce::String& stem)
        : inputInfo ("MIDIIN2 (minilogue xd)", stem + "/in"),
          outputInfo ("MIDIOUT2 (minilogue xd)", stem + "/out") {}

    juce::String inputIdentifier() const   { return inputInfo.identifier; }
    juce::String outputIdentifier() const  { return outputInfo.identifier; }

    bool present = true;                        // false: gone from the device lists
    std::function<void (const juce::MidiMessage&)> onSend;  // called for every message sent

    // What the session left sounding, by what it sent.
    std::array<std::array<bool, 128>, 16> notesOn {};
    std::array<bool, 16> sustainDown {};
    std::array<bool, 16> bendOffCentre {};
    int sent = 0;

    // A message the session owes the synthesizer, taken as the next connection
    // would deliver it.
    void deliverOwed (const juce::MidiMessage& message) { took (message); }

    bool anythingSounding() const
    {
        for (int ch = 0; ch < 16; ++ch)
        {
            if (sustainDown[(size_t) ch] || bendOffCentre[(size_t) ch])
                return true;
            for (bool on : notesOn[(size_t) ch])
                if (on)
                    return true;
        }
        return false;
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override
    {
        return present ? juce::Array<juce::MidiDeviceInfo> { inputInfo } : juce::Array<juce::MidiDeviceInfo> {};
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        return present ? juce::Array<juce::MidiDeviceInfo> { outputInfo } : juce::Array<juce::MidiDeviceInfo> {};
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback&) override
    {
        if (! present || identifier != inputInfo.identifier)
            return nullptr;
        return std::make_unique<Input>();
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (! present || identifier != outputInfo.identifier)
            return nullptr;
        return std::make_unique<Output> (*this);
    }

private:
    struct Input final : MidiInputPort
    {
        void start() override {}
        void stop() override {}
    };

    struct Output final : MidiOutputPort
    {
        explicit Output (FuzzPorts& p) : ports (p) {}
        void sendMessageNow (const juce::MidiMessage& message) override { ports.took (message); }
        FuzzPorts& ports;
    };

    void took (const juce::MidiMessage& message)
    {
        ++sent;
        if (message.getRawDataSize() <= 0)
            std::abort();

        if (message.isSysEx())
        {
            // Never a stored program: no program dump into memory (4C), no write request (11).
            const auto* data = message.getSysExData();
            const int size = message.getSysExDataSize();
            if (size >= 6 && data[0] == 0x42 && (data[5] == 0x4c || data[5] == 0x11))
                std::abort();
            for (int i = 0; i < size; ++i)
                if (data[i] > 0x7f)
                    std::abort();
        }
        else if (message.getChannel() >= 1)
        {
            const auto ch = (size_t) (message.getChannel() - 1);
            if (message.isNoteOn())
                notesOn[ch][(size_t) message.getNoteNumber()] = true;
            else if (message.isNoteOff())
                notesOn[ch][(size_t) message.getNoteNumber()] = false;
            else if (message.isSustainPedalOn())
                sustainDown[ch] = true;
            else if (message.isSustainPedalOff())
                sustainDown[ch] = false;
            else if (message.isAllNotesOff() || message.isAllSoundOff())
                notesOn[ch].fill (false);
            else if (message.isPitchWheel())
                bendOffCentre[ch] = message.getPitchWheelValue() != 8192;
        }

        if (onSend)
            onSend (message);
    }

    juce::MidiDeviceInfo inputInfo, outputInfo;
};

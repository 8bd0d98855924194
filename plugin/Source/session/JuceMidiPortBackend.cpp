#include "session/MidiPortBackend.h"

#include <mutex>

namespace
{
// JUCE's ALSA MIDI keeps one process-wide client that it creates and deletes
// without a lock, so the editor listing the ports on the message thread while
// the worker opens, checks, uses or closes them is a data race. Every call into
// JUCE's MIDI devices goes through this one lock.
std::mutex& devicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

using DevicesLock = std::lock_guard<std::mutex>;

class JuceInputPort final : public MidiInputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}
    ~JuceInputPort() override
    {
        const DevicesLock lock (devicesMutex());
        input.reset();
    }
    void start() override
    {
        const DevicesLock lock (devicesMutex());
        input->start();
    }
    void stop() override
    {
        const DevicesLock lock (devicesMutex());
        input->stop();
    }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutputPort final : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}
    ~JuceOutputPort() override
    {
        const DevicesLock lock (devicesMutex());
        output.reset();
    }
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        const DevicesLock lock (devicesMutex());
        output->sendMessageNow (message);
    }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiPortBackend::getAvailableInputs()
{
    const DevicesLock lock (devicesMutex());
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPortBackend::getAvailableOutputs()
{
    const DevicesLock lock (devicesMutex());
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiInputPort> JuceMidiPortBackend::openInput (const juce::String& identifier,
                                                               juce::MidiInputCallback& callback)
{
    std::unique_ptr<juce::MidiInput> input;
    {
        const DevicesLock lock (devicesMutex());
        input = juce::MidiInput::openDevice (identifier, &callback);
    }
    if (input == nullptr)
        return nullptr;
    return std::make_unique<JuceInputPort> (std::move (input));
}

std::unique_ptr<MidiOutputPort> JuceMidiPortBackend::openOutput (const juce::String& identifier)
{
    std::unique_ptr<juce::MidiOutput> output;
    {
        const DevicesLock lock (devicesMutex());
        output = juce::MidiOutput::openDevice (identifier);
    }
    if (output == nullptr)
        return nullptr;
    return std::make_unique<JuceOutputPort> (std::move (output));
}

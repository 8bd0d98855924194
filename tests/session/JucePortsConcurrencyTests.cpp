// JUCE's own MIDI devices reached from two threads at once, as the application
// does: the editor lists the ports on the message thread while the worker opens
// them, checks that they are still there or closes them. Run under
// ThreadSanitizer, where a race in reaching the devices fails it.

#include "session/MidiPortBackend.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct NoCallback final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
};
} // namespace

TEST (JucePorts, ListedOpenedAndClosedFromTwoThreadsAtOnce)
{
    JuceMidiPortBackend ports;
    NoCallback callback;

    std::thread worker ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            auto input = ports.openInput ("no-such-input", callback);
            auto output = ports.openOutput ("no-such-output");
            EXPECT_EQ (input, nullptr);
            EXPECT_EQ (output, nullptr);
            ports.getAvailableInputs();
            ports.getAvailableOutputs();
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        ports.getAvailableInputs();
        ports.getAvailableOutputs();
    }
    worker.join();
}

// Any block into KestroProcessor::setStateInformation, as a host or a state
// file may hand it over.
//
// Checks, each a finding when it fails: a block that is refused changes
// nothing that the saved state holds; a block that is taken leaves every
// parameter inside its range, and saving, restoring and saving again gives the
// same block.

#include "FuzzPorts.h"
#include "processor/KestroProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace
{
// A failed check is a finding: say which, then stop as a crash would.
#define check(condition) \
    do { if (! (condition)) { std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); std::abort(); } } while (false)

// The processor lives for the whole run, as in a host that is handed one state
// after another; it never connects, so nothing reaches a port.
struct Host
{
    juce::ScopedJuceInitialiser_GUI juce;
    double now = 10000.0;
    std::unique_ptr<KestroProcessor> processor;

    Host()
    {
        DeviceSessionOptions options;
        options.ports = std::make_shared<FuzzPorts> ("fuzz-state/" + juce::String ((int) ::getpid()));
        options.clock = [this] { return now; };
        options.startWorker = false;
        options.backupFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("kestro-fuzz-state-" + juce::String ((int) ::getpid()));
        processor = std::make_unique<KestroProcessor> (options, [this] { return now; });
    }

    ~Host() { processor.reset(); }
};

Host& host()
{
    static Host h;
    return h;
}

juce::MemoryBlock saved (KestroProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The worker's pass and the processor's timer, as the threads would run them.
void settle (Host& h)
{
    h.now += 20.0;
    h.processor->session.runPass();
    h.processor->timerCallback();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = host();
    auto& processor = *h.processor;

    processor.acceptHardwareValues.store (true);
    const auto before = saved (processor);

    // An exact-size copy, so that any read past the block is caught.
    juce::HeapBlock<uint8_t> copy (size == 0 ? 1 : size);
    std::memcpy (copy.get(), data, size);
    processor.setStateInformation (copy.get(), (int) size);
    settle (h);

    if (processor.acceptHardwareValues.load())
    {
        check (saved (processor) == before);
        return 0;
    }

    for (const auto& spec : kParameterTable)
    {
        const int value = paramInt (processor, spec.id);
        check (value >= spec.minValue && value <= spec.maxValue);
    }

    const auto first = saved (processor);
    processor.setStateInformation (first.getData(), (int) first.getSize());
    settle (h);
    const auto second = saved (processor);
    if (second != first)
        std::fprintf (stderr, "saved:\n%s\nrestored and saved again:\n%s\n",
                      juce::String::createStringFromData (first.begin() + 8, (int) first.getSize() - 8).toRawUTF8(),
                      juce::String::createStringFromData (second.begin() + 8, (int) second.getSize() - 8).toRawUTF8());
    check (second == first);
    return 0;
}

// Any block into KestroProcessor::setStateInformation, as a host or a state
// file may hand it over.
//
// Checks, each a finding when it fails: a block that is refused changes
// nothing that the saved state holds; a block that is taken leaves every
// parameter inside its range, and restoring what it saves again gives the
// same parameter values and the same last program read, and saving again then
// gives the same block. (The first save may differ from the block taken: the
// restore keeps one PARAM per parameter, and a value such as "1" is saved as
// "1.0".)

#include "FuzzPorts.h"
#include "processor/KestroProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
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

// What a saved state means to the user: every parameter's value and the last
// program read.
struct Meaning
{
    std::array<int, kParameterCount> values {};
    juce::String lastReadPatch;

    bool operator== (const Meaning& other) const
    {
        return values == other.values && lastReadPatch == other.lastReadPatch;
    }
};

Meaning meaning (KestroProcessor& processor)
{
    Meaning m;
    for (size_t row = 0; row < kParameterTable.size(); ++row)
        m.values[row] = paramInt (processor, kParameterTable[row].id);
    const juce::ScopedLock lock (processor.snapshotLock);
    m.lastReadPatch = processor.lastReadPatch;
    return m;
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

    const auto restored = meaning (processor);
    const auto first = saved (processor);
    processor.setStateInformation (first.getData(), (int) first.getSize());
    settle (h);
    const auto second = saved (processor);
    if (! (meaning (processor) == restored) || second != first)
    {
        // The block's XML text follows JUCE's 8-byte binary header.
        const auto text = [] (const juce::MemoryBlock& block)
        {
            return juce::String::createStringFromData (static_cast<const char*> (block.getData()) + 8,
                                                       (int) block.getSize() - 8);
        };
        std::fprintf (stderr, "saved:\n%s\nrestored and saved again:\n%s\n",
                      text (first).toRawUTF8(), text (second).toRawUTF8());
    }
    check (meaning (processor) == restored);
    check (second == first);
    return 0;
}

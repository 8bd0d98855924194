#pragma once

#include "session/MidiPortBackend.h"

#include <functional>
#include <memory>

// How a DeviceSession is built. The defaults are the real application's:
// JUCE's MIDI devices, JUCE's high-resolution millisecond counter, a running
// worker thread and the backup folder under the user's application data.
struct DeviceSessionOptions
{
    std::shared_ptr<MidiPortBackend> ports;     // null: JuceMidiPortBackend
    std::function<double()> clock;              // null: juce::Time::getMillisecondCounterHiRes
    bool startWorker = true;                    // false: the caller steps the pass with runPass()
    juce::File backupFolder;                    // default: <user app data>/Vantor/XDKestro/backups
};

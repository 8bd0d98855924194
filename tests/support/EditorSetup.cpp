/*
 * Builds the processor and, on request, the editor that whole-panel tests drive, plus helpers that
 * load a program as if read from the synthesizer, set one parameter and run the message loop until
 * a condition holds. The destructor takes down the editor, then the processor, then the scratch
 * backup folder.
 */
#include "support/EditorSetup.h"

#include <unistd.h>

// The process id in the folder name keeps test processes that run at once from sharing, or
// deleting, each other's backups.
EditorSetup::EditorSetup (const juce::String& name, std::shared_ptr<MidiPortBackend> ports, bool startWorker)
    : backupFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile (name + "-" + juce::String ((int) getpid())))
{
    DeviceSessionOptions options;
    options.ports = std::move (ports);
    options.startWorker = startWorker;
    options.backupFolder = backupFolder;
    processor = std::make_unique<KestroProcessor> (std::move (options));
}

EditorSetup::~EditorSetup()
{
    // The editor goes first because it was built over *processor and must not outlive it.
    editor.reset();
    processor.reset();
    backupFolder.deleteRecursively();
}

KestroEditor& EditorSetup::openEditor (bool refreshTimer)
{
    // Replaces any editor opened before, destroying it.
    editor = std::make_unique<KestroEditor> (*processor);
    if (! refreshTimer)
        editor->stopTimer();
    return *editor;
}

void giveProgram (KestroProcessor& processor, const ProgramData& image)
{
    processor.lastReadProgram = image;
    processor.snapshotValid = true;
    const KestroProcessor::DeviceValueScope fromDevice;
    // Rows whose value reads negative are left at their current value.
    for (int row = 0; row < kParameterCount; ++row)
        if (const int value = readProgramValue (image, row); value >= 0)
            setParameter (processor, kParameterTable[(size_t) row].id, value);
}

void setParameter (KestroProcessor& processor, const char* id, int value)
{
    if (auto* p = processor.parameterState.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 ((float) value));
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is checked before each 10 ms dispatch slice, so a result can come up to one
    // slice after the deadline; a condition that already holds returns true without running the
    // loop.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

#pragma once

#include "editor/KestroEditor.h"
#include "processor/KestroProcessor.h"
#include "support/TestData.h"

#include <functional>
#include <memory>

// The panel as the standalone opens it, for the tests and benchmarks that drive
// the whole editor: a processor whose backups go to a scratch folder of this
// process and, once opened, its editor. The folder goes after both.
class EditorSetup
{
public:
    // ports null: JUCE's own. Without the worker nothing is sent and the
    // session's passes are the caller's to run.
    EditorSetup (const juce::String& name, std::shared_ptr<MidiPortBackend> ports, bool startWorker);
    ~EditorSetup();

    // refreshTimer false: the caller refreshes by hand, as a benchmark that
    // times its own frames does.
    KestroEditor& openEditor (bool refreshTimer = true);

    const juce::File backupFolder;
    std::unique_ptr<KestroProcessor> processor;
    std::unique_ptr<KestroEditor> editor;
};

// What an explicit read of the image leaves: the image held and every
// parameter at its value, set as values from the synthesizer.
void giveProgram (KestroProcessor& processor, const ProgramData& image = loadLectroFlute());

void setParameter (KestroProcessor& processor, const char* id, int value);

// Runs the message loop until the condition holds or the time is up.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

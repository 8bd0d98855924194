/*
 * Gives editor tests a processor and an editor built on a MIDI backend that only names ports, with
 * the session's worker not started and backups written to a temporary folder for the run. SetUp
 * picks the folder, makeProcessor builds the processor on it, and openEditor builds the editor,
 * creating a default processor first if none exists. TearDown destroys the editor before the
 * processor and then deletes the folder. No worker runs, so commands the session posts stay in its
 * queue, and postedCommands copies them out under the session mutex.
 */
#pragma once

#include "editor/KestroEditor.h"
#include "processor/KestroProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

// A MIDI backend that only lists ports by name; nothing behind it opens.
class NamedPorts final : public MidiPortBackend
{
public:
    // The defaults give a backend with no ports at all.
    NamedPorts (std::vector<juce::String> inputNames = {}, std::vector<juce::String> outputNames = {})
    {
        setNames (inputNames, outputNames);
    }

    // Replaces both lists. Each identifier is the name with an "in:" or "out:" prefix, so an input
    // and an output with the same name still have different identifiers.
    void setNames (const std::vector<juce::String>& inputNames, const std::vector<juce::String>& outputNames)
    {
        inputs.clear();
        outputs.clear();
        for (const auto& name : inputNames)
            inputs.add ({ name, "in:" + name });
        for (const auto& name : outputNames)
            outputs.add ({ name, "out:" + name });
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return outputs; }
    // An empty pointer is returned for any name, so no port ever opens.
    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback&) override { return {}; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return {}; }

    // Public, so a test can change the lists after construction.
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
};

// A processor whose session has no worker thread (nothing is sent) and an editor on it.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and a random 64-bit number keep the folders of parallel or repeated runs
        // apart.
        backupFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("kestro-editor-tests-" + juce::String ((int) getpid())
                                          + "-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    }

    void TearDown() override
    {
        // The editor goes first because it was built on a reference to the processor.
        editor.reset();
        processor.reset();
        backupFolder.deleteRecursively();
    }

    void makeProcessor (std::shared_ptr<MidiPortBackend> backend = std::make_shared<NamedPorts>())
    {
        DeviceSessionOptions options;
        options.ports = std::move (backend);
        // With no worker, nothing is sent, and posted commands stay queued for postedCommands to
        // inspect.
        options.startWorker = false;
        options.backupFolder = backupFolder;
        processor = std::make_unique<KestroProcessor> (std::move (options));
    }

    KestroEditor& openEditor()
    {
        if (processor == nullptr)
            makeProcessor();
        editor = std::make_unique<KestroEditor> (*processor);
        return *editor;
    }

    DeviceSession& session() { return processor->session; }

    void setParam (const char* id, int value)
    {
        auto* parameter = processor->parameterState.getParameter (id);
        // ASSERT_NE inside a void helper returns only from this helper, not from the calling test.
        ASSERT_NE (parameter, nullptr) << id;
        // The plain value is mapped through the parameter's own range by convertTo0to1.
        // setValueNotifyingHost lets listeners and attachments see the change.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }

    int rowOf (const char* id) { return findParameterIndex (id); }

    // The commands posted to the session and not yet taken (there is no worker).
    std::vector<SessionCommand> postedCommands()
    {
        // The copy is taken under the session mutex, so it is a consistent snapshot of the queue.
        const std::lock_guard<std::mutex> lock (session().sessionMutex);
        return { session().commandQueue.begin(), session().commandQueue.end() };
    }

    juce::File backupFolder;
    std::unique_ptr<KestroProcessor> processor;
    std::unique_ptr<KestroEditor> editor;
};

#pragma once

#include "support/EditorSetup.h"
#include "support/PanelRig.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The panel rig as the editor tests' fixture: passes 2 ms apart, a failed
// delivery a test failure, helpers for clicks, edits and backups.
class ControlsRig : public ::testing::Test, public PanelRig
{
protected:
    // Lets time run in small steps, a pass at each, until the condition holds.
    bool runUntil (const std::function<bool()>& condition, double maxMs = 3000.0, double stepMs = 2.0)
    {
        return advanceUntil (condition, maxMs, stepMs);
    }

    void advance (double ms, double stepMs = 2.0) { PanelRig::advance (ms, stepMs); }

    // Connects, identifies and reads the program, and shows it on the panel.
    void connectAndRead()
    {
        processor->connect (synth->inputIdentifier(), synth->outputIdentifier());
        ASSERT_TRUE (runUntil ([this] { return session().isLiveEnabled(); }, 500.0));
        tick();
        refresh();
        ASSERT_TRUE (processor->snapshotValid);
    }

    // A click as the mouse makes it: the button posts it and the message loop delivers it.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        handlePostedMessages();
    }

    // Runs the message loop until it has handled what was posted so far: a
    // loaded machine can take longer than any fixed time for it, and the
    // loop on Windows handles one message per turn.
    static void handlePostedMessages()
    {
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        EXPECT_TRUE (pumpUntil ([&] { return handled->load(); }, 10000)) << "the message loop did not get to what was posted";
    }

    MetalButton& functionButton (const char* name)
    {
        for (auto& b : editor->functionButtons)
            if (b->getButtonText() == name)
                return *b;
        ADD_FAILURE() << "no function button " << name;
        return *editor->functionButtons.front();
    }

    MetalButton& stepButton (int number) { return *editor->stepButtons[(size_t) number - 1]; }

    // The edits the session has accepted and the worker has not taken yet.
    std::vector<BufferEdit> queuedEdits()
    {
        const std::lock_guard<std::mutex> lock (session().sessionMutex);
        return session().incomingEdits;
    }

    void clearQueuedEdits()
    {
        const std::lock_guard<std::mutex> lock (session().sessionMutex);
        session().incomingEdits.clear();
    }

    // Lets the session write what was queued, read it back and show it.
    void completeWrite()
    {
        ASSERT_TRUE (runUntil ([this] { return queuedEdits().empty() && session().pendingEdits.empty()
                                               && session().writeState == 0; }));
        tick();
        refresh();
    }

    // Program dumps the session sent into the synthesizer's edit buffer.
    int editBufferWrites()
    {
        int count = 0;
        for (const auto& bytes : synth->receivedBytes())
            if (bytes.size() > 6 && bytes[0] == 0xf0 && bytes[1] == 0x42 && bytes[6] == 0x40)
                ++count;
        return count;
    }

    juce::Array<juce::File> backups (const juce::String& tag)
    {
        return backupFolder.findChildFiles (juce::File::findFiles, false, "*-" + tag + "*.syx");
    }

    static bool same (const BufferEdit& a, const BufferEdit& b)
    {
        return a.offset == b.offset && a.mask == b.mask && a.value == b.value;
    }

    static void expectEdits (const std::vector<BufferEdit>& actual, const std::vector<BufferEdit>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE (same (actual[i], expected[i]))
                << "edit " << i << ": {" << actual[i].offset << ", " << actual[i].mask << ", " << actual[i].value
                << "}, expected {" << expected[i].offset << ", " << expected[i].mask << ", " << expected[i].value << "}";
    }

    void fault (const std::string& what) override { FAIL() << what; }

    EmulatedSynth::ProgramImage image = loadLectroFlute();
};

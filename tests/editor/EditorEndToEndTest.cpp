#include "support/EditorSetup.h"
#include "support/EmulatedSynth.h"

#include <gtest/gtest.h>

// The whole road of a new user: open the panel, press Connect, see the values
// read, turn a knob and have its messages reach the synthesizer.
TEST (EditorEndToEnd, ConnectReadAndTurnAKnob)
{
    auto synth = std::make_shared<EmulatedSynth>();
    synth->channel = 3;
    synth->setEditBuffer (loadLectroFlute());

    EditorSetup panel ("kestro-editor-e2e", synth, true);
    auto& processor = *panel.processor;
    auto& editor = panel.openEditor();

    // The emulator's MIDIIN2 / MIDIOUT2 ports are preselected.
    ASSERT_GE (editor.midiInputBox.getSelectedItemIndex(), 0);
    ASSERT_GE (editor.midiOutputBox.getSelectedItemIndex(), 0);
    EXPECT_EQ (editor.inputDevices[editor.midiInputBox.getSelectedItemIndex()].identifier, synth->inputIdentifier());
    EXPECT_FALSE (editor.readButton.isEnabled());

    editor.connectButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return processor.getStatusText() == "XD values read. Live send enabled."; }, 5000))
        << processor.getStatusText();
    ASSERT_TRUE (pumpUntil ([&] { return editor.readButton.isEnabled(); }, 1000));
    EXPECT_TRUE (processor.session.liveEnabled.load());
    EXPECT_TRUE (processor.snapshotValid);

    // The panel shows the program read: its cutoff on the cutoff knob.
    const int cutoffRow = findParameterIndex ("program.cutoff");
    const auto& cutoffKnob = editor.knobs[10];
    ASSERT_EQ (cutoffKnob.row, cutoffRow);
    const int readCutoff = readProgramValue (loadLectroFlute(), cutoffRow);
    EXPECT_EQ ((int) cutoffKnob.slider->getValue(), readCutoff);

    // The status line is painted from the processor's text (no crash, something drawn).
    juce::Image frame (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (frame);
        editor.paintEntireComponent (g, false);
    }
    int textPixels = 0;
    for (int y = 545; y < 562; ++y)          // the status line's band at s = 0.75
        for (int x = 18; x < 700; ++x)
            if (frame.getPixelAt (x, y).getARGB() != 0xff10171cu)
                ++textPixels;
    EXPECT_GT (textPixels, 300);

    // Turn the cutoff knob as a drag would.
    synth->clearReceived();
    const int turnedTo = readCutoff > 500 ? 200 : 800;
    cutoffKnob.slider->setValue (turnedTo, juce::sendNotificationSync);
    EXPECT_EQ (paramInt (processor, "program.cutoff"), turnedTo);

    const int cc = kParameterTable[(size_t) cutoffRow].ccNumber;
    ASSERT_GE (cc, 0);
    EXPECT_TRUE (synth->waitForReceived ([cc] (const juce::MidiMessage& m)
                                         { return m.isController() && m.getControllerNumber() == cc
                                                  && m.getChannel() == 3; }, 3000));

    // And the session reads the knob's value back from the synthesizer.
    EXPECT_TRUE (pumpUntil ([&] { return processor.getStatusText() == "Reading back applied controls..."
                                         || processor.getStatusText().startsWith ("Readback")
                                         || processor.getStatusText().startsWith ("Control readback"); }, 3000))
        << processor.getStatusText();
}

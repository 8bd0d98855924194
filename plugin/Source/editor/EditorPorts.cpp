#include "editor/KestroEditor.h"
#include "processor/KestroProcessor.h"

namespace
{
    bool containsAny (const juce::String& name, std::initializer_list<const char*> keywords)
    {
        for (auto* keyword : keywords)
            if (name.containsIgnoreCase (keyword))
                return true;
        return false;
    }

    // The synthesizer's ports always carry its name; the other keyword tells
    // which of its ports this is.
    bool isSynthPort (const juce::String& name, std::initializer_list<const char*> keywords)
    {
        return name.containsIgnoreCase ("minilogue") && containsAny (name, keywords);
    }

    int lastSynthPort (const juce::Array<juce::MidiDeviceInfo>& devices, std::initializer_list<const char*> keywords)
    {
        int found = -1;
        for (int k = 0; k < devices.size(); ++k)
            if (isSynthPort (devices.getReference (k).name, keywords))
                found = k;
        return found;
    }

    // Refills a box from its port list; the last port matching the keywords stays selected.
    void fillPortBox (juce::ComboBox& box, const juce::Array<juce::MidiDeviceInfo>& devices, const char* keyword)
    {
        box.clear (juce::sendNotificationAsync);
        for (int k = 0; k < devices.size(); ++k)
        {
            const auto& name = devices.getReference (k).name;
            box.addItem (name, k + 1);
            if (isSynthPort (name, { keyword }))
                box.setSelectedId (k + 1, juce::sendNotificationAsync);
        }
    }
}

void KestroEditor::refreshPorts()
{
    // While connected the lists and the user's choice stay as they are.
    if (session().ready.load())
        return;

    auto& ports = session().getPortBackend();
    inputDevices = ports.getAvailableInputs();
    outputDevices = ports.getAvailableOutputs();

    fillPortBox (midiInputBox, inputDevices, "MIDIIN2");
    fillPortBox (midiOutputBox, outputDevices, "MIDIOUT2");
}

void KestroEditor::connectSelectedPorts()
{
    // By item id, not position: the box leaves out a port with an empty name,
    // so positions after it no longer match the list.
    const int input = midiInputBox.getSelectedId() - 1;
    const int output = midiOutputBox.getSelectedId() - 1;
    if (! juce::isPositiveAndBelow (input, inputDevices.size()) || ! juce::isPositiveAndBelow (output, outputDevices.size()))
        return;

    processor.connect (inputDevices[input].identifier, outputDevices[output].identifier);
}

void KestroEditor::connectDirect()
{
    refreshPorts();

    const int input = lastSynthPort (inputDevices, { "MIDIIN2", "KBD" });
    const int output = lastSynthPort (outputDevices, { "MIDIOUT2", "SOUND" });
    if (input < 0 || output < 0)
    {
        hoverText = "No recognized direct XD pair. Select input/output manually.";
        return;
    }

    midiInputBox.setSelectedId (input + 1, juce::sendNotificationAsync);
    midiOutputBox.setSelectedId (output + 1, juce::sendNotificationAsync);
    processor.connect (inputDevices[input].identifier, outputDevices[output].identifier);
}

#include "editor/KestroEditor.h"
#include "processor/KestroProcessor.h"

#include <cmath>

namespace
{
    constexpr int programCount = 500;
    constexpr double radiansPerStep = 0.17;
    constexpr double fullTurn = 6.283185307179586;

    // The text's leading decimal integer as String::getIntValue reads it, but
    // with any number of more than three digits counted as out of range: the
    // plain parse wraps around, so "4294967297" would come out as 1.
    int leadingProgramNumber (const juce::String& text)
    {
        const auto trimmed = text.trimStart();
        const auto unsignedPart = trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;
        const auto digits = unsignedPart.initialSectionContainingOnly ("0123456789");

        if (digits.trimCharactersAtStart ("0").length() > 3)
            return 0;

        return trimmed.getIntValue();
    }
}

void KestroEditor::onEncoderTurn (int steps)
{
    auto& encoderProperties = encoder.getProperties();
    const double rotation = encoderProperties.getWithDefault ("visualRotation", 0.0);
    encoderProperties.set ("visualRotation", std::fmod (steps * radiansPerStep + rotation, fullTurn));
    encoder.repaint();

    if (! encoderProgramMode)
    {
        if (encoderParam < 0)
            return;

        const auto& parameter = kParameterTable[(size_t) encoderParam];
        const int value = paramValue (parameter.id) + steps;
        setParameterByIndex (encoderParam, juce::jlimit (parameter.minValue, parameter.maxValue, value));
        return;
    }

    // Turns count on from the encoder's own number while the session holds it
    // as the program asked for or being changed to; once that change has ended
    // (loaded, cancelled, or overtaken on the synthesizer) they count from the
    // program the panel shows. Read in the order the worker moves it along.
    auto& s = session();
    const bool ownChangeHeld = s.pendingProgram.load() == encoderProgram
                               || s.programUnderWay.load() == encoderProgram;
    const int shown = s.currentProgram.load();
    int from = encoderProgram;
    if (from < 1 || (shown >= 1 && ! ownChangeHeld))
        from = shown;

    // With no program known the first turn lands on an end of the range.
    const int program = from >= 1 ? ((from + steps - 1) % programCount + programCount) % programCount + 1
                                  : (steps > 0 ? 1 : programCount);
    encoderProgram = program;

    // Each request restarts the session's settle time, so a quick series of
    // turns loads only the last program shown.
    if (s.channel.load() > 0 && ! s.nonRealtime.load())
        s.requestProgram (program);

    hoverText = "PROGRAM " + juce::String (program).paddedLeft ('0', 3) + " / loading after turn";
}

void KestroEditor::showProgramDialog()
{
    auto* window = new juce::AlertWindow ("Select XD program",
                                          "Enter a program number from 1 to 500. "
                                          "Current sound is backed up before switching.",
                                          juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("number", juce::String (juce::jmax (session().currentProgram.load(), 1)), "Program", false);
    window->addButton ("Load", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0);   // Escape cancels too: the window's own key

    // The buttons come first in the focus order; with the same order the
    // field, above them, comes before them. So the field takes the keyboard
    // whenever the window does, its text selected, and typing replaces it.
    window->getTextEditor ("number")->setExplicitFocusOrder (1);

    // The window deletes itself when dismissed and may outlive the editor.
    juce::Component::SafePointer<KestroEditor> editor (this);
    juce::Component::SafePointer<juce::AlertWindow> dialog (window);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([editor, dialog] (int result)
    {
        if (result != 1 || editor == nullptr || dialog == nullptr)
            return;

        editor->onProgramDialogResult (result, dialog->getTextEditorContents ("number"));
    }), true);
}

void KestroEditor::onProgramDialogResult (int result, const juce::String& numberText)
{
    if (result != 1)
        return;

    const int program = leadingProgramNumber (numberText);
    if (program < 1 || program > programCount)
        return;

    encoderProgram = program;
    session().requestProgram (program);
    encoderProgramMode = true;
}

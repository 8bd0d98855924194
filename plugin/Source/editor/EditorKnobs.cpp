/*
 * Creates the panel's knob sliders and binds each one to a row of the parameter table through a
 * slider attachment. The select, shape and effect knobs and the encoder are rebound whenever the
 * engine type, the effect bank or shift mode changes. addKnob and addExtraSlider append entries;
 * bindKnob swaps an entry's attachment, tooltip and hover callback. updateBindings recomputes the
 * rows from current parameter values and must be called again after any of those inputs changes.
 * The other handlers write to a parameter inside a gesture, to the processor's fields or to the
 * session, and set the help line through selectedParam or hoverText.
 */
#include "editor/KestroEditor.h"
#include "processor/KestroProcessor.h"

#include <string>

namespace
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // In JUCE's clockwise-from-top angles the sweep runs from 225 to 495 degrees, a 270-degree arc
    // with its gap at the bottom.
    constexpr float rotaryStart = 3.926991f;   // 1.25 pi
    constexpr float rotaryEnd = 8.63938f;      // 2.75 pi

    // The multi engine the select and shape knobs follow.
    std::string engineName (int multiType)
    {
        // Zero and negative values both give "noise", 1 gives "vpm" and any larger value "user";
        // for example, 2 makes the select knob bind "program.select_user".
        if (multiType <= 0)
            return "noise";
        return multiType == 1 ? "vpm" : "user";
    }

    // bindKnob ignores any row outside the table, so a name that gives no valid row leaves a knob
    // on its previous binding.
    int rowOf (const std::string& id)
    {
        return findParameterIndex (id);
    }
}

int KestroEditor::addKnob (const juce::String& parameterId, juce::Rectangle<float> pictureBounds, bool isSwitch)
{
    auto slider = std::make_unique<PanelSlider>();
    slider->setSliderStyle (isSwitch ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setRotaryParameters (rotaryStart, rotaryEnd, true);
    // Switches need a shorter drag (80 pixels) than rotary knobs (190 pixels) to cover their
    // range.
    slider->setMouseDragSensitivity (isSwitch ? 80 : 190);
    slider->shiftDragShare = 0.1f;   // the tooltip's fine adjustment
    slider->setScrollWheelEnabled (true);
    slider->setBufferedToImage (true);
    addAndMakeVisible (*slider);

    // The size is read before the push, so it is the new entry's position in knobs.
    const int index = (int) knobs.size();
    // Row -1 matches no table row, so the bindKnob call below is never skipped as "already bound".
    knobs.push_back ({ std::move (slider), nullptr,
                       pictureBounds.getX(), pictureBounds.getY(), pictureBounds.getWidth(), pictureBounds.getHeight(),
                       -1 });
    bindKnob (index, rowOf (parameterId.toStdString()));
    return index;
}

void KestroEditor::bindKnob (int index, int row)
{
    // Out-of-range knob indices and rows are ignored without any change.
    if (index < 0 || index >= (int) knobs.size() || row < 0 || row >= kParameterCount)
        return;

    auto& entry = knobs[(size_t) index];
    // A held knob keeps its parameter until it is let go, so that its gesture
    // begins and ends on one parameter; the first refresh after rebinds it.
    if (row == entry.row || entry.slider->isHeld())
        return;

    entry.attachment.reset();   // the old binding must let go before the slider is rebound
    entry.row = row;

    const auto& spec = kParameterTable[(size_t) row];
    // The attachment takes the parameter's range and current value into the slider, and from then
    // on slider moves write that parameter.
    entry.attachment = std::make_unique<SliderAttachment> (processor.parameterState, spec.id, *entry.slider);
    entry.slider->setTooltip (juce::String (spec.name)
                              + juce::String (juce::CharPointer_UTF8 (
                                  " \xe2\x80\x94 drag to edit; Shift-drag for fine adjustment. "
                                  "Value appears in the left display.")));
    // The knob is buffered to an image, and a new range can move its pointer
    // without changing its value, which alone would redraw it.
    entry.slider->repaint();
    // The row is captured by value, so hovering selects the row bound at this moment; each rebind
    // replaces the callback.
    entry.slider->onHover = [this, row]
    {
        selectedParam = row;
        hoverText.clear();
    };
}

// Extra sliders have no attachment and a row of -1, so they drive only what their caller wires to
// them. The returned pointer stays valid while the entry is kept, because the vector moves the
// unique_ptr and not the slider. Centre (100, 50) with diameter 40 gives bounds x 80, y 30, 40 x
// 40.
PanelSlider* KestroEditor::addExtraSlider (float centreX, float centreY, float diameter, const juce::String& tooltip)
{
    auto slider = std::make_unique<PanelSlider>();
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setTooltip (tooltip);
    slider->onHover = [this, tooltip] { hoverText = tooltip; };
    slider->setBufferedToImage (true);
    addAndMakeVisible (*slider);

    auto* result = slider.get();
    extraSliders.push_back ({ std::move (slider), nullptr,
                              centreX - diameter / 2.0f, centreY - diameter / 2.0f, diameter, diameter, -1 });
    return result;
}

// Id 2 selects reverb and id 3 delay; any other id, including 0 when nothing is selected, falls
// back to the mod effect.
juce::String KestroEditor::effectBankPrefix() const
{
    switch (effectBank.getSelectedId())
    {
        case 2: return "program.reverb";
        case 3: return "program.delay";
        default: return "program.mod_fx";
    }
}

void KestroEditor::updateBindings()
{
    const auto engine = engineName (paramValue ("program.multi_type"));
    bindKnob (selectKnob, rowOf ("program.select_" + engine));
    // For example, multi_type 1 with shift on binds "program.shift_shape_vpm", and with shift off
    // binds "program.shape_vpm".
    bindKnob (shapeKnob, rowOf ((shiftMode ? "program.shift_shape_" : "program.shape_") + engine));

    const auto bank = effectBankPrefix().toStdString();
    bindKnob (fxTimeKnob, rowOf (bank + "_time"));
    bindKnob (fxDepthKnob, rowOf (bank + "_depth"));

    // Outside the MOD bank the encoder edits the bank's subtype, for example
    // "program.delay_sub_type".
    std::string encoderTarget = bank + "_sub_type";
    if (effectBank.getSelectedId() == 1)
    {
        encoderTarget = "program.mod_fx_type";
        if (shiftMode)
        {
            static const char* const subtypes[] = { "chorus", "ensemble", "phaser", "flanger", "user" };
            // A mod_fx_type of 1 to 5 picks index 0 to 4, so 3 gives "program.mod_fx_phaser".
            // Values outside that range are clamped to chorus or user.
            const int k = juce::jlimit (0, 4, paramValue ("program.mod_fx_type") - 1);
            encoderTarget = std::string ("program.mod_fx_") + subtypes[k];
        }
    }

    // On the edit page the encoder follows the list, whose ids are row + 1; with nothing selected,
    // id 0 gives -1.
    encoderParam = editPage ? parameterList.getSelectedId() - 1 : rowOf (encoderTarget);
}

void KestroEditor::effectBankLeverChanged()
{
    encoderProgramMode = false;
    // The lever's top position (2) is MOD, as on the synthesizer.
    effectBank.setSelectedId (3 - (int) effectBankSlider->getValue(), juce::sendNotificationSync);
    hoverText = "EFFECT BANK / " + effectBank.getText();
}

void KestroEditor::parameterListChanged()
{
    const int id = parameterList.getSelectedId();
    // Id 0 means no item is selected, and the previous binding then stays.
    if (id < 1)
        return;

    // The old attachment is released before the new one attaches to the same value slider.
    valueAttachment.reset();
    valueAttachment = std::make_unique<SliderAttachment> (processor.parameterState,
                                                          kParameterTable[(size_t) (id - 1)].id, valueSlider);
    selectedParam = id - 1;
    hoverText.clear();
}

void KestroEditor::setParameterByIndex (int row, int value)
{
    if (row < 0 || row >= kParameterCount)
        return;

    // If the id has no parameter, nothing is written, but the row still becomes the selected one.
    if (auto* parameter = processor.parameterState.getParameter (kParameterTable[(size_t) row].id))
    {
        // The begin/end pair makes the host see the write as one gesture, and convertTo0to1 maps
        // the raw value into the parameter's normalized range.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
        parameter->endChangeGesture();
    }

    selectedParam = row;
    hoverText.clear();
}

void KestroEditor::masterVolumeChanged()
{
    const int volume = (int) masterSlider->getValue();
    processor.masterVolume = volume;
    // The volume goes both to the processor's field and to the session, so the two stay in step.
    session().setMasterVolume (volume);
    hoverText = "MASTER / MIDI VOLUME  " + juce::String (volume);
}

void KestroEditor::joystickMoved (float x, float y)
{
    processor.joystickX = x;
    processor.joystickY = y;
    session().setJoystick (x, y);
    // Each axis is shown with two decimals, for example "X 0.25   Y -1.00".
    hoverText = "JOYSTICK   X " + juce::String (x, 2) + "   Y " + juce::String (y, 2);
}

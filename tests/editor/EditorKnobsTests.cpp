/*
 * Tests how the editor binds its knobs, encoder and value slider to rows of the parameter table,
 * and how those controls write to the processor's parameters and to the session. Each test opens
 * an editor through the fixture, often after openWith has set parameter values on a fresh
 * processor. It then drives the controls directly through setValue, simulated mouse events or
 * onHover, and calls updateBindings or timerCallback to make the editor rebind. Bindings are
 * checked by turning a control's row back into its table id. Writes are checked by reading the
 * parameter, or the session's pending values.
 */
#include "EditorFixture.h"
#include "look/LookTestHelpers.h"

class EditorKnobs : public EditorFixture
{
protected:
    // Row -1 means the knob is unbound; it reads as "none" so expectations can compare plain
    // strings.
    juce::String boundId (int knobIndex)
    {
        const int row = editor->knobs[(size_t) knobIndex].row;
        return row < 0 ? juce::String ("none") : juce::String (kParameterTable[(size_t) row].id);
    }

    // Same as boundId, but for the row the encoder edits.
    juce::String encoderId()
    {
        return editor->encoderParam < 0 ? juce::String ("none")
                                        : juce::String (kParameterTable[(size_t) editor->encoderParam].id);
    }

    // The editor opened on a processor whose parameters hold these values first.
    KestroEditor& openWith (std::initializer_list<std::pair<const char*, int>> values)
    {
        // A fresh processor is made because the values must be in place before the editor is built
        // and reads them.
        makeProcessor();
        for (const auto& [id, value] : values)
            setParam (id, value);
        return openEditor();
    }
};

TEST_F (EditorKnobs, EveryControlIsBoundToItsTableRow)
{
    auto& e = openEditor();
    // The first three knobs must sit on these rows, in this order.
    const char* firstIds[] = { "program.portamento", "program.voice_mode_depth", "program.vco_1_pitch" };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (boundId ((int) i), firstIds[i]);
    for (const auto& entry : e.knobs)
    {
        EXPECT_GE (entry.row, 0);
        EXPECT_NE (entry.attachment, nullptr);
    }
    // Extra sliders must carry no table row and no attachment.
    for (const auto& entry : e.extraSliders)
    {
        EXPECT_EQ (entry.row, -1);
        EXPECT_EQ (entry.attachment, nullptr);
    }
    // The shared select and FX depth knobs are found by their index in knobs.
    EXPECT_EQ (e.selectKnob, 35);
    EXPECT_EQ (e.fxDepthKnob, 38);
}

TEST_F (EditorKnobs, SharedKnobsAndTheEncoderFollowEngineShiftAndBank)
{
    makeProcessor();
    auto& e = openEditor();

    // Each case sets the engine type, shift mode, bank lever and mod FX type, and names the ids
    // that the select, shape, FX time and FX depth knobs and the encoder must show.
    struct Case
    {
        int multiType; bool shift; int lever; int modFxType;
        const char* select; const char* shape; const char* time; const char* depth; const char* encoder;
    };
    // As the rows give them: engine 0 is noise, 1 is VPM and 2 is user. Lever 2 puts the FX knobs
    // on mod FX, lever 1 on reverb and lever 0 on delay. Shift moves the shape knob to the
    // engine's shift shape. On lever 2 without shift the encoder edits mod_fx_type. With shift it
    // follows mod_fx_type instead: 1 gives chorus, 3 phaser and 5 user. Levers 0 and 1 put the
    // encoder on their sub type.
    const Case cases[] = {
        { 0, false, 2, 1, "program.select_noise", "program.shape_noise", "program.mod_fx_time", "program.mod_fx_depth", "program.mod_fx_type" },
        { 1, false, 2, 1, "program.select_vpm", "program.shape_vpm", "program.mod_fx_time", "program.mod_fx_depth", "program.mod_fx_type" },
        { 2, true, 2, 3, "program.select_user", "program.shift_shape_user", "program.mod_fx_time", "program.mod_fx_depth", "program.mod_fx_phaser" },
        { 1, true, 2, 1, "program.select_vpm", "program.shift_shape_vpm", "program.mod_fx_time", "program.mod_fx_depth", "program.mod_fx_chorus" },
        { 1, true, 2, 5, "program.select_vpm", "program.shift_shape_vpm", "program.mod_fx_time", "program.mod_fx_depth", "program.mod_fx_user" },
        { 0, false, 1, 1, "program.select_noise", "program.shape_noise", "program.reverb_time", "program.reverb_depth", "program.reverb_sub_type" },
        { 0, true, 1, 1, "program.select_noise", "program.shift_shape_noise", "program.reverb_time", "program.reverb_depth", "program.reverb_sub_type" },
        { 2, false, 0, 1, "program.select_user", "program.shape_user", "program.delay_time", "program.delay_depth", "program.delay_sub_type" },
    };
    for (const auto& c : cases)
    {
        setParam ("program.multi_type", c.multiType);
        setParam ("program.mod_fx_type", c.modFxType);
        // shiftMode is set directly and the lever through its slider. updateBindings is then
        // called so the result does not wait for the timer.
        e.shiftMode = c.shift;
        e.effectBankSlider->setValue (c.lever, juce::sendNotificationSync);
        e.updateBindings();
        // Names the case in a failure message.
        const auto where = juce::String ("type ") + juce::String (c.multiType) + (c.shift ? " shift" : "")
                           + " lever " + juce::String (c.lever);
        EXPECT_EQ (boundId (e.selectKnob), c.select) << where;
        EXPECT_EQ (boundId (e.shapeKnob), c.shape) << where;
        EXPECT_EQ (boundId (e.fxTimeKnob), c.time) << where;
        EXPECT_EQ (boundId (e.fxDepthKnob), c.depth) << where;
        EXPECT_EQ (encoderId(), c.encoder) << where;
    }
}

TEST_F (EditorKnobs, TheBankLeverChoosesTheBankAndLeavesProgramBrowsing)
{
    auto& e = openEditor();
    EXPECT_TRUE (e.encoderProgramMode);
    // Lever position 1 must select item id 2 and take the encoder out of program browsing.
    e.effectBankSlider->setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (e.effectBank.getSelectedId(), 2);
    EXPECT_EQ (e.hoverText, "EFFECT BANK / REVERB");
    EXPECT_FALSE (e.encoderProgramMode);
    EXPECT_EQ (boundId (e.fxTimeKnob), "program.reverb_time");   // rebound at once, not at the next tick
    e.effectBankSlider->setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (e.hoverText, "EFFECT BANK / DELAY");
}

TEST_F (EditorKnobs, InTheEditPageTheEncoderStepsTheListedParameter)
{
    auto& e = openEditor();
    e.editPage = true;
    // Item ids are the row plus one, because id 0 in a juce::ComboBox means nothing is selected.
    // Clearing the selection with id 0 below must leave the encoder unbound at -1.
    e.parameterList.setSelectedId (rowOf ("program.eg_int") + 1, juce::sendNotificationSync);
    e.updateBindings();
    EXPECT_EQ (encoderId(), "program.eg_int");
    e.parameterList.setSelectedId (0, juce::dontSendNotification);
    e.updateBindings();
    EXPECT_EQ (e.encoderParam, -1);
}

TEST_F (EditorKnobs, RebindingMovesTheKnobToItsNewParameter)
{
    // The two values differ, so the knob's value shows which parameter it is bound to. On the
    // starting engine the knob reads 2, which is select_noise.
    auto& e = openWith ({ { "program.select_vpm", 7 }, { "program.select_noise", 2 } });
    auto& slider = *e.knobs[(size_t) e.selectKnob].slider;
    EXPECT_EQ (slider.getValue(), 2.0);

    // Engine 1 is VPM. After rebinding, the same slider must show select_vpm's 7.
    setParam ("program.multi_type", 1);
    e.updateBindings();
    EXPECT_EQ (slider.getValue(), 7.0);
    EXPECT_TRUE (slider.getTooltip().startsWith ("Select Vpm"));
    EXPECT_EQ (slider.getTooltip(),
               juce::String (juce::CharPointer_UTF8 ("Select Vpm \xe2\x80\x94 drag to edit; Shift-drag for fine "
                                                     "adjustment. Value appears in the left display.")));
    // Hovering must select the new row, not the old one.
    slider.onHover();
    EXPECT_EQ (e.selectedParam, rowOf ("program.select_vpm"));

    // The knob now edits the new parameter only.
    slider.setValue (9.0, juce::sendNotificationSync);
    EXPECT_EQ (paramInt (*processor, "program.select_vpm"), 9);
    EXPECT_EQ (paramInt (*processor, "program.select_noise"), 2);

    // Binding to the same row again keeps the attachment.
    const auto* attachment = e.knobs[(size_t) e.selectKnob].attachment.get();
    // Neither binding the row it already has nor binding -1 may replace the attachment object.
    e.bindKnob (e.selectKnob, rowOf ("program.select_vpm"));
    e.bindKnob (e.selectKnob, -1);
    EXPECT_EQ (e.knobs[(size_t) e.selectKnob].attachment.get(), attachment);
}

// The knobs are buffered to images: the select knob's range changes with the
// engine while its value can stay, and it must still be drawn anew.
TEST_F (EditorKnobs, AReboundKnobIsDrawnForItsNewParameter)
{
    // Snapshots only the select knob's area of the editor.
    auto knobPixels = [this]
    {
        const auto bounds = editor->knobs[(size_t) editor->selectKnob].slider->getBounds();
        return editor->createComponentSnapshot (bounds);
    };
    // Returns false at the first pixel that differs.
    auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // Value 1 on both engines, so the knob's value stays the same across the rebind and only its
    // range changes. An image cached for the old range would then be drawn again.
    openWith ({ { "program.select_noise", 1 }, { "program.select_vpm", 1 } });
    const auto asNoise = knobPixels();

    setParam ("program.multi_type", 1);
    // timerCallback rebinds here, as the editor's own tick would.
    editor->timerCallback();
    const auto rebound = knobPixels();

    // What an editor opened on the VPM engine draws.
    editor.reset();
    // A new editor on the same processor, which is still on engine 1.
    openEditor();
    ASSERT_EQ (boundId (editor->selectKnob), "program.select_vpm");
    const auto fresh = knobPixels();

    ASSERT_FALSE (samePixels (asNoise, fresh));   // 1 of 0..3 and 1 of 0..15 point differently
    EXPECT_TRUE (samePixels (rebound, fresh));
}

// Held while the engine changes, a knob keeps editing the parameter it was
// grabbed on, and its gesture ends there; it follows the engine once let go.
TEST_F (EditorKnobs, AHeldKnobKeepsItsParameterUntilReleased)
{
    auto& e = openWith ({ { "program.shape_noise", 111 }, { "program.shape_vpm", 900 } });
    auto& knob = *e.knobs[(size_t) e.shapeKnob].slider;

    // Counts gesture starts and ends for each parameter, to show which parameter the drag's
    // gesture went to.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
        int begun = 0, ended = 0;
    } noiseGestures, vpmGestures;
    auto* noise = processor->parameterState.getParameter ("program.shape_noise");
    auto* vpm = processor->parameterState.getParameter ("program.shape_vpm");
    noise->addListener (&noiseGestures);
    vpm->addListener (&vpmGestures);

    // Builds a mouse event at a fixed point on the knob, moved down by dy. A negative dy is upward
    // and raises the value.
    auto mouse = [&] (float dy)
    {
        const juce::Point<float> start { 20.0f, 20.0f };
        auto event = looktest::mouseAt (knob, start);
        return event.withNewPosition (start.translated (0.0f, dy));
    };
    // Pressing on the noise engine starts the gesture on shape_noise.
    knob.mouseDown (mouse (0.0f));
    knob.mouseDrag (mouse (-10.0f));
    const int draggedOnNoise = paramInt (*processor, "program.shape_noise");
    EXPECT_GT (draggedOnNoise, 111);

    setParam ("program.multi_type", 1);   // the TYPE switch turned on the synthesizer
    e.timerCallback();
    // While the button is down, the tick must not rebind the knob.
    EXPECT_EQ (boundId (e.shapeKnob), "program.shape_noise");

    knob.mouseDrag (mouse (-20.0f));
    EXPECT_GT (paramInt (*processor, "program.shape_noise"), draggedOnNoise);
    EXPECT_EQ (paramInt (*processor, "program.shape_vpm"), 900);
    knob.mouseUp (mouse (-20.0f));

    // After release the next tick rebinds, and the slider takes shape_vpm's value of 900.
    e.timerCallback();
    EXPECT_EQ (boundId (e.shapeKnob), "program.shape_vpm");
    EXPECT_EQ (knob.getValue(), 900.0);

    // The listeners are removed before checking. Exactly one gesture on noise and none on vpm
    // shows that the drag also ended on the parameter it started on.
    noise->removeListener (&noiseGestures);
    vpm->removeListener (&vpmGestures);
    EXPECT_EQ (noiseGestures.begun, 1);
    EXPECT_EQ (noiseGestures.ended, 1);
    EXPECT_EQ (vpmGestures.begun, 0);
    EXPECT_EQ (vpmGestures.ended, 0);
}

// Shift-drag counts a tenth of the mouse's movement; the value goes on from
// where it is when Shift comes or goes, and a plain drag is as it always was.
TEST_F (EditorKnobs, ShiftDragMovesAKnobFiner)
{
    auto& e = openWith ({});
    const int cutoffRow = rowOf ("program.cutoff");
    const auto cutoff = std::find_if (e.knobs.begin(), e.knobs.end(),
                                      [cutoffRow] (const auto& k) { return k.row == cutoffRow; });
    ASSERT_NE (cutoff, e.knobs.end());
    auto& knob = *cutoff->slider;

    struct Move { float dy; bool shift; };
    // Presses the knob, drags it through the moves (upward is negative) and lets go.
    auto drag = [&] (std::vector<Move> moves)
    {
        // Every drag starts from cutoff 0, so results compare directly.
        setParam ("program.cutoff", 0);
        const juce::Point<float> start { 20.0f, 60.0f };
        // Every event carries the left button, plus Shift when the move asks for it.
        auto at = [&] (float dy, bool shift)
        {
            const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                  | (shift ? juce::ModifierKeys::shiftModifier : 0));
            return looktest::mouseAt (knob, start.translated (0.0f, dy), mods);
        };
        // The moves are offsets added up from the start point, and the press and release use the
        // shift state of the first and last move.
        knob.mouseDown (at (0.0f, moves.front().shift));
        float dy = 0.0f;
        for (const auto& m : moves)
            knob.mouseDrag (at (dy += m.dy, m.shift));
        knob.mouseUp (at (dy, moves.back().shift));
        return paramInt (*processor, "program.cutoff");
    };
    auto plain = [&] (float pixels) { return drag ({ { -pixels, false } }); };

    // Cutoff spans 0..1023, so 1023 × 40 / 190 ≈ 215.4, which gives 215.
    EXPECT_EQ (plain (40.0f), 215);   // 40 of the 190 pixels for the whole range

    struct Case { const char* name; std::vector<Move> moves; float likePlainPixels; };
    // Each case must land where a plain drag of likePlainPixels does, at a tenth under Shift.
    // Shift 40 acts like 4. Plain 20 and shift 20 act like 20 + 2 = 22. Shift 50 up and 30 down
    // acts like (50 − 30) / 10 = 2. Shift 30 acts like 3, then plain 10 makes 13; the move of 0
    // that drops Shift must add nothing.
    const Case cases[] = {
        { "shift, one move of 40", { { -40.0f, true } }, 4.0f },
        { "shift, 40 moves of 1", std::vector<Move> (40, { -1.0f, true }), 4.0f },
        { "plain 20, then shift 20", { { -20.0f, false }, { -20.0f, true } }, 22.0f },
        { "shift 20, then plain 20", { { -20.0f, true }, { -20.0f, false } }, 22.0f },
        { "shift 50 up and 30 down", { { -50.0f, true }, { 30.0f, true } }, 2.0f },
        { "shift let go without moving", { { -30.0f, true }, { 0.0f, false }, { -10.0f, false } }, 13.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (drag (c.moves), plain (c.likePlainPixels)) << c.name;
}

TEST_F (EditorKnobs, HoverSelectsTheKnobsParameterOrWritesTheExtraSlidersTip)
{
    auto& e = openEditor();
    // Hovering a bound knob must select its row and clear this text. Hovering an extra slider must
    // write its own tip instead.
    e.hoverText = "something";
    e.knobs[11].slider->onHover();   // resonance
    EXPECT_EQ (e.selectedParam, rowOf ("program.resonance"));
    EXPECT_TRUE (e.hoverText.isEmpty());

    e.masterSlider->onHover();
    EXPECT_EQ (e.hoverText, "MIDI master volume (14-bit NRPN 127). It does not move the physical knob.");
}

TEST_F (EditorKnobs, TheParameterListBindsTheValueSlider)
{
    auto& e = openEditor();
    EXPECT_EQ (e.valueSlider.getMaximum(), 120.0);   // program level, selected by the constructor
    e.parameterList.setSelectedId (rowOf ("program.cutoff") + 1, juce::sendNotificationSync);
    // The item id is the row plus one. selectedParam 0 means cutoff is row 0 of the table.
    EXPECT_EQ (e.selectedParam, 0);
    EXPECT_EQ (e.valueSlider.getMaximum(), 1023.0);
    e.valueSlider.setValue (300.0, juce::sendNotificationSync);
    EXPECT_EQ (paramInt (*processor, "program.cutoff"), 300);
    // The slider's text is the plain integer.
    EXPECT_EQ (e.valueSlider.getTextFromValue (300.0), "300");
}

TEST_F (EditorKnobs, SetParameterByIndexSnapsIntoTheRangeAndSelects)
{
    auto& e = openEditor();

    // One gesture per call, as a host sees a user's edit.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
        int begun = 0, ended = 0, changes = 0;
    } gestures;
    auto* octave = processor->parameterState.getParameter ("program.vco_1_octave");
    octave->addListener (&gestures);

    e.hoverText = "x";
    // 9 is past octave's range and must snap to 3. Below, -40 for cutoff must snap to 0.
    e.setParameterByIndex (rowOf ("program.vco_1_octave"), 9);
    EXPECT_EQ (paramInt (*processor, "program.vco_1_octave"), 3);
    octave->removeListener (&gestures);
    // One begin, one end and one change: the call wraps its single write in one gesture.
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (gestures.changes, 1);
    EXPECT_EQ (e.selectedParam, rowOf ("program.vco_1_octave"));
    EXPECT_TRUE (e.hoverText.isEmpty());
    e.setParameterByIndex (rowOf ("program.cutoff"), -40);
    EXPECT_EQ (paramInt (*processor, "program.cutoff"), 0);

    // Row -1 must change nothing and leave cutoff, the last row set, selected.
    e.setParameterByIndex (-1, 5);
    EXPECT_EQ (e.selectedParam, rowOf ("program.cutoff"));
}

TEST_F (EditorKnobs, MasterVolumeAndJoystickPostToTheSession)
{
    auto& e = openEditor();
    // The slider must set the processor's value and post the same number as the session's pending
    // master volume.
    e.masterSlider->setValue (9000.0, juce::sendNotificationSync);
    EXPECT_EQ (processor->masterVolume, 9000);
    EXPECT_EQ (session().pendingMasterVolume.load(), 9000);
    EXPECT_EQ (e.hoverText, "MASTER / MIDI VOLUME  9000");

    // The joystick's values reach the processor unchanged. The session only has to hold something
    // other than -1, which marks that nothing is posted.
    e.joystick.onMove (0.5f, -1.0f);
    EXPECT_FLOAT_EQ (processor->joystickX, 0.5f);
    EXPECT_FLOAT_EQ (processor->joystickY, -1.0f);
    EXPECT_EQ (e.hoverText, "JOYSTICK   X 0.50   Y -1.00");
    EXPECT_NE (session().pendingJoystick.load(), -1);   // posted for the next pass
}

/*
 * Checks the panel's program encoder through ControlsRig. A turn steps the program number with
 * wraparound over 1..500, asks the session for it after a delay and turns the drawn ticks. In edit
 * mode a turn steps the bound parameter instead. A double-click opens a dialog for typing a
 * number. The helpers read the bank selects and program changes the synthesizer received, open the
 * dialog, drive it by keys or buttons, and pump messages until it has deleted itself, since it
 * handles its result a message or more later.
 */
#include "support/ControlsRig.h"

class ProgramEncoder : public ControlsRig
{
protected:
    // Calls the encoder's turn handler directly, with no mouse involved.
    void turn (int steps) { editor->encoder.onTurn (steps); }

    // The drawn ticks' angle, kept as a component property. It reads 0 until one is set.
    double rotation() const { return editor->encoder.getProperties().getWithDefault ("visualRotation", 0.0); }

    // The program changes the synthesizer received: {bank, program number, time}.
    struct Change { int bank; int number; double timeMs; };
    std::vector<Change> programChanges()
    {
        std::vector<Change> changes;
        int bank = -1;
        for (const auto& r : synth->received())
        {
            // Controller 32 is the bank select LSB. Each program change is paired with the last
            // one seen before it, or with -1 if none came.
            if (r.message.isController() && r.message.getControllerNumber() == 32)
                bank = r.message.getControllerValue();
            if (r.message.isProgramChange())
                changes.push_back ({ bank, r.message.getProgramChangeNumber(), r.timeMs });
        }
        return changes;
    }

    juce::AlertWindow* openDialog()
    {
        // The dialog is expected as modal component 0. The cast gives null if nothing is modal or
        // the component is not an AlertWindow.
        editor->encoder.onDoubleClick();
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return dynamic_cast<juce::AlertWindow*> (modal);
    }

    // Lets the opened window settle, as it has before a user types: what its
    // opening posted is handled (the field's first text, handled after the
    // keys, would replace them). Other tests' windows on the same display may
    // take the X focus, and the window then hands its keys to nobody: takes
    // it back for the window, which gives it to the component it chooses.
    // True once that has happened.
    static bool focusWindow (juce::AlertWindow& window)
    {
        // Gives up after 10 s, returning false.
        return pumpUntil ([&]
        {
            // Messages are handled before the focus is checked, so the field's first text is in
            // place before any keys.
            handlePostedMessages();
            if (window.getPeer()->isFocused() && window.isParentOf (juce::Component::getCurrentlyFocusedComponent()))
                return true;
            // Focus is grabbed and then checked again on the next pass.
            window.getPeer()->grabFocus();
            return false;
        }, 10000);
    }

    // The window deletes itself once its result has been handled, a message
    // or more after the key or click that closed it.
    static void expectClosed (juce::Component::SafePointer<juce::AlertWindow> window, const juce::String& by)
    {
        EXPECT_TRUE (pumpUntil ([&] { return window == nullptr; }, 10000)) << "the dialog is still there after " << by;
    }

    // Keys as the window gets them from the keyboard, to the component with
    // the focus; no message is handled between them, so the focus stays. The
    // last one closes it.
    static void typeInto (juce::AlertWindow& window, const juce::String& text, const juce::KeyPress& last)
    {
        // The SafePointer turns null once the window deletes itself, which expectClosed waits for.
        juce::Component::SafePointer<juce::AlertWindow> open (&window);
        for (auto c : text)
            window.getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));
        window.getPeer()->handleKeyPress (last);
        expectClosed (open, last.getTextDescription());
    }

    static void press (juce::AlertWindow& window, const juce::String& buttonText)
    {
        juce::Component::SafePointer<juce::AlertWindow> open (&window);
        // Only the window's direct children are searched, by button text.
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == buttonText)
                {
                    button->triggerClick();
                    expectClosed (open, buttonText);
                    return;
                }
        // The test fails here and the window is left open.
        ADD_FAILURE() << "no button " << buttonText;
    }
};

TEST_F (ProgramEncoder, BrowsingWrapsAndAsksForTheProgramShown)
{
    connectAndRead();

    struct Case { int from, steps, expected; };
    // Numbers wrap over 500 programs: 10 − 25 = −15 gives 485, and 499 + 2 = 501 gives 1. Steps of
    // ±1000 are two full rounds and land where they started.
    const Case cases[] = { { 250, 3, 253 }, { 10, -25, 485 }, { 500, 1, 1 }, { 1, -1, 500 }, { 7, 1000, 7 },
                           { 1, -1000, 1 }, { 499, 2, 1 } };
    for (const auto& c : cases)
    {
        editor->encoderProgram = c.from;
        session().pendingProgram = -1;
        turn (c.steps);
        EXPECT_EQ (editor->encoderProgram, c.expected) << c.from << " " << c.steps;
        EXPECT_EQ (session().pendingProgram.load(), c.expected) << c.from << " " << c.steps;
        // Exactly 180 ms after now, which does not move during this loop.
        EXPECT_EQ (session().programNotBeforeMs.load(), now + 180.0);
    }
}

TEST_F (ProgramEncoder, TheFirstTurnWithNoProgramKnownLandsOnAnEnd)
{
    // No program known yet: currentProgram is below 1.
    ASSERT_LT (session().currentProgram.load(), 1);

    // With no number known, a forward turn lands on 1 and a backward one on 500, whatever the step
    // count. Later turns count on normally, so 1 + 2 = 3.
    turn (2);
    EXPECT_EQ (editor->encoderProgram, 1);
    turn (2);
    EXPECT_EQ (editor->encoderProgram, 3);

    editor->encoderProgram = -1;
    turn (-3);
    EXPECT_EQ (editor->encoderProgram, 500);

    // The session's current program counts when the encoder has none of its own.
    editor->encoderProgram = -1;
    session().currentProgram = 120;
    turn (-1);
    EXPECT_EQ (editor->encoderProgram, 119);

    // No synthesizer identified: nothing is asked for.
    EXPECT_EQ (session().pendingProgram.load(), -1);
}

TEST_F (ProgramEncoder, TheHelpLinePadsTheNumberToThreeDigits)
{
    struct Case { int from; const char* help; };
    // The number after the turn is padded with zeros: 6 + 1 gives "007".
    const Case cases[] = { { 6, "PROGRAM 007 / loading after turn" }, { 44, "PROGRAM 045 / loading after turn" },
                           { 122, "PROGRAM 123 / loading after turn" } };
    for (const auto& c : cases)
    {
        editor->encoderProgram = c.from;
        turn (1);
        EXPECT_EQ (editor->hoverText, c.help);
    }
}

TEST_F (ProgramEncoder, EveryTurnTurnsTheDrawnTicks)
{
    // Each step turns the ticks by 0.17: 3 steps give 0.51, then −4 give −0.17. The 40 steps add
    // 6.8, for a total of 6.63, which wraps modulo 2π to about 0.347.
    turn (3);
    EXPECT_NEAR (rotation(), 0.51, 1e-12);
    turn (-4);
    EXPECT_NEAR (rotation(), -0.17, 1e-12);
    turn (40);   // 6.63 wraps
    EXPECT_NEAR (rotation(), std::fmod (-0.17 + 6.8, 6.283185307179586), 1e-12);
}

TEST_F (ProgramEncoder, AQuickSeriesOfTurnsLoadsOnlyTheLastProgram)
{
    connectAndRead();
    synth->clearReceived();
    editor->encoderProgram = 98;

    // Turns come 40 ms apart, under the 180 ms wait, so no turn sends anything before the next one
    // comes.
    for (int i = 0; i < 5; ++i)
    {
        turn (1);   // 99, 100, 101, 102, 103
        advance (40.0);
    }
    const double lastTurn = now - 40.0;
    EXPECT_TRUE (programChanges().empty());

    advance (400.0);
    const auto changes = programChanges();
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (changes[0].bank, 1);
    // Program 103 goes out as bank 1, number 2, after one backup tagged before-program-change.
    EXPECT_EQ (changes[0].number, 2);
    // Sent no earlier than 180 ms after the last turn.
    EXPECT_GE (changes[0].timeMs, lastTurn + 180.0);
    EXPECT_EQ (backups ("before-program-change").size(), 1);

    // The program shown is the one the session loads.
    EXPECT_EQ (session().currentProgram.load(), 103);
}

// While the change a step asked for is still under way (its backup read
// awaited), the next steps count on from the number the encoder shows, not
// from the program the synthesizer still holds.
TEST_F (ProgramEncoder, StepsDuringTheChangeTheyAskedForCountOnFromIt)
{
    connectAndRead();
    editor->encoderProgram = 4;
    turn (1);
    advance (400.0);
    ASSERT_EQ (session().currentProgram.load(), 5);
    // Replies are delayed by 40 ms, which keeps the change under way long enough to turn again
    // during its backup read.
    synth->replyDelayMs = 40.0;

    for (const int steps : { 1, -1 })
    {
        const int shown = session().currentProgram.load();
        const int asked = shown + 1;
        const int backupsBefore = backups ("before-program-change").size();
        synth->clearReceived();

        turn (1);
        // The second turn comes only once the session is loading the program asked for.
        ASSERT_TRUE (runUntil ([&] { return session().loadingProgram == asked; }));
        turn (steps);

        SCOPED_TRACE (steps);
        // For steps of −1, next is back at the program shown before. It is still loaded as a
        // second change.
        const int next = asked + steps;
        EXPECT_EQ (editor->encoderProgram, next);
        EXPECT_EQ (session().pendingProgram.load(), next);
        EXPECT_EQ (editor->hoverText, "PROGRAM " + juce::String (next).paddedLeft ('0', 3) + " / loading after turn");

        // Both programs are loaded, each once, each after its own backup.
        advance (800.0);
        EXPECT_EQ (session().currentProgram.load(), next);
        const auto changes = programChanges();
        ASSERT_EQ (changes.size(), 2u);
        EXPECT_EQ (changes[0].number, asked - 1);
        EXPECT_EQ (changes[1].number, next - 1);
        EXPECT_EQ (backups ("before-program-change").size(), backupsBefore + 2);
    }
}

namespace
{
// The three ways the program the panel shows can differ from the last one the encoder asked for.
enum class Before { chosenOnSynth, changeCancelled, overtakenOnSynth };
struct ShownCase { const char* name; Before before; int shown; };

class ProgramEncoderFromShown : public ProgramEncoder, public ::testing::WithParamInterface<ShownCase> {};
} // namespace

TEST_P (ProgramEncoderFromShown, AStepMovesFromTheProgramThePanelShows)
{
    const auto& c = GetParam();
    connectAndRead();

    if (c.before == Before::chosenOnSynth)
    {
        editor->encoderProgram = 4;
        turn (1);
        advance (400.0);
        ASSERT_EQ (session().currentProgram.load(), 5);
        synth->selectProgram (50);
    }
    else if (c.before == Before::changeCancelled)
    {
        editor->encoderProgram = 50;
        turn (1);
        advance (400.0);
        ASSERT_EQ (session().currentProgram.load(), 51);
        // With the backup folder replaced by a file, the backup for the next change cannot be
        // written, so the change to 52 is cancelled and 51 stays shown.
        ASSERT_TRUE (backupFolder.deleteRecursively() && backupFolder.replaceWithText ("not a folder"));
        turn (1);   // 52, cancelled
    }
    else
    {
        synth->replyDelayMs = 40.0;
        editor->encoderProgram = 8;
        turn (1);
        ASSERT_TRUE (runUntil ([this] { return session().loadingProgram == 9; }));
        synth->selectProgram (70);   // while the change to 9 reads its backup
    }
    // Time, a tick and a refresh let the shown program settle before the step is taken.
    advance (400.0);
    tick();
    refresh();
    ASSERT_EQ (session().currentProgram.load(), c.shown);

    turn (1);
    EXPECT_EQ (editor->encoderProgram, c.shown + 1);
    EXPECT_EQ (session().pendingProgram.load(), c.shown + 1);
    EXPECT_EQ (editor->hoverText, "PROGRAM " + juce::String (c.shown + 1).paddedLeft ('0', 3) + " / loading after turn");
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P (Panel, ProgramEncoderFromShown, ::testing::Values (
    ShownCase { "ChosenOnTheSynthesizer", Before::chosenOnSynth, 50 },
    ShownCase { "AfterAChangeCancelledByItsBackup", Before::changeCancelled, 51 },
    ShownCase { "AfterAChangeOvertakenOnTheSynthesizer", Before::overtakenOnSynth, 70 }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST_F (ProgramEncoder, ParameterModeStepsTheBoundRowWithinItsRange)
{
    connectAndRead();
    click (functionButton ("EDIT MODE"));

    struct Case { const char* id; int start, steps, expected; };
    // Steps are clamped to the row's range rather than wrapped: sync 0 + 5 gives 1, cutoff 2 − 4
    // gives 0, and 1020 + 9 gives 1023.
    const Case cases[] = { { "program.sync", 0, 5, 1 }, { "program.cutoff", 2, -4, 0 }, { "program.cutoff", 1020, 9, 1023 },
                           { "program.cutoff", 500, 3, 503 } };
    for (const auto& c : cases)
    {
        const int row = findParameterIndex (c.id);
        // List ids are row + 1, since id 0 means nothing is selected, as used below.
        editor->parameterList.setSelectedId (row + 1, juce::sendNotificationSync);
        refresh();
        ASSERT_EQ (editor->encoderParam, row);

        auto* p = processor->parameterState.getParameter (c.id);
        // Set through the normalised value, as a host would.
        p->setValueNotifyingHost (p->convertTo0to1 ((float) c.start));
        editor->hoverText = "something";

        turn (c.steps);
        EXPECT_EQ (paramInt (*processor, c.id), c.expected) << c.id << " " << c.start << " " << c.steps;
        EXPECT_EQ (editor->selectedParam, row);
        EXPECT_TRUE (editor->hoverText.isEmpty());
        // In parameter mode a turn asks for no program.
        EXPECT_EQ (session().pendingProgram.load(), -1);
    }

    // Nothing chosen in the list: only the ticks move.
    editor->parameterList.setSelectedId (0, juce::sendNotificationSync);
    refresh();
    ASSERT_EQ (editor->encoderParam, -1);
    const double before = rotation();
    editor->hoverText = "kept";
    turn (2);
    // The ticks still turn by 2 × 0.17 = 0.34, but no parameter is stepped and the help line is
    // left as it is.
    EXPECT_NEAR (rotation(), before + 0.34, 1e-12);
    EXPECT_EQ (editor->hoverText, "kept");
}

TEST_F (ProgramEncoder, TheDialogLoadsOnlyNumbersFromOneTo500)
{
    connectAndRead();

    struct Case { const char* text; int loaded; };
    // Leading digits are read and the rest is dropped, so "12abc" gives 12 and "  45" gives 45.
    // Anything outside 1..500 loads nothing and leaves the encoder's number and mode as they were.
    const Case cases[] = {
        { "12abc", 12 }, { "  45", 45 }, { "500", 500 }, { "1", 1 }, { "007", 7 },
        { "-5", -1 }, { "600", -1 }, { "501", -1 }, { "0", -1 }, { "", -1 }, { "abc", -1 },
        { "4294967297", -1 }, { "-4294967295", -1 },   // would wrap around to 1
    };
    for (const auto& c : cases)
    {
        session().pendingProgram = -1;
        editor->encoderProgram = 77;
        // Program mode is off, so a successful load can be seen to switch it on.
        editor->encoderProgramMode = false;

        auto* window = openDialog();
        ASSERT_NE (window, nullptr);
        window->getTextEditor ("number")->setText (c.text);
        press (*window, "Load");
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        SCOPED_TRACE (c.text);
        EXPECT_EQ (session().pendingProgram.load(), c.loaded);
        EXPECT_EQ (editor->encoderProgram, c.loaded > 0 ? c.loaded : 77);
        EXPECT_EQ (editor->encoderProgramMode, c.loaded > 0);
    }

    // Back in program mode, the next turn counts from the number typed.
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("number")->setText ("250");
    press (*window, "Load");
    turn (3);
    EXPECT_EQ (editor->encoderProgram, 253);
}

TEST_F (ProgramEncoder, TheDialogShowsTheCurrentProgramAndCancelLoadsNothing)
{
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Select XD program");
    // With no program known the field starts at 1. After connecting, it shows the session's 321,
    // not the encoder's 5.
    EXPECT_EQ (window->getTextEditorContents ("number"), "1");
    EXPECT_EQ (window->getNumButtons(), 2);
    press (*window, "Cancel");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    connectAndRead();
    session().currentProgram = 321;
    editor->encoderProgram = 5;
    window = openDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTextEditorContents ("number"), "321");
    press (*window, "Cancel");
    EXPECT_EQ (session().pendingProgram.load(), -1);
    EXPECT_EQ (editor->encoderProgram, 5);
}

// The field has the keyboard with its text selected, so typing replaces it;
// Return loads what it shows, as Load does; Escape cancels.
TEST_F (ProgramEncoder, TheDialogTakesWhatIsTypedAndReturnLoadsIt)
{
    connectAndRead();
    session().currentProgram = 5;

    struct Case { const char* typed; int key; int loaded; };
    const Case cases[] = { { "123", juce::KeyPress::returnKey, 123 }, { "45", juce::KeyPress::escapeKey, -1 },
                           { "", juce::KeyPress::returnKey, 5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        session().pendingProgram = -1;
        editor->encoderProgram = 77;
        editor->encoderProgramMode = false;

        auto* window = openDialog();
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (focusWindow (*window));
        auto* field = window->getTextEditor ("number");
        // The field has the focus with its whole text selected, so the first typed character
        // replaces it.
        EXPECT_TRUE (field->hasKeyboardFocus (false));
        EXPECT_EQ (field->getHighlightedText(), juce::String ("5"));

        typeInto (*window, c.typed, juce::KeyPress (c.key));
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_EQ (session().pendingProgram.load(), c.loaded);
        EXPECT_EQ (editor->encoderProgram, c.loaded > 0 ? c.loaded : 77);
        EXPECT_EQ (editor->encoderProgramMode, c.loaded > 0);
    }
}

TEST_F (ProgramEncoder, TheDialogOutlivesTheEditorHarmlessly)
{
    connectAndRead();
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("number")->setText ("42");

    // The editor is destroyed while the dialog is still open. Pressing Load afterwards closes the
    // dialog and requests no program.
    editor.reset();
    press (*window, "Load");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (session().pendingProgram.load(), -1);
}

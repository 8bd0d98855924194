#include "editor/KestroEditor.h"
#include "processor/KestroProcessor.h"

#include <algorithm>

// The plugin's own function keys. Each one changes the panel's modes or posts
// one request to the session; what came of it shows in the next refresh.

void KestroEditor::editModeClicked()
{
    editPage = ! editPage;
    encoderProgramMode = false;
    hoverText = editPage ? "PLUGIN EDIT PAGE / choose a parameter below" : "PANEL VIEW";
}

void KestroEditor::backupClicked()
{
    session().requestBackup();
    hoverText = "WRITE / export a fresh SysEx backup; hardware preset overwrite is not enabled";
}

void KestroEditor::exitClicked()
{
    editPage = false;
    shiftMode = false;
    selectedStep = -1;
    encoderProgramMode = true;
    encoderProgram = session().currentProgram.load();
    hoverText = "PROGRAM SELECT / turn encoder or double-click for number";
}

void KestroEditor::shiftClicked()
{
    shiftMode = ! shiftMode;
    encoderProgramMode = false;
    updateBindings();
}

void KestroEditor::motionModeClicked()
{
    motionMode = ! motionMode;
    hoverText = motionMode ? "MOTION / saved slot enable flags" : "NOTE / step note on/off flags";
}

void KestroEditor::playClicked()
{
    // Whoever started it, a click while it runs asks for Stop.
    session().requestTransport (! session().transportRunning.load());
    hoverText = "Transport requested / XD external clock settings apply";
}

void KestroEditor::recClicked()
{
    auto& s = session();
    const bool recording = ! s.stepRecordEnabled.load();
    s.stepRecordEnabled.exchange (recording);

    if (! recording)
    {
        hoverText = "STEP REC off";
        return;
    }

    // Notes are recorded with the sequencer stopped, whatever it was doing.
    s.requestTransport (false);
    s.stepRecordStep.exchange (std::max (selectedStep, 0));
    hoverText = "STEP REC / play notes on XD; each note advances one step";
}

void KestroEditor::fxOnClicked()
{
    const auto id = effectBankPrefix() + "_on_off";
    const int row = findParameterIndex (id.toStdString());
    setParameterByIndex (row, 1 - paramValue (id.toRawUTF8()));
}

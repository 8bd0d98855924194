#include "editor/KestroEditor.h"

// Program browsing and the program dialog arrive with the program-encoder change.
void KestroEditor::onEncoderTurn (int) {}
void KestroEditor::showProgramDialog() {}
void KestroEditor::onProgramDialogResult (int, const juce::String&) {}

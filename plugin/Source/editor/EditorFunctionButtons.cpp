#include "editor/KestroEditor.h"

// The function buttons' behaviour arrives with the function-button change.
void KestroEditor::editModeClicked() {}
void KestroEditor::backupClicked() {}
void KestroEditor::exitClicked() {}
void KestroEditor::shiftClicked() {}
void KestroEditor::motionModeClicked() {}
void KestroEditor::playClicked() {}
void KestroEditor::recClicked() {}
void KestroEditor::fxOnClicked() {}

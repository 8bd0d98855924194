#include "editor/KestroEditor.h"

// Step, REST, tempo and octave edits arrive with the sequencer-editing change.
void KestroEditor::stepClicked (int) {}
void KestroEditor::restStep() {}
void KestroEditor::tempoChanged() {}
void KestroEditor::octaveChanged() {}

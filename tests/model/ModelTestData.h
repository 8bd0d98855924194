#pragma once

#include "model/ProgramData.h"

// The real program image shipped in tests/data ("LectroFlute").
ProgramData loadLectroFluteImage();

#pragma once

// The program data model: parameter table, program image and dump codec,
// controller messages with the known hardware state, the edit rules, and the
// reading of typed numbers.
#include "model/ParameterTable.h"
#include "model/ProgramData.h"
#include "model/ControllerMapping.h"
#include "model/ProgramEdits.h"
#include "model/ValueText.h"

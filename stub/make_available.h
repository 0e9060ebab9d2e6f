// Making the file set available: mounted through the kernel extension
// (installing it from the attached package when needed and allowed) or
// extracted into the work directory, with the fallbacks between the two.
#pragma once

#include "stub/run.h"

// Sets run->program_dir. False when the run is to end with its failure
// (already shown).
bool make_available(run_t* run);

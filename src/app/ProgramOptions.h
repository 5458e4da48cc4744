#pragma once

#include "MorvexMainForm.h"

namespace morvex {

// The program's window as the user meets it: the site lists of the program's
// folder and of the user's, then the books installed on the machine; the
// search over all of them, the pages inside Qt help and CHM books included;
// the engine serving those pages; the settings and the session files.
MainFormOptions ProgramOptions(StartupArguments arguments);

}  // namespace morvex

#pragma once

#include <cstdio>

#include "CommandLineOptions.h"

namespace morvex {

// Answers --help, --version or an unknown option: prints on `out` (help and
// version) or `err` (the error and the usage) and returns the exit code. Needs
// no display and no application object: the folders named are those the
// program would use now.
int AnswerOption(const OptionChoice& choice, std::FILE* out, std::FILE* err);

}  // namespace morvex

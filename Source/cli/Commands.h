#pragma once

#include "cli/Options.h"

// The commands, each printing what it did: results on stdout, troubles on stderr,
// plain lines only (nothing redrawn), so a script or a log reads them as they are.
// Each returns the program's exit status.
namespace Commands
{
// Checks who runs the program against what it is asked to do, then runs the command.
int run (const Options& options);
} // namespace Commands

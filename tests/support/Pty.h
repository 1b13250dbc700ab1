#pragma once

// The serial tests' device end: a pseudo-terminal pair whose master the test
// plays, with the waits on a terminal descriptor that go with it.
#include "devsim/PseudoTerminal.h"
#include "devsim/TerminalWaits.h"

using Pty = devsim::PseudoTerminal;
using devsim::ReadFor;
using devsim::WaitForQueued;

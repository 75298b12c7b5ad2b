#pragma once
// The private print server with its PDF queue lives with the simulated site;
// the ticket tests use the same one.

#include "sim/lib/CupsPdfServer.h"

namespace Fakes {
using CupsPdfServer = Sim::CupsPdfServer;
} // namespace Fakes

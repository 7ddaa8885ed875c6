// The repair of a PAR2 join: the slices found wrong or missing rebuilt from
// the recovery slices, in rounds over pieces of the slices that fit a fixed
// memory, written to the output and checked against their hashes.
#pragma once

#include "tools/join/par_work.hpp"

// True when nothing is missing, or every missing slice was rebuilt, written
// and found to hash as the set says. False when there are too few intact
// recovery slices, no choice of them solves, or a plan failed or stopped.
bool RepairSlices(ParWork &work);

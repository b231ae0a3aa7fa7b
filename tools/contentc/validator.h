// Checking that the sources make an issue the program can show.
#pragma once

#include <vector>

#include "source.h"

namespace qx2::contentc {

// Every problem found, in source order; empty when the issue is sound.
std::vector<SourceError> validate(const Issue& issue);

}  // namespace qx2::contentc

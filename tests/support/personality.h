// The kind of PC a test runs on.
#pragma once

#include "platform/personality.h"

namespace qx2::testing {

inline Personality personalityFor(Adapter adapter, bool mouseDriver = true, bool desqview = false) {
    Personality p;
    p.adapter = adapter;
    p.mouseDriver = mouseDriver;
    p.desqview = desqview;
    return p;
}

}  // namespace qx2::testing

/*
 * Compares strictly with the tick, loosely with events, which include the refresh.
 */
#include "frontends/common/quiet_refresh.h"

namespace qx2 {

bool refreshComesFirst(Nanoseconds refreshAt, Nanoseconds nextTickAt, Nanoseconds nextEventAt) {
    return nextTickAt > refreshAt && nextEventAt >= refreshAt;
}

}  // namespace qx2

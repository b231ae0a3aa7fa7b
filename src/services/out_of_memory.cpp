/*
 * Ends the program, giving the timer vector back first so that no tick enters code already
 * unloaded.
 */
#include "services/out_of_memory.h"

#include "console/text.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "services/marquee.h"

namespace qx2 {

void outOfMemory() {
    removeTimerHook();
    mouseReset();
    setTextMode3();
    teletypeString("Out of Memory!\n");
    platform::exitProgram(0);
}

}  // namespace qx2

// Input from the host: the moments the program waits for it, Ctrl-Break, and the mouse
// driver's interrupt.
#include "platform/machine.h"

namespace qx2 {

void Machine::pressCtrlBreak() {
    // The keyboard handler empties the buffer, stores a zero word and flags the break; DOS's
    // int 1Bh handler notes it for its next console check.
    keyboard_.ctrlBreak();
    dos_.noteCtrlBreak();
}

void Machine::inputPoll() {
    // The program asks for input: a moment for the host to deliver some, or to let time pass.
    if (!host_ || interruptDepth_ != 0) return;
    if (printer_.jobOpen()) printer_.endJob();
    const bool waiting = quietPolls_.poll();
    if (waiting && mouse_.inputPending() && !mouseEventDue()) {
        // Waiting, and what it was given last is a release held back for its press: that time
        // passes first, and the release is the program's next input.
        idleUntil(mouse_.eventDueTime());
        quietPolls_.restart();
        return;
    }
    host_->inputIdle(*this, waiting);
    // Input just given is not waited for yet: the program has to take it first.
    // A release held back for its press is not waiting for the program, only for its time.
    if (!keyboard_.empty() || mouseEventDue()) quietPolls_.restart();
    deliverInterrupts();
}

bool Machine::pollForInput() {
    inputPoll();
    return host_ != nullptr;
}

void Machine::deliverMouseEvent() {
    quietPolls_.activity();
    const auto call = mouse_.deliverEvent(now());
    if (!call) return;
    // The driver's interrupt handler calls the program's event handler far.
    pic_.beginService(InterruptController::kMouseLine);
    Regs r = call->regs;
    runInterruptHandler(call->handler, r);
    pic_.endOfInterrupt(InterruptController::kMouseLine);
}

}  // namespace qx2

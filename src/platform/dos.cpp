/*
 * Answers DOS calls chosen by AH, hands out keystrokes and carries Ctrl-C and Ctrl-Break to the
 * program. The key calls check for a pending break, which raises interrupt 0x23; breakInterrupt
 * runs the handler the program set, or ends the program when there is none. Ending finishes the
 * printer job, closes the files and throws ProgramExit.
 */
#include "platform/dos.h"

namespace qx2 {

void Dos::setBreakHandler(void (*handler)()) {
    breakHandler_ = handler;
    breakIgnored_ = false;
}

void Dos::raiseBreakIfPending() {
    bool raise = ctrlBreakPending_ || breakForced_;
    if (!keyboard_.empty() && lowByte(keyboard_.next()) == 0x03 &&
        highByte(keyboard_.next()) != 0) {
        raise = true;
        keyboard_.readKey();
    }
    // While a handler runs, the pending flags are left set, so that break is raised at the first
    // check after it returns.
    if (!raise || inBreakHandler_) return;
    ctrlBreakPending_ = false;
    breakForced_ = false;
    if (!keyboard_.empty() && keyboard_.next() == 0) {
        // Ctrl-Break left a zero word in the buffer; DOS swallows it.
        keyboard_.readKey();
    }
    machine_.raiseInterrupt(0x23);
}

void Dos::breakInterrupt() {
    if (breakIgnored_) return;
    // exitProgram throws, so a null handler is never called below.
    if (!breakHandler_) exitProgram(0);
    inBreakHandler_ = true;
    breakHandler_();
    inBreakHandler_ = false;
}

bool Dos::keyWaiting() {
    machine_.enter(keyTestCost_);
    raiseBreakIfPending();
    if (pendingExtendedScan_ >= 0) return true;
    if (keyboard_.empty()) {
        machine_.pollForInput();
        raiseBreakIfPending();
    }
    return !keyboard_.empty();
}

std::uint8_t Dos::readKey() {
    machine_.enter(keyTestCost_);
    if (pendingExtendedScan_ >= 0) {
        const auto scan = static_cast<std::uint8_t>(pendingExtendedScan_);
        pendingExtendedScan_ = -1;
        return scan;
    }
    for (;;) {
        raiseBreakIfPending();
        if (!keyboard_.empty()) break;
        const bool inputCanCome = machine_.pollForInput();
        // With no input able to come, returning 0 ends a wait that would otherwise go on forever.
        if (!inputCanCome && keyboard_.empty()) return 0;
    }
    const std::uint16_t keystroke = keyboard_.readKey();
    // Extended keys take two reads: scan code 0x3B with a low byte of 0 gives 0 now and 0x3B on
    // the next call, and keyWaiting reports true in between.
    if (lowByte(keystroke) == 0 || lowByte(keystroke) == 0xE0) {
        pendingExtendedScan_ = highByte(keystroke);
        return 0;
    }
    return lowByte(keystroke);
}

void Dos::exitProgram(int status) {
    printer_.endJob();
    files_.closeAll();
    throw ProgramExit{status};
}

void Dos::handleInterrupt(Regs& r) {
    switch (r.ah()) {
        case 0x0B:
            r.setAl(keyWaiting() ? 0xFF : 0x00);
            return;
        case 0x25:
            machine_.setInterruptVector(r.al(), FarPtr{r.dx, r.ds});
            return;
        case 0x35: {
            const FarPtr handler = machine_.interruptVector(r.al());
            r.bx = handler.offset;
            r.es = handler.segment;
            return;
        }
        case 0x2B:
            // Set date. DESQview answers its presence test (CX:DX = 'DESQ') through here.
            if (r.cx == 0x4445 && r.dx == 0x5351 && desqview_) {
                r.ax = 0x0200;  // DESQview 2.0
                r.bx = 0x0200;
                return;
            }
            r.setAl(0xFF);  // an impossible date
            return;
        case 0x30:
            r.ax = 0x0005;  // DOS 5.0
            return;
        case 0x4C:
            exitProgram(r.al());
        default:
            r.carry = true;
            return;
    }
}

}  // namespace qx2

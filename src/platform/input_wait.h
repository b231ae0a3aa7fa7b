// What a service that waits for input asks of the machine: the keyboard BIOS, the mouse driver
// and DOS's console call it when the program asks for input and none is waiting.
#pragma once

namespace qx2 {

class InputWait {
  public:
    virtual ~InputWait() = default;
    // The program asks for input and none is waiting: a moment for the host to deliver some or
    // to let time pass. False when there is no host that could ever give any.
    virtual bool pollForInput() = 0;
    // The program did something besides polling, so its next poll is not idle yet.
    virtual void noteActivity() = 0;
};

}  // namespace qx2

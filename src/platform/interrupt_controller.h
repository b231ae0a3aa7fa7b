// The master interrupt controller (an 8259A) as the BIOS programs it: IRQ 0-7, IRQ 0 first,
// requests held in the IRR until taken into service (ISR), the mask in the IMR, and the end of
// each interrupt told to it by the handler.
#pragma once

#include <cstdint>

namespace qx2 {

class InterruptController {
  public:
    static constexpr std::uint16_t kCommandPort = 0x20;
    static constexpr std::uint16_t kMaskPort = 0x21;
    static constexpr int kTimerLine = 0;
    static constexpr int kMouseLine = 4;  // a serial mouse on COM1

    // A device raises its line; a request already waiting stays one request.
    void request(int line);
    // Whether the line is neither masked nor in service, so that a request on it may be taken.
    bool accepts(int line) const;
    // Takes the line's waiting request into service, if there is one and the line accepts it.
    bool acknowledge(int line);
    // A handler that raises no request of its own in the IRR (the mouse driver's) marks its
    // service.
    void beginService(int line);
    // Non-specific end of interrupt: the highest-priority interrupt in service ends.
    void endOfInterrupt();
    // Specific end of interrupt.
    void endOfInterrupt(int line);

    // Port 20h reads the IRR, or the ISR after OCW3 has asked for it; a write of 20h is the
    // end of interrupt. Port 21h is the mask.
    std::uint8_t readCommand() const { return readInService_ ? inService_ : requests_; }
    void writeCommand(std::uint8_t value);
    std::uint8_t readMask() const { return mask_; }
    void writeMask(std::uint8_t value) { mask_ = value; }

    std::uint8_t requests() const { return requests_; }
    std::uint8_t inService() const { return inService_; }

  private:
    static std::uint8_t bit(int line) { return static_cast<std::uint8_t>(1u << line); }

    std::uint8_t requests_ = 0;
    std::uint8_t inService_ = 0;
    std::uint8_t mask_ = 0;
    bool readInService_ = false;
};

}  // namespace qx2

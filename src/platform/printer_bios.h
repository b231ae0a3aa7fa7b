// The printer BIOS (int 17h) over LPT1, the only printer port the machine has, which it names in
// the data area at power-on.
#pragma once

#include <cstdint>

#include "platform/bios_data.h"
#include "platform/input_wait.h"
#include "platform/printer_port.h"
#include "platform/types.h"

namespace qx2 {

class PrinterBios {
  public:
    static constexpr std::uint8_t kNoPrinter = 0x30;  // selected and out of paper: no port there
    static constexpr std::uint8_t kRetries = 20;      // the busy-wait count before a time-out

    PrinterBios(PrinterPort& port, InputWait& input, BiosDataArea& data)
        : port_(port), input_(input), data_(data) {}

    // LPT1's port the first of the three in the data area, the others empty, and the time-out.
    void powerOn();

    // Function 00h: prints one byte; the status after it.
    std::uint8_t print(int printer, std::uint8_t byte);
    // Functions 01h (initialise) and 02h: the status.
    std::uint8_t status(int printer);
    // Decodes the registers of an int 17h call.
    void handleInterrupt(Regs& r);

  private:
    PrinterPort& port_;
    InputWait& input_;
    BiosDataArea& data_;
};

}  // namespace qx2

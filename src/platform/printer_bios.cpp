/*
 * Answers int 17h by passing bytes and status requests for printer 0 to the printer port and
 * refusing other printer numbers with kNoPrinter.
 */
#include "platform/printer_bios.h"

namespace qx2 {

void PrinterBios::powerOn() {
    data_.setWord(bda::kPrinterPorts, PrinterPort::kDataPort);
    data_.setWord(bda::kPrinterPorts + 2, 0);
    data_.setWord(bda::kPrinterPorts + 4, 0);
    data_.setByte(bda::kPrinterTimeout, kRetries);
}

std::uint8_t PrinterBios::print(int printer, std::uint8_t byte) {
    if (printer != 0) return kNoPrinter;
    // Noted before the byte goes out, and only for the printer that exists.
    input_.noteActivity();
    return port_.print(byte);
}

std::uint8_t PrinterBios::status(int printer) {
    return printer != 0 ? kNoPrinter : port_.status();
}

void PrinterBios::handleInterrupt(Regs& r) {
    switch (r.ah()) {
        case 0x00:
            r.setAh(print(r.dx, r.al()));
            return;
        case 0x01:
        case 0x02:
            r.setAh(status(r.dx));
            return;
        default:
            // For other functions printer 0 leaves AH as it was.
            if (r.dx != 0) r.setAh(kNoPrinter);
            return;
    }
}

}  // namespace qx2

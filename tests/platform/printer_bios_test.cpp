// The printer BIOS alone: LPT1 is the only printer, named in the data area at power-on, and
// printing counts as the program working.
#include "platform/printer_bios.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_input_wait.h"

namespace qx2 {
namespace {

TEST(PrinterBios, OnlyTheFirstPrinterIsThere) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("qx2-printer-bios-test-" + std::to_string(::getpid()));
    struct Case {
        std::uint16_t ax;
        std::uint16_t dx;  // the printer
        std::uint8_t ah;   // the status it answers
        const char* printed;
    };
    const Case cases[] = {
        {0x0041, 0, 0xD0, "A"},
        {0x0041, 1, PrinterBios::kNoPrinter, ""},
        {0x0100, 0, 0x90, ""},
        {0x0200, 0, 0x90, ""},
        {0x0200, 2, PrinterBios::kNoPrinter, ""},
        {0x0300, 0, 0x03, ""},  // no such function: AH as it was
        {0x0300, 1, PrinterBios::kNoPrinter, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "AX " << c.ax << " DX " << c.dx);
        std::filesystem::remove(path);
        PrinterPort port;
        port.connect(path.string());
        testing::FakeInputWait input;
        std::array<std::uint8_t, bda::kSize> bytes{};
        BiosDataArea data(bytes.data());
        PrinterBios bios(port, input, data);
        Regs r;
        r.ax = c.ax;
        r.dx = c.dx;
        bios.handleInterrupt(r);
        EXPECT_EQ(r.ah(), c.ah);
        port.endJob();
        std::stringstream printed;
        printed << std::ifstream(path).rdbuf();
        EXPECT_EQ(printed.str(), c.printed);
        EXPECT_EQ(input.activity, *c.printed ? 1 : 0);
    }
    std::filesystem::remove(path);
}

TEST(PrinterBios, PowerOnNamesLpt1AloneInTheDataArea) {
    std::array<std::uint8_t, bda::kSize> bytes;
    bytes.fill(0xEE);
    BiosDataArea data(bytes.data());
    PrinterPort port;
    testing::FakeInputWait input;
    PrinterBios bios(port, input, data);
    bios.powerOn();
    EXPECT_EQ(data.word(bda::kPrinterPorts), 0x378);
    EXPECT_EQ(data.word(bda::kPrinterPorts + 2), 0);  // no LPT2
    EXPECT_EQ(data.word(bda::kPrinterPorts + 4), 0);  // no LPT3
    EXPECT_EQ(data.byte(bda::kPrinterTimeout), PrinterBios::kRetries);
}

}  // namespace
}  // namespace qx2

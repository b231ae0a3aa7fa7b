// The terminal shows the colours the monitor shows: for every adapter and every attribute, the
// colours and underline of the terminal's cell are those of the scan-out's dots.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "frontends/terminal/screen_model.h"
#include "platform/machine.h"
#include "platform/scanout.h"

namespace qx2::terminal {
namespace {

struct ColourCase {
    Adapter adapter;
    std::uint8_t mode;
    bool blink;       // attribute bit 7 blinks (else it brightens the background)
    bool displayOff;  // the attribute controller shows only the overscan colour
};

void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << adapterName(c.adapter) << " mode " << int(c.mode) << (c.blink ? " blinking" : " bright")
         << (c.displayOff ? " display off" : "");
}

// Text mode `c.mode` with attribute a on cell a, each holding a left half block: its left dots
// show the foreground, its right dots the background. The cursor is off.
std::unique_ptr<Machine> attributeScreen(const ColourCase& c) {
    Personality personality;
    personality.adapter = c.adapter;
    auto m = std::make_unique<Machine>(personality, std::make_unique<VirtualClock>());
    m->videoBios().setMode(c.mode);
    m->videoBios().setCursorShape(0x2000);
    if (!c.blink) {
        if (m->video().egaClass()) {
            m->videoBios().setBlink(false);
        } else {
            m->outPort(c.adapter == Adapter::mda ? 0x3B8 : 0x3D8, 0x09);  // mode select, bit 5 off
        }
    }
    const std::uint32_t text = c.mode == 7 ? 0xB0000 : 0xB8000;
    for (std::uint32_t a = 0; a < 256; ++a) {
        m->writeByte(text + a * 2, 0xDD);
        m->writeByte(text + a * 2 + 1, static_cast<std::uint8_t>(a));
    }
    if (c.displayOff) {
        const std::uint16_t status = c.mode == 7 ? 0x3BA : 0x3DA;
        m->inPort(status);
        m->outPort(0x3C0, 0x11);  // overscan colour, with bit 5 clear: display off
        m->outPort(0x3C0, 0x05);
    }
    m->clock().spend(m->video().timing().frame);  // past a latch point
    m->video().advanceTo(m->now());
    return m;
}

std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v);
    return text;
}

TEST(TerminalColours, EqualTheScanOutsForEveryAdapterAndAttribute) {
    const ColourCase cases[] = {
        {Adapter::vga, 3, true, false},      {Adapter::vga, 3, false, false},
        {Adapter::vga, 3, true, true},       {Adapter::vga, 7, false, false},
        {Adapter::vgaMono, 3, true, false},  {Adapter::vgaMono, 3, false, false},
        {Adapter::vgaMono, 7, true, false},  {Adapter::vgaMono, 7, false, false},
        {Adapter::vgaMono, 7, true, true},   {Adapter::ega, 3, true, false},
        {Adapter::ega, 3, false, false},     {Adapter::ega, 3, true, true},
        {Adapter::ega, 7, false, false},     {Adapter::ega, 7, false, true},
        {Adapter::mcga, 3, true, false},     {Adapter::mcga, 3, false, false},
        {Adapter::cga, 3, true, false},      {Adapter::cga, 3, false, false},
        {Adapter::mda, 7, true, false},      {Adapter::mda, 7, false, false},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        const auto m = attributeScreen(c);
        // Refresh 0: blinking characters are in their shown half.
        const DisplayFrame& frame = m->displayAt(0);
        const Picture picture = scanOut(frame);
        ScreenModel screen;
        buildScreen(frame, 80, 25, screen);
        const int cellWidth = picture.width / 80;
        const int charHeight = picture.height / screen.height;
        ASSERT_EQ(screen.width, 80);
        std::string wrong;
        for (int a = 0; a < 256; ++a) {
            const int x = a % 80, y = a / 80;
            // A scan line inside the glyph, away from the underline.
            const int line = y * charHeight + 3;
            const std::uint32_t fg =
                picture.pixels[static_cast<std::size_t>(line * picture.width + x * cellWidth + 1)];
            const std::uint32_t bg =
                picture.pixels[static_cast<std::size_t>(line * picture.width + x * cellWidth + 6)];
            // The half block's right dots are lit only by an underline.
            const int underline = y * charHeight + frame.underlineLine;
            const bool underlined =
                fg != bg && frame.underlineLine < charHeight &&
                picture.pixels[static_cast<std::size_t>(underline * picture.width +
                                                        x * cellWidth + 6)] == fg;
            const Cell& cell = screen.at(x, y);
            const std::string name = " attribute " + hex(static_cast<std::uint32_t>(a)).substr(4);
            if (cell.fg != fg || cell.bg != bg) {
                wrong += name + ": terminal " + hex(cell.fg) + " on " + hex(cell.bg) +
                         ", monitor " + hex(fg) + " on " + hex(bg) + ";";
            }
            if (cell.underline != underlined) {
                wrong += name + (underlined ? ": underlined" : ": not underlined") +
                         " on the monitor only;";
            }
        }
        EXPECT_EQ(wrong, "");
    }
}

}  // namespace
}  // namespace qx2::terminal

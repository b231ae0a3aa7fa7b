// Terminal input: turns the bytes a terminal sends (characters, escape sequences for the
// editing and function keys, SGR mouse reports, answers to our queries) into PC keystrokes and
// pointer events; the wheel becomes Up and Down keystrokes. It knows nothing of file descriptors: bytes come from a ByteSource, so tests
// feed it strings, split wherever they like.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/keys.h"
#include "frontends/common/wheel_keys.h"

namespace qx2::terminal {

struct InputEvent {
    enum class Type {
        key,          // `key`: a keystroke for the BIOS buffer
        ctrlBreak,    // the break (Ctrl+\)
        mouse,        // `x`, `y`: cell (0-based) or pixel position; `buttons`, `shift` held
        modeReport,   // answer to a DEC private mode query: `mode`, `value` (DECRPM Ps)
        cellSize,     // the terminal's cell size in pixels: `x` wide, `y` high
    };
    Type type = Type::key;
    KeyStroke key;
    int x = 0, y = 0;
    bool pixels = false;       // mouse: x/y are pixels (SGR-Pixels), not cells
    std::uint8_t buttons = 0;  // mouse: bit 0 left, 1 right, 2 middle (the driver's order)
    std::uint8_t shift = 0;    // mouse: BIOS shift-state bits for Shift, Ctrl, Alt
    int mode = 0, value = 0;

    friend bool operator==(const InputEvent& a, const InputEvent& b) {
        return a.type == b.type && a.key.scanCode == b.key.scanCode &&
               a.key.ascii == b.key.ascii && a.key.isBreak == b.key.isBreak && a.x == b.x &&
               a.y == b.y && a.pixels == b.pixels && a.buttons == b.buttons &&
               a.shift == b.shift && a.mode == b.mode && a.value == b.value;
    }
};

// Something that hands over the bytes that have arrived, waiting at most `timeoutMs`
// (0: only what is there, negative: until something comes). Returns false at end of input.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool read(std::string& out, int timeoutMs) = 0;
};

class InputParser {
public:
    // `escapeTimeoutMs`: how long an ESC with nothing after it waits before it is the Esc key
    // (more bytes within that time make it the start of a sequence or an Alt prefix).
    explicit InputParser(int escapeTimeoutMs) : escapeTimeoutMs_(escapeTimeoutMs) {}

    // Bytes that arrived at `nowMs` (a monotonic millisecond count).
    void feed(std::string_view bytes, std::uint64_t nowMs);
    // Time passes: a pending lone ESC or unfinished sequence whose wait is over is resolved.
    void expire(std::uint64_t nowMs);
    // When expire() has something to do, if anything is pending.
    std::optional<std::uint64_t> deadline() const;
    // Reads what `source` has within `timeoutMs` (shortened to the pending deadline) and
    // parses it. Returns false at end of input.
    bool pump(ByteSource& source, int timeoutMs, std::uint64_t (*nowMs)());

    // Whether mouse reports carry pixels (SGR-Pixels is on) rather than cells.
    void setPixelMouse(bool on) { pixelMouse_ = on; }
    // Whether the terminal's Meta (Alt) key sets the eighth bit of the character typed, as
    // xterm does unless it sends an ESC prefix: then U+0080-U+00FF, or a byte 80h-FFh that is
    // not UTF-8, is Alt with the character of the lower seven bits ('\xE1' Alt+A). Otherwise
    // they are text typed (U+00E1 'á'; a byte that is not UTF-8 is taken as Latin-1).
    void setEighthBitIsMeta(bool on) { eighthBitIsMeta_ = on; }

    std::vector<InputEvent> take();

private:
    void parse(bool final);
    bool waiting() const { return !pending_.empty() || skipping_; }
    // Each tries to decode one item at the front of `in`; returns the bytes used, 0 if more
    // are needed.
    std::size_t decodeOne(std::string_view in, bool final);
    std::size_t decodeEscape(std::string_view in, bool final);
    std::size_t decodeCsi(std::string_view in, std::size_t start, bool final, bool alt);
    std::size_t decodeSs3(std::string_view in, std::size_t start, bool final, bool alt);
    // Drops what is left of an over-long sequence; returns the bytes used.
    std::size_t skipRest(std::string_view in);
    void namedKey(std::string_view name, int modifierParam, bool alt);
    void character(char32_t ch, bool alt);
    // A character from U+0080 to U+00FF, or a byte that is not UTF-8.
    void eighthBitCharacter(char32_t ch, bool alt);

    int escapeTimeoutMs_;
    std::string pending_;
    std::uint64_t pendingSince_ = 0;
    std::vector<InputEvent> events_;
    std::uint8_t mouseButtons_ = 0;
    WheelKeys wheel_;
    bool pixelMouse_ = false;
    bool eighthBitIsMeta_ = false;
    bool skipping_ = false;  // inside a sequence too long to be one we know: dropping it
};

}  // namespace qx2::terminal

// The BIOS keyboard buffer and int 16h. The buffer is the BIOS's: 16 words from 001Eh in the
// data area, head and tail pointers beside it, and one slot always left free, so it holds 15
// keystrokes. A keystroke is a word: scan code high, character low.
#pragma once

#include <cstdint>

#include "platform/bios_data.h"
#include "platform/input_wait.h"
#include "platform/types.h"

namespace qx2 {

class KeyboardBios {
  public:
    static constexpr int kCapacity = (bda::kKeyboardBufferEnd - bda::kKeyboardBuffer) / 2 - 1;

    KeyboardBios(BiosDataArea& data, InputWait& input) : data_(data), input_(input) {}

    // The buffer empty, its bounds in the data area.
    void powerOn();

    // ---- The keyboard's own interrupt handler, fed by the host.
    // Stores a keystroke; when the buffer is full the BIOS beeps and drops it (false).
    bool store(std::uint8_t scanCode, std::uint8_t ascii);
    // Ctrl-Break empties the buffer, stores a zero word and sets the break flag.
    void ctrlBreak();
    void setShiftFlags(std::uint8_t flags) { data_.setByte(bda::kShiftFlags, flags); }

    // ---- The buffer as the BIOS and DOS look at it.
    bool empty() const { return data_.word(bda::kKeyboardHead) == data_.word(bda::kKeyboardTail); }
    // The keystroke at the head, which must be there.
    std::uint16_t next() const { return data_.word(data_.word(bda::kKeyboardHead)); }

    // ---- int 16h.
    // Functions 00h and 10h: waits for a keystroke and takes it; 0 when no input can come.
    std::uint16_t readKey();
    // Functions 01h and 11h: the keystroke that waits, left in the buffer (polls first when
    // there is none).
    bool keyWaiting(std::uint16_t& keystroke);
    // Functions 02h and 12h.
    std::uint8_t shiftFlags() const { return data_.byte(bda::kShiftFlags); }
    // Decodes the registers of an int 16h call.
    void handleInterrupt(Regs& r);

  private:
    static std::uint16_t following(std::uint16_t slot);

    BiosDataArea& data_;
    InputWait& input_;
};

}  // namespace qx2

// The mouse driver (int 33h) over the host's pointer. The host gives absolute positions in the
// driver's coordinates and the buttons held; they queue as events that the driver takes on its
// interrupt (IRQ 4), keeping position and buttons and naming the program's event handler to
// call for the conditions it asked for.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/input_wait.h"
#include "platform/types.h"

namespace qx2 {

class MouseDriver {
  public:
    // A press is never lost to a program that polls the buttons: function 3 reports it until the
    // program has read the buttons once after the press came, and for at least
    // kMinimumPressHold (a serial mouse sends a press and its release a packet apart); only
    // then does the release follow, to function 3 and the event handler alike. A press the
    // program does not read within kUnreadPressLimit is let go then.
    static constexpr Nanoseconds kMinimumPressHold = 25'000'000;
    static constexpr Nanoseconds kUnreadPressLimit = 100'000'000;

    // The present range and granularity, for front ends that map host pointers.
    struct Range {
        int minX, maxX, minY, maxY, granularityX, granularityY;
    };
    struct Status {
        std::uint8_t buttons;
        int x, y;
    };
    // A call of the program's event handler: AX the condition, BX the buttons, CX, DX the
    // position.
    struct HandlerCall {
        FarPtr handler;
        Regs regs;
    };

    // `present` false: no driver is loaded and int 33h points at an IRET.
    MouseDriver(bool present, const BiosDataArea& data, InputWait& input)
        : present_(present), data_(data), input_(input) {}

    bool present() const { return present_; }

    // ---- The host's pointer.
    void move(int x, int y);
    void setButtons(std::uint8_t buttons);
    // Input given but not yet delivered to the driver.
    bool inputPending() const { return !events_.empty(); }
    // When the oldest queued event may be delivered: a release waits for its press to have
    // been seen. Only while input is pending.
    Nanoseconds eventDueTime() const;
    bool eventDue(Nanoseconds now) const { return inputPending() && eventDueTime() <= now; }
    // The driver's interrupt: takes the oldest queued event; the handler call it leads to.
    std::optional<HandlerCall> deliverEvent(Nanoseconds now);

    Range range() const;
    bool handlerInstalled() const { return installed_ && handlerMask_ != 0; }

    // ---- int 33h.
    // Function 0: the driver set up for the present video mode; the number of buttons.
    int reset();
    // Function 3. Every press delivered so far has now been seen; after the reading the host
    // is asked for input (what it gives shows at the next reading).
    Status readStatus();
    // Function 4: kept inside the ranges and on the granularity.
    void setPosition(int x, int y);
    // Functions 7 and 8: the limits in either order.
    void setHorizontalRange(int a, int b);
    void setVerticalRange(int a, int b);
    // Function 0Ch: the program's handler and the conditions it wants.
    void setEventHandler(std::uint16_t conditions, FarPtr handler);
    // Decodes the registers of an int 33h call; without a driver they stay as they are.
    void handleInterrupt(Regs& r);

  private:
    struct HostEvent {
        bool move;
        int x, y;
        std::uint8_t buttons;
    };

    int snap(int v, int lo, int hi) const;

    bool present_;
    const BiosDataArea& data_;
    InputWait& input_;

    bool installed_ = false;
    int x_ = 320, y_ = 100;
    int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
    int granularity_ = 8;
    std::uint8_t buttons_ = 0;
    std::uint16_t handlerMask_ = 0;
    FarPtr handler_;
    Nanoseconds pressedAt_[3] = {};   // when each button's present press was delivered
    std::uint8_t unreadPresses_ = 0;  // delivered presses function 3 has not yet reported

    int hostX_ = 320, hostY_ = 100;
    std::uint8_t hostButtons_ = 0;
    std::deque<HostEvent> events_;
};

}  // namespace qx2

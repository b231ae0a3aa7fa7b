#include "platform/machine.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qx2 {
namespace {

// Where the BIOS's own handlers live; the vector table points at these.
constexpr FarPtr kBiosTimerHandler{0xFEA5, 0xF000};
constexpr FarPtr kBiosReturn{0xFF53, 0xF000};  // a bare IRET
constexpr FarPtr kDosBreakHandler{0x0100, 0x0070};

constexpr std::uint16_t kColourInputStatusPort = 0x3DA;
constexpr std::uint16_t kMonoInputStatusPort = 0x3BA;
constexpr std::uint8_t kVerticalRetrace = 0x08;  // input status bit 3

}  // namespace

Machine::Machine(const Personality& personality, std::unique_ptr<Clock> clock)
    : personality_(personality),
      clock_(std::move(clock)),
      virtualClock_(dynamic_cast<VirtualClock*>(clock_.get())),
      memory_(kMemorySize, 0),
      bda_(memory_.data() + bda::kLinear),
      video_(personality.adapter),
      videoBios_(personality.adapter, video_, *this, bda_),
      timerBios_(bda_),
      keyboard_(bda_, *this),
      printerBios_(printer_, *this, bda_),
      mouse_(personality.mouseDriver, bda_, *this),
      dos_(keyboard_, printer_, *this,
           {.desqview = personality.desqview,
            .heapStart = kFirstProgramSegment,
            .heapLimit = personality.heapLimit,
            .keyTestCost = costs_.keyTest}) {
    powerOn();
}

Machine::~Machine() {
    if (current_ == this) current_ = nullptr;
}

void Machine::spendOnVideoWritesByteByByte(std::size_t bytes) {
    // The host's clock lets short costs pass as the host's own speed: byte by byte.
    for (std::size_t i = 0; i < bytes; ++i) clock_->spend(costs_.videoWrite);
}

// The address space in pieces that are each conventional memory, display memory or ROM, with
// the wrap at 1 MiB: the same bytes in the same places as byte by byte.
template <typename Piece>
void Machine::eachRegion(std::uint32_t linear, std::size_t count, Piece piece) {
    while (count > 0) {
        linear &= 0xFFFFF;
        const std::uint32_t end = linear < 0xA0000 ? 0xA0000 : linear < 0xC0000 ? 0xC0000
                                                                                 : 0x100000;
        const std::size_t run = std::min<std::size_t>(count, end - linear);
        piece(linear, run);
        linear += static_cast<std::uint32_t>(run);
        count -= run;
    }
}

void Machine::writeBlockInRegions(std::uint32_t linear, const std::uint8_t* bytes,
                                  std::size_t count) {
    eachRegion(linear, count, [&](std::uint32_t at, std::size_t run) {
        if (at < 0xA0000) {
            std::memcpy(&memory_[at], bytes, run);
        } else if (at < 0xC0000) {
            spendOnVideoWrites(run);
            video_.writeBlock(at, bytes, run);
            noteVideoWrite();
        }
        bytes += run;
    });
}

void Machine::fillBlock(std::uint32_t linear, std::uint8_t value, std::size_t count) {
    eachRegion(linear, count, [&](std::uint32_t at, std::size_t run) {
        if (at < 0xA0000) {
            std::memset(&memory_[at], value, run);
        } else if (at < 0xC0000) {
            spendOnVideoWrites(run);
            for (std::size_t i = 0; i < run; ++i) {
                video_.writeMemory(at + static_cast<std::uint32_t>(i), value);
            }
            noteVideoWrite();
        }
    });
}

void Machine::readBlockInRegions(std::uint32_t linear, std::uint8_t* bytes,
                                 std::size_t count) const {
    eachRegion(linear, count, [&](std::uint32_t at, std::size_t run) {
        if (at < 0xA0000 || at >= 0xC0000) {
            std::memcpy(bytes, &memory_[at], run);
        } else {
            video_.readBlock(at, bytes, run);
        }
        bytes += run;
    });
}

FarPtr Machine::interruptVector(std::uint8_t vector) const {
    return {readWord(vector * 4u), readWord(vector * 4u + 2)};
}

void Machine::setInterruptVector(std::uint8_t vector, FarPtr handler) {
    writeWord(vector * 4u, handler.offset);
    writeWord(vector * 4u + 2, handler.segment);
}

void Machine::powerOn() {
    // The vector table: the BIOS timer handler at 08h, IRETs elsewhere, DOS's break handler.
    for (int v = 0; v < 256; ++v) {
        setInterruptVector(static_cast<std::uint8_t>(v), v == 0x08   ? kBiosTimerHandler
                                                         : v == 0x23 ? kDosBreakHandler
                                                                     : kBiosReturn);
    }
    code_.place(kBiosTimerHandler, [this](Regs&) { biosTimerHandler(); });
    code_.place(kBiosReturn, [](Regs&) {});
    code_.place(kDosBreakHandler, [this](Regs&) { dos_.breakInterrupt(); });

    // BIOS data area.
    keyboard_.powerOn();
    printerBios_.powerOn();
    timerBios_.powerOn(personality_.startSecondsOfDay);
    const bool mono = isMonochrome(personality_.adapter);
    const std::uint16_t display = mono ? bda::kEquipmentMono80 : bda::kEquipmentColour80;
    bda_.setWord(bda::kEquipment, static_cast<std::uint16_t>(bda::kEquipmentDiskette | display));

    // The display as DOS leaves it: the BIOS mode set, then a prompt. The program starts from
    // there.
    videoBios_.setMode(mono ? 0x07 : 0x03);
    for (const char c : std::string_view("C:\\HOLLOW>QX#2\r\n")) {
        videoBios_.writeTeletype(static_cast<std::uint8_t>(c));
    }
    videoBios_.forgetChanges();
    displayChanged_ = false;
    consoleStartRow_ = highByte(bda_.word(bda::cursorPosition(0)));
    quietPolls_ = QuietPolls{};  // the power-on's own writes are not the program's
}

// ---- Time and interrupts.

void Machine::updateTimer() {
    if (timer_.tickPassed(now())) pic_.request(InterruptController::kTimerLine);
}

Nanoseconds Machine::nextEventTime() const {
    Nanoseconds t = IntervalTimer::nextTickAt(now());
    if (mouse_.inputPending()) t = std::min(t, std::max(now(), mouse_.eventDueTime()));
    return std::min(t, hostDeadline_);
}

void Machine::idleUntil(Nanoseconds deadline) {
    while (now() < deadline) {
        const Nanoseconds step = std::min(deadline, nextEventTime());
        if (step > now()) clock_->idleUntil(step);
        deliverInterrupts();
        if (mouseEventDue() && interruptFlag_) continue;
        if (step >= deadline) break;
    }
    deliverInterrupts();
}

void Machine::deliverAndNoteQuietTime() {
    deliverDueInterrupts();
    quietUntil_ = std::min(timer_.nextTickDue(), hostDeadline_);
}

void Machine::deliverDueInterrupts() {
    updateTimer();
    if (now() >= hostDeadline_ && host_ && interruptDepth_ == 0) {
        hostDeadline_ = ~Nanoseconds{0};
        host_->deadlineReached(*this);
    }
    if (dos_.breakForced() && interruptDepth_ == 0) [[unlikely]] dos_.raiseBreakIfPending();
    while (interruptFlag_ && interruptDepth_ == 0) {
        if (pic_.acknowledge(InterruptController::kTimerLine)) {
            Regs r;
            dispatchVector(0x08, r);
            continue;
        }
        if (mouseEventDue() && pic_.accepts(InterruptController::kMouseLine)) {
            deliverMouseEvent();
            continue;
        }
        break;
    }
}

void Machine::dispatchVector(std::uint8_t vector, Regs& regs) {
    runInterruptHandler(interruptVector(vector), regs);
}

void Machine::runInterruptHandler(FarPtr handler, Regs& regs) {
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    ++interruptDepth_;
    struct Restore {
        Machine& m;
        bool flag;
        ~Restore() {
            --m.interruptDepth_;
            m.interruptFlag_ = flag;  // IRET restores the flags
        }
    } restore{*this, savedFlag};
    code_.call(handler, regs);
}

void Machine::raiseInterrupt(std::uint8_t vector) {
    Regs r;
    dispatchVector(vector, r);
}

void Machine::biosTimerHandler() {
    // The BIOS counts the tick, calls the user timer hook, and ends the interrupt.
    timerBios_.tick();
    Regs r;
    dispatchVector(0x1C, r);
    pic_.endOfInterrupt();
}

void Machine::disableInterrupts() {
    enter(0);
    interruptFlag_ = false;
}

void Machine::enableInterrupts() {
    interruptFlag_ = true;
    enter(0);
}

void Machine::busyWait(std::uint32_t iterations) {
    noteActivity();
    const Nanoseconds total =
        static_cast<Nanoseconds>(iterations) * personality_.busyIterationNs;
    const Nanoseconds end = now() + total;
    // Interrupts fall due during the loop and run at their time.
    while (now() < end) {
        const Nanoseconds step = std::min(end, nextEventTime());
        if (step > now()) clock_->spend(step - now());
        deliverInterrupts();
        if (step >= end) break;
    }
}

void Machine::waitingFor(Nanoseconds duration) {
    // A wait for a count of the timer's clocks ends a little before `duration` of the clock
    // (a millisecond of 1193 clocks is 0.99985 ms): passes before this keep finding too little.
    const Nanoseconds early = duration / 64 + 100'000;
    pollingUnfinishedUntil_ = duration > early ? now() + duration - early : 0;
    lastPass_ = passLength_ = 0;
    // On the host's clock, sleep through the wait but for its last stretch, with interrupts
    // and the host's deadlines delivered at their times; the program's own polls then find the
    // moment. On the virtual clock the polls run (see pollingPass), so that runs stay the same.
    if (virtualClock_ || !interruptFlag_ || interruptDepth_ > 0) return;
    const Nanoseconds polledEnd = clock_->wakeMargin();
    if (duration <= polledEnd) return;
    idleUntil(now() + duration - polledEnd);
}

void Machine::pollingPass() {
    if (!virtualClock_) return;
    Nanoseconds t = now();
    const Nanoseconds length = lastPass_ ? t - lastPass_ : 0;
    // Two passes alike in length, and nothing waiting: the passes that would start and end
    // before anything falls due and before the wait can be over leave only their time behind.
    if (length != 0 && length == passLength_ && interruptFlag_ && interruptDepth_ == 0 &&
        !portObserver_ && pic_.requests() == 0 && !mouse_.inputPending() && !dos_.breakForced()) {
        const Nanoseconds limit = std::min(quietUntil_, pollingUnfinishedUntil_);
        if (limit > t + length) {
            virtualClock_->spend((limit - t - 1) / length * length);
            t = now();
        }
    }
    passLength_ = length;
    lastPass_ = t;
}

FarPtr Machine::codeAddress(const std::function<void(Regs&)>& code, const void* identity) {
    return code_.addressOf(code, identity);
}

void Machine::callInterruptHandler(FarPtr address) {
    enter(costs_.portAccess);
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    Regs r;
    code_.call(address, r);
    interruptFlag_ = savedFlag;
}

// ---- Ports.

std::uint8_t Machine::inPort(std::uint16_t port) {
    enter(costs_.portAccess);
    switch (port) {
        case InterruptController::kCommandPort: return pic_.readCommand();
        case InterruptController::kMaskPort: return pic_.readMask();
        case IntervalTimer::kChannel0Port: return timer_.readCount(now());
        case PrinterPort::kStatusPort: return printer_.status();
        default: break;
    }
    if (video_.handlesPort(port)) {
        const std::uint8_t value = video_.readPort(port, now());
        if ((port == kColourInputStatusPort || port == kMonoInputStatusPort) && !virtualClock_) {
            pacer_.statusRead((value & kVerticalRetrace) != 0, video_.nextRetraceEdge(now()),
                              nextEventTime());
        }
        return value;
    }
    return 0xFF;
}

void Machine::pollRetrace(std::uint16_t port, bool inRetrace) {
    while (((inPort(port) & kVerticalRetrace) != 0) != inRetrace) {
        if (virtualClock_) {
            skipUnchangedStatusReads(port);
        } else if (sleepToRetraceEdge(port)) {
            // The bit has changed while the machine slept. The sync pulse lasts only 64 us,
            // which a host that wakes late may have let pass: the program, polling all along,
            // would have seen it.
            if (inRetrace) return;
        }
    }
}

bool Machine::sleepToRetraceEdge(std::uint16_t port) {
    if (!video_.handlesPort(port) || dos_.breakForced()) return false;
    const Nanoseconds edge = video_.nextRetraceEdge(now());
    // Ticks, mouse events and the host's deadlines before the edge come at their times (or,
    // when the host woke the machine past the edge, right after the wait).
    while (now() < edge) {
        const Nanoseconds step = std::min(edge, nextEventTime());
        if (step > now()) clock_->idleUntil(step);
        if (step >= edge || now() >= edge) break;
        deliverInterrupts();
        if (dos_.breakForced()) return false;
    }
    // A host deadline that passed while the host had the machine sleep too long comes as long
    // after the edge as it was meant to: what the program does on seeing the bit (such as
    // setting the colours of the coming picture) comes before it, as it would have in time.
    const Nanoseconds late = now() - edge;
    if (late > 0 && hostDeadline_ > edge && hostDeadline_ <= now()) {
        hostDeadline_ += late;
        quietUntil_ = std::min(timer_.nextTickDue(), hostDeadline_);
    }
    return true;
}

void Machine::skipUnchangedStatusReads(std::uint16_t port) {
    // The reads at now + j * cost, for every j with now + j * cost before the next retrace edge
    // and the next moment something may be delivered, would each take their time, deliver
    // nothing and read the same retrace bit: the same run as reading them one by one.
    const Nanoseconds cost = costs_.portAccess;
    if (cost == 0 || !video_.handlesPort(port) || pic_.requests() != 0 || mouse_.inputPending() ||
        dos_.breakForced()) {
        return;
    }
    const Nanoseconds t = now();
    const Nanoseconds until = std::min(quietUntil_, video_.nextRetraceEdge(t));
    if (until <= t + cost) return;
    virtualClock_->spend((until - t - 1) / cost * cost);
}

void Machine::writeOtherPort(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case InterruptController::kCommandPort:
            pic_.writeCommand(value);
            return;
        case InterruptController::kMaskPort:
            pic_.writeMask(value);
            deliverInterrupts();  // an unmasked request is taken right after the OUT
            return;
        case IntervalTimer::kControlPort:
            // Channel 0's counter latch: on the host's clock, a program latching over and over
            // is waiting for a moment to pass.
            if ((value & 0xF0) == 0x00 && !virtualClock_) pacer_.timerLatched();
            timer_.writeControl(value, now());
            return;
        default:
            break;
    }
    if (video_.handlesPort(port)) {
        video_.writePort(port, value, now());
        displayChanged_ = true;
    }
}

// ---- Software interrupts.

void Machine::interrupt(std::uint8_t vector, Regs& regs) {
    enter(costs_.serviceCall);
    switch (vector) {
        case 0x10: noteActivity(); videoBios_.handleInterrupt(regs); break;
        case 0x16: keyboard_.handleInterrupt(regs); break;
        case 0x17: printerBios_.handleInterrupt(regs); break;
        case 0x21: dos_.handleInterrupt(regs); break;
        case 0x33: mouse_.handleInterrupt(regs); break;
        default: dispatchVector(vector, regs); break;
    }
}

}  // namespace qx2

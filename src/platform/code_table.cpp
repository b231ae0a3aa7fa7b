/*
 * Keeps callable code under linear addresses: handlers are placed at a given address or handed a
 * generated one, and `call` looks them up the same way.
 */
#include "platform/code_table.h"

namespace qx2 {

void CodeTable::place(FarPtr at, Code code) {
    code_[at.linear()] = std::move(code);
}

FarPtr CodeTable::addressOf(const Code& code, const void* identity) {
    const auto found = byIdentity_.find(identity);
    if (found != byIdentity_.end()) return found->second;
    const FarPtr address{nextOffset_, segment_};
    // Offsets step by 0x10: the first identity gets 0x0010, the second 0x0020.
    nextOffset_ = static_cast<std::uint16_t>(nextOffset_ + 0x10);
    code_[address.linear()] = code;
    byIdentity_[identity] = address;
    return address;
}

bool CodeTable::call(FarPtr at, Regs& regs) {
    const auto it = code_.find(at.linear());
    if (it == code_.end()) return false;
    it->second(regs);
    return true;
}

}  // namespace qx2

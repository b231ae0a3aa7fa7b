/*
 * Hands out whole paragraphs from a map ordered by segment, which lets one pass find the lowest
 * gap that fits.
 */
#include "platform/dos_heap.h"

#include <algorithm>

namespace qx2 {

FarPtr DosHeap::allocate(std::size_t bytes) {
    if (bytes == 0 || inUse_ + bytes > limit_) return {};
    // Rounded up: 17 bytes take 2 paragraphs, while inUse_ and the limit count the 17.
    const auto paragraphs = static_cast<std::uint32_t>((bytes + 15) / 16);
    std::uint32_t candidate = start_;
    for (const auto& [segment, size] : blocks_) {
        if (candidate + paragraphs <= segment) break;
        candidate = std::max<std::uint32_t>(candidate, segment + (size + 15) / 16);
    }
    // A block may end exactly at kEndSegment.
    if (candidate + paragraphs > kEndSegment) return {};
    blocks_[static_cast<std::uint16_t>(candidate)] = static_cast<std::uint32_t>(bytes);
    inUse_ += bytes;
    return {0, static_cast<std::uint16_t>(candidate)};
}

void DosHeap::release(FarPtr block) {
    auto it = blocks_.find(block.segment);
    if (it == blocks_.end() || block.offset != 0) return;
    inUse_ -= it->second;
    blocks_.erase(it);
}

}  // namespace qx2

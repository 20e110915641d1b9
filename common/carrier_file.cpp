#include "common/carrier_file.h"

#include "core/carrier.h"
#include "platform/files.h"

namespace veil::common {

platform::Bytes readCarrierTail(const platform::Text& path, std::uint64_t* fileSize)
{
    // Most texts are short: one read of the last 64 KiB finds their marker.
    std::size_t want = 64 * 1024;
    platform::Bytes tail;
    std::uint64_t ignored = 0;
    std::uint64_t& size = fileSize ? *fileSize : ignored;
    for (;;) {
        size = 0;
        if (!platform::readFileTail(path, want, tail, &size)) {
            size = 0;
            return {};
        }
        if (tail.size() >= size)
            return tail; // the whole file
        const core::CarrierKind kind = core::classifyCarrier(tail);
        if (kind == core::CarrierKind::None)
            return tail;
        // The last marker of a whole file lies in any tail that holds one at all.
        const std::string_view marker = kind == core::CarrierKind::Plain ? core::FieldSep : core::SealedOpen;
        if (core::findLastBytes(tail, marker) != core::npos)
            return tail;
        want = want > size / 4 ? std::size_t(size) : want * 4;
    }
}

} // namespace veil::common

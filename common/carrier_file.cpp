/*
 * Opens the file and gives core::readCarrier a reader that fetches byte ranges on demand, so only
 * the parts the layout needs are read; the reason for any failure goes to `failure`.
 */
#include "common/carrier_file.h"

namespace veil::common {

std::optional<core::CarrierRead> readCarrier(const platform::Text& path, core::ImageWalk walk,
                                             std::string* failure)
{
    platform::FileReader file;
    platform::IoResult problem;
    if (problem = file.open(path); problem) {
        const auto read = [&](std::uint64_t offset, std::size_t length, core::Bytes& out) {
            problem = file.readAt(offset, length, out);
            return problem.ok;
        };
        if (auto carrier = core::readCarrier(read, file.size(), walk))
            return carrier;
        // Every read succeeded yet no carrier came out, so the recorded reason is that the file
        // changed rather than a read error.
        if (problem)
            problem = platform::IoResult{false, "The file changed while it was read"};
    }
    if (failure)
        *failure = problem.reason;
    return std::nullopt;
}

} // namespace veil::common

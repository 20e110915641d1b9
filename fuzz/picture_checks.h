#pragma once
// What must hold when the canvas takes arbitrary bytes as a picture: shared by the fuzz
// target (at its small decode budget) and the test that runs its slow regression files
// once at the programs' own limit.
#include <optional>
#include <string>
#include <string_view>

namespace veil::fuzz {

// Probes `bytes` as the canvas does and, when accepted, decodes them at full size and
// at a small scaled size, under the allocation limit in force; reads the Exif
// orientation as the Windows decoder does. The first invariant broken, said in words,
// or nullopt:
// - the probe's answer fits the limit at the smallest scale any format decodes at (an
//   eighth each way);
// - a decode agrees with the probe (no picture where the probe refused, the probed size
//   where it accepted); a scaled decode has the size asked for; nothing decoded is
//   bigger than the limit;
// - the Exif orientation is 1 to 8, and where the JPEG's Exif block is well formed
//   beyond doubt, the Windows reader and Qt's read the same orientation from it.
std::optional<std::string> brokenPictureInvariant(std::string_view bytes);

} // namespace veil::fuzz

#pragma once
// Picture files in a scratch folder, as the programs' tests make them: a small JPEG,
// bare or with a plain or sealed trailer. Names are stored-code-page texts, as the
// programs hold paths, joined by the system's rules; the files' own names are their
// UTF-8 form.
#include "core/carrier.h"
#include "core/seal.h"
#include "platform/files/files.h"
#include "testing/fixtures.h"
#include "testing/stored_paths.h"

#include <string>
#include <string_view>

namespace veil::testing {

// A picture's own bytes: a small JPEG, the same for every test.
inline const std::string& pictureBytes()
{
    static const std::string bytes = tinyJpeg(24, 16);
    return bytes;
}

class PictureFiles {
  public:
    ScratchDir dir;

    // The scratch folder as the programs hold it.
    std::string folder() const { return storedPathOf(dir.path()); }
    std::string path(std::string_view name) const { return platform::joinPath(folder(), name); }
    std::string write(std::string_view name, std::string_view bytes) const
    {
        const std::string stored = path(name);
        writeFile(fileOf(stored), bytes);
        return stored;
    }
    std::string bare(std::string_view name = "photo.jpg") const { return write(name, pictureBytes()); }
    std::string plain(std::string_view text, std::string_view name = "photo.jpg") const
    {
        return write(name, pictureBytes() + core::buildPlainTrailer(text));
    }
    std::string sealed(std::string_view text, std::string_view password,
                       std::string_view name = "photo.jpg") const
    {
        return write(name, pictureBytes() + core::sealText(text, password));
    }
    static std::string read(const std::string& path) { return readFile(fileOf(path)); }
};

} // namespace veil::testing

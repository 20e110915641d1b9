// The fixtures that need a toolkit on Linux, made by hand on Windows: the tests
// built there link neither Qt nor libjpeg.
#include "testing/fixtures.h"

#include <windows.h>

#include <aclapi.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace veil::testing {

namespace {

// Appends bits most significant first, stuffing a zero after every FF byte as the
// entropy-coded data of a JPEG requires.
class BitWriter {
  public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = std::uint8_t(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8)
                flush();
        }
    }
    void finish()
    {
        while (filled_ != 0)
            put(1, 1); // padding with one-bits, as the format asks
    }

  private:
    void flush()
    {
        out_.push_back(char(byte_));
        if (byte_ == 0xFF)
            out_.push_back('\0');
        byte_ = 0;
        filled_ = 0;
    }
    std::string& out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

void segment(std::string& out, std::uint8_t marker, const std::string& body)
{
    out += '\xFF';
    out += char(marker);
    out += char((body.size() + 2) >> 8);
    out += char((body.size() + 2) & 0xFF);
    out += body;
}

} // namespace

// A greyscale baseline JPEG whose 8x8 blocks are flat: each block carries only its
// average (the DC value), so the coder needs the standard DC table and a one-code AC
// table holding end-of-block. Blocks step through four shades so the picture is not
// blank.
std::string tinyJpeg(int width, int height)
{
    std::string out("\xFF\xD8", 2);
    segment(out, 0xDB, std::string(1, '\0') + std::string(64, '\x01')); // quantisation: all 1
    std::string frame;
    frame += '\x08';
    frame += char(height >> 8);
    frame += char(height & 0xFF);
    frame += char(width >> 8);
    frame += char(width & 0xFF);
    frame += std::string("\x01\x01\x11\x00", 4);
    segment(out, 0xC0, frame);
    // The standard luminance DC table: code lengths, then categories 0..11.
    const std::string dcCounts("\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00", 16);
    std::string dc(1, '\x00');
    dc += dcCounts;
    for (int c = 0; c <= 11; ++c)
        dc += char(c);
    segment(out, 0xC4, dc);
    std::string ac(1, '\x10');
    ac += std::string("\x01", 1) + std::string(15, '\0');
    ac += '\0'; // the one symbol: end of block, code "0"
    segment(out, 0xC4, ac);
    segment(out, 0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));

    // The DC table's codes for categories 0..11 (length, bits).
    static const std::pair<int, std::uint32_t> dcCode[12] = {
        {2, 0b00},   {3, 0b010},   {3, 0b011},    {3, 0b100},     {3, 0b101},      {3, 0b110},
        {4, 0b1110}, {5, 0b11110}, {6, 0b111110}, {7, 0b1111110}, {8, 0b11111110}, {9, 0b111111110}};
    BitWriter bits(out);
    int previous = 0;
    const int blocksWide = (width + 7) / 8;
    const int blocksHigh = (height + 7) / 8;
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            const int dcValue = (((bx + by) % 4) * 64 - 96) * 8; // block means 32..224
            const int diff = dcValue - previous;
            previous = dcValue;
            int category = 0;
            for (int magnitude = diff < 0 ? -diff : diff; magnitude != 0; magnitude >>= 1)
                ++category;
            bits.put(dcCode[category].second, dcCode[category].first);
            if (category != 0) {
                const int value = diff > 0 ? diff : diff + (1 << category) - 1;
                bits.put(std::uint32_t(value), category);
            }
            bits.put(0, 1); // end of block
        }
    }
    bits.finish();
    out += "\xFF\xD9";
    return out;
}

// One 32-bit image with an empty mask: a bitmap header giving twice the height (image
// and mask), the pixels bottom-up, then the mask's rows.
std::string tinyIco(int width, int height)
{
    const auto put = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::string image;
    put(image, 40, 4);
    put(image, std::uint32_t(width), 4);
    put(image, std::uint32_t(height * 2), 4);
    put(image, 1, 2);
    put(image, 32, 2);
    image.append(24, '\0');
    for (int i = 0; i < width * height; ++i)
        image += std::string("\xDC\x78\x14\xFF", 4); // blue, green, red, alpha
    const int maskRow = (width + 31) / 32 * 4;
    image.append(std::size_t(maskRow * height), '\0');
    std::string out("\0\0\1\0\1\0", 6);
    out += char(width >= 256 ? 0 : width);
    out += char(height >= 256 ? 0 : height);
    out += std::string("\0\0\1\0\x20\0", 6); // no palette, one plane, 32 bits
    put(out, std::uint32_t(image.size()), 4);
    put(out, 22, 4);
    return out + image;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // A read-only file left by a failed test would block the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void setEnvironment(const char* name, const char* value)
{
    // An empty value removes a variable on Windows, as nullptr does here.
    _putenv_s(name, value ? value : "");
}

const char* userFolderVariable()
{
    return "LOCALAPPDATA";
}

// Windows has no immutable flag: a file is made read-only with setReadOnly, and a
// folder's read-only attribute does not stop new files in it.
bool setImmutable(const std::filesystem::path&, bool)
{
    return false;
}

bool setReadOnly(const std::filesystem::path& path, bool on)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const DWORD wanted =
        on ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesW(path.c_str(), wanted) != 0;
}

namespace {

// Whether a new file can be made in `folder` now; it goes again at once.
bool takesNewFiles(const std::filesystem::path& folder)
{
    const HANDLE probe =
        CreateFileW((folder / L"veil-probe.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(probe);
    return true;
}

// Gives `folder` an explicit list of `entries` beside what it inherits.
bool setExplicitEntries(const std::filesystem::path& folder, std::vector<EXPLICIT_ACCESSW>& entries)
{
    PACL acl = nullptr;
    if (SetEntriesInAclW(ULONG(entries.size()), entries.data(), nullptr, &acl) != ERROR_SUCCESS)
        return false;
    std::wstring name = folder.wstring();
    const DWORD error = SetNamedSecurityInfoW(
        name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    return error == ERROR_SUCCESS;
}


// The folder's list grants the user and the system alone, inherited by what is made
// inside: a list emptied instead lets everyone in under Wine, which turns a missing
// list into the Unix mode 0777.
std::optional<std::string> keepToTheUser(const std::filesystem::path& folder)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "cannot read the user's token";
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool named = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!named)
        return "cannot name the user in an access-control entry";
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
        return "cannot name the system in an access-control entry";
    std::vector<EXPLICIT_ACCESSW> entries(2);
    const PSID sids[] = {reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, system};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].grfAccessPermissions = GENERIC_ALL;
        entries[i].grfAccessMode = SET_ACCESS;
        entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entries[i].Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
        entries[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }
    PACL acl = nullptr;
    DWORD error = SetEntriesInAclW(ULONG(entries.size()), entries.data(), nullptr, &acl);
    if (error == ERROR_SUCCESS) {
        std::wstring name = folder.wstring();
        error = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, acl, nullptr);
        LocalFree(acl);
    }
    FreeSid(system);
    if (error != ERROR_SUCCESS)
        return "cannot keep the folder to the user";
    return std::nullopt;
}
} // namespace

// A scratch folder holds only what it inherits; undoing gives it that back.
std::optional<std::string> refuseNewFiles(const std::filesystem::path& folder, bool on)
{
    std::vector<EXPLICIT_ACCESSW> entries;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (on) {
        if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
            return "cannot name everyone in an access-control entry";
        EXPLICIT_ACCESSW deny{};
        deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
        deny.grfAccessMode = DENY_ACCESS;
        deny.grfInheritance = NO_INHERITANCE;
        deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        deny.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
        entries.push_back(deny);
    }
    const bool set = setExplicitEntries(folder, entries);
    if (everyone)
        FreeSid(everyone);
    if (!on)
        return set ? std::nullopt
                   : std::optional<std::string>("cannot give the folder its inherited rights back");
    if (!set)
        return "cannot set an access-control entry on the folder";
    if (takesNewFiles(folder)) {
        std::vector<EXPLICIT_ACCESSW> none;
        setExplicitEntries(folder, none);
        if (runningUnderWine())
            return "Wine does not enforce a folder's access-control list: a folder denying everyone "
                   "new files still takes them";
        return "a folder whose access-control list denies everyone new files still takes them here";
    }
    return std::nullopt;
}

std::optional<std::string> letEveryoneWrite(const std::filesystem::path& folder, bool on)
{
    if (!on)
        return keepToTheUser(folder);
    std::vector<EXPLICIT_ACCESSW> entries;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return "cannot name everyone in an access-control entry";
    EXPLICIT_ACCESSW grant{};
    grant.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    grant.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    entries.push_back(grant);
    const bool set = setExplicitEntries(folder, entries);
    // Whether the folder's list now holds that grant: some systems take the call and
    // keep nothing.
    bool kept = false;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = folder.wstring();
    if (set && GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     &dacl, nullptr, &descriptor) == ERROR_SUCCESS &&
        dacl != nullptr) {
        for (DWORD i = 0; i < dacl->AceCount && !kept; ++i) {
            void* entry = nullptr;
            if (!GetAce(dacl, i, &entry))
                break;
            const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            kept = ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (ace->Mask & FILE_ADD_FILE) &&
                   EqualSid(PSID(const_cast<DWORD*>(&ace->SidStart)), everyone);
        }
    }
    if (descriptor)
        LocalFree(descriptor);
    FreeSid(everyone);
    if (!set)
        return "cannot set an access-control entry on the folder";
    if (!kept)
        return runningUnderWine() ? "Wine keeps no access-control list on a folder"
                                  : "the folder did not keep its access-control entry";
    return std::nullopt;
}

std::optional<std::string> giveToAnotherUser(const std::filesystem::path&)
{
    return "giving a file to another account takes the restore privilege, which a test does not have";
}

std::filesystem::path ownExecutable()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            throw std::runtime_error("cannot find the test program's own file");
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void writeQuittingProgram(const std::filesystem::path& path)
{
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), UINT(system.size())));
    if (system.empty())
        throw std::runtime_error("cannot find the system folder");
    std::filesystem::copy_file(std::filesystem::path(system) / L"rundll32.exe", path,
                               std::filesystem::copy_options::overwrite_existing);
}

bool runningUnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::optional<std::string> symlinksUnavailable()
{
    if (runningUnderWine())
        return "Wine 8 implements CreateSymbolicLinkW as a stub that makes no link";
    return std::nullopt;
}

} // namespace veil::testing

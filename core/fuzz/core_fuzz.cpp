// Arbitrary bytes through everything that reads a file or a cipher text, with the
// cheap invariants each result must keep. Input layout: one byte gives the
// password length (mod 32), then the password, then the file.
#include "core/carrier.h"
#include "core/cipher.h"
#include "core/seal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace veil::core;

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "invariant failed at line %d: %s\n", __LINE__, #cond);                      \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// How many bytes the lenient decoder must give: per group 1 when the third
// character is (or inherits) "=", else 2 when the fourth is, else 3.
std::size_t expectedDecodedLength(std::string_view text)
{
    bool pad[4] = {false, false, false, false};
    std::size_t n = 0;
    for (std::size_t g = 0; g < text.size() / 4; ++g) {
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[4 * g + j];
            if (c == '=') {
                pad[j] = true;
            } else if (isBase64Char(c)) {
                pad[j] = false;
            }
        }
        n += pad[2] ? 1 : pad[3] ? 2 : 3;
    }
    return n;
}

void checkCarrier(std::string_view file)
{
    const CarrierKind kind = classifyCarrier(file);
    FUZZ_CHECK((kind == CarrierKind::Sealed) == endsWith(file, SealedMark));
    FUZZ_CHECK((kind == CarrierKind::Plain) == (!endsWith(file, SealedMark) && endsWith(file, PlainMark)));

    const Text plain = extractPlainText(file);
    FUZZ_CHECK(plain.find('\0') == Text::npos);
    FUZZ_CHECK(plain.size() <= file.size());
    {
        // The text stands right behind the last FieldSep (or at the start).
        const std::size_t sep = findLastBytes(file, FieldSep);
        const std::size_t start = sep == npos ? 0 : sep + FieldSep.size();
        FUZZ_CHECK(file.substr(start, plain.size()) == plain);
    }

    const Text cipher = extractSealedCipher(file);
    FUZZ_CHECK(cipher.find('\0') == Text::npos);
    FUZZ_CHECK(cipher.find('&') == Text::npos);
    FUZZ_CHECK(cipher.find('%') == Text::npos);
    if (!cipher.empty()) {
        const std::size_t open = findLastBytes(file, SealedOpen);
        const std::size_t start = open == npos ? 0 : open + 1;
        FUZZ_CHECK(file.substr(start, cipher.size()) == cipher);
    }

    const std::string_view kept = stripPlainTrailer(file);
    FUZZ_CHECK(kept.data() == file.data() && kept.size() <= file.size());
    if (kind != CarrierKind::Plain) {
        FUZZ_CHECK(kept.size() == file.size());
    } else if (kept.size() < file.size()) {
        FUZZ_CHECK(file.substr(kept.size(), FieldSep.size()) == FieldSep);
        FUZZ_CHECK(findLastBytes(file, FieldSep) == kept.size());
    }

    // A new trailer behind the kept bytes reads back as what was written.
    const Bytes resaved = Bytes(kept) + buildPlainTrailer("new");
    FUZZ_CHECK(extractPlainText(resaved) == "new");
}

void checkCipher(std::string_view text, std::string_view password)
{
    const Bytes raw = base64Decode(text);
    FUZZ_CHECK(raw.size() == expectedDecodedLength(text));
    const Bytes plain = decodebin(text, password, Cast256Algorithm);
    FUZZ_CHECK(plain.size() == base64Decode(textView(text)).size());
    FUZZ_CHECK(decodebin(text, password, 7).empty());

    // Whatever the bytes, encoding and decoding give them back.
    if (!text.empty()) {
        const Text sealed = encodebin(text, password, Cast256Algorithm);
        FUZZ_CHECK(sealed.size() == 4 * ((text.size() + 2) / 3));
        FUZZ_CHECK(decodebin(sealed, password, Cast256Algorithm) == text);
        FUZZ_CHECK(base64Decode(base64Encode(text)) == text);
    }
}

void checkUnseal(std::string_view data, std::string_view password)
{
    const std::string_view typed = textView(password);

    // The check itself, on the bytes as if they were a decryption.
    const UnsealResult direct = checkSealedPayload(data, password);
    const std::string_view d = textView(data);
    if (direct.accepted) {
        FUZZ_CHECK(endsWith(d, typed));
        FUZZ_CHECK(d == direct.text + Text(FieldSep) + Text(typed));
        FUZZ_CHECK(isCharStart(d, direct.text.size()));
        // For a password without a "●" of its own the text is what the split at
        // the last "●" gives.
        if (findLastChar(typed, FieldSep) == npos) {
            const SealedParts parts = splitSealedPayload(d);
            FUZZ_CHECK(parts.text == direct.text && parts.password == typed);
        }
    } else {
        FUZZ_CHECK(direct.text.empty());
    }

    // The split puts the pieces back together.
    const SealedParts parts = splitSealedPayload(data);
    const std::size_t sep = findLastChar(d, FieldSep);
    if (sep == npos) {
        FUZZ_CHECK(parts.text.empty() && parts.password == d);
    } else {
        FUZZ_CHECK(parts.text + Text(FieldSep) + parts.password == d);
    }

    // Unsealing the data as a file: accepted only with a matching decryption.
    const UnsealResult r = unsealText(data, password);
    if (r.accepted) {
        const Bytes decrypted = decodebin(extractSealedCipher(data), password, Cast256Algorithm);
        FUZZ_CHECK(textView(decrypted) == r.text + Text(FieldSep) + Text(typed));
    } else {
        FUZZ_CHECK(r.text.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const std::size_t pwLength = size == 0 ? 0 : bytes[0] % 32;
    const std::string_view rest = input.substr(size == 0 ? 0 : 1);
    const std::string_view password = rest.substr(0, pwLength);
    const std::string_view file = rest.substr(password.size());

    checkCarrier(file);
    checkCipher(file, password);
    checkUnseal(file, password);

    // Sealing what we were given opens again with the same password, unless the
    // text ends in half a character, whose lead byte then swallows the separator.
    const Text text(textView(file));
    const Bytes payload = text + Text(FieldSep) + Text(textView(password));
    const UnsealResult sealed = unsealText(Bytes(file) + sealText(text, password), password);
    FUZZ_CHECK(sealed.accepted == isCharStart(payload, text.size()));
    FUZZ_CHECK(!sealed.accepted || sealed.text == text);
    return 0;
}

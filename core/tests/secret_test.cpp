// A Secret's buffers are zero when they are given back: seen through the release
// observer, the only view of memory about to be freed.
#include "core/secret.h"

#include "core/carrier.h"
#include "core/cipher.h"
#include "core/seal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace veil::core {
namespace {

// One record per buffer handed to the release observer: its address, and whether every byte was
// zero at that moment.
struct Released {
    const void* buffer;
    bool zero;
};

// Shared by every test in this file; SetUp empties it, so each test sees only the releases it
// caused.
std::vector<Released> released;

// Runs just before a buffer is freed, so the bytes are read here and only the address is kept, for
// matching against held buffers later, never for reading.
void noteRelease(const char* buffer, std::size_t size)
{
    released.push_back({buffer, std::all_of(buffer, buffer + size, [](char c) { return c == '\0'; })});
}

class SecretTest : public ::testing::Test {
  protected:
    // Cleared before the observer is set, so no release from an earlier test counts against this
    // one.
    void SetUp() override
    {
        released.clear();
        observeSecretReleases(noteRelease);
    }
    // Unset after each test, so later releases, such as those of static data, are not recorded.
    void TearDown() override { observeSecretReleases(nullptr); }

    // Every buffer given back so far was wiped, and every one in `held` was given back.
    static void expectAllWiped(const std::set<const void*>& held)
    {
        // With nothing released, the checks below would pass on nothing.
        ASSERT_FALSE(released.empty()) << "no buffer was given back";
        for (const Released& r : released)
            EXPECT_TRUE(r.zero) << "a buffer was given back with its bytes in it";
        // A set of addresses lets each held buffer count as given back whatever the order of
        // releases, and however often an address was reused.
        std::set<const void*> given;
        for (const Released& r : released)
            given.insert(r.buffer);
        for (const void* buffer : held)
            EXPECT_TRUE(given.count(buffer)) << "a buffer the secret held was not given back through the wipe";
    }
};

const std::string password = "correct horse battery staple";

// What one case does to a secret holding `password`; it notes each buffer it sees the
// secret hold (`watch`), and what the secret must hold afterwards.
struct Change {
    const char* name;
    // Gets `watch` so a case can report buffers that exist only for a moment, such as each one a
    // growing secret moves through.
    std::function<void(Secret&, const std::function<void(const Secret&)>& watch)> apply;
    std::string after;
    friend void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }
};

class SecretChanges : public SecretTest, public ::testing::WithParamInterface<Change> {};

TEST_P(SecretChanges, EveryBufferIsWipedBeforeItIsGivenBack)
{
    // Every distinct buffer address seen; each must appear among the releases once the secret is
    // gone.
    std::set<const void*> held;
    const auto watch = [&](const Secret& s) {
        // A secret without a buffer, such as one moved from, has nothing to give back.
        if (s.data() != nullptr)
            held.insert(s.data());
    };
    {
        // In its own scope, so that the destructor has run and released the last buffer before
        // expectAllWiped looks.
        Secret s(password);
        watch(s);
        GetParam().apply(s, watch);
        // The buffer the change left behind is released by the destructor and must be wiped too.
        watch(s);
        EXPECT_EQ(s.view(), GetParam().after);
    }
    expectAllWiped(held);
}

INSTANTIATE_TEST_SUITE_P(
    Secret, SecretChanges,
    ::testing::Values(
        Change{"destroyed", [](Secret&, auto&) {}, password},
        Change{"cleared", [](Secret& s, auto&) { s.clear(); }, ""},
        Change{"grownByteByByte",
               [](Secret& s, auto& watch) {
                   // 200 bytes on top of the 28-byte password grow the secret past its first
                   // buffer; watching after each byte records every buffer it moves through.
                   for (int i = 0; i < 200; ++i) {
                       s.push_back(char('a' + i % 26));
                       watch(s);
                   }
               },
               password + [] {
                   std::string more;
                   for (int i = 0; i < 200; ++i)
                       more += char('a' + i % 26);
                   return more;
               }()},
        Change{"appendedToItself",
               [](Secret& s, auto& watch) {
                   // The appended view points into the secret itself; each append doubles it, so
                   // 28 bytes become 56, then 112, four copies.
                   s.append(s.view());
                   watch(s);
                   s.append(s.view());
               },
               password + password + password + password},
        Change{"shortened", [](Secret& s, auto&) { s.resize(7); }, password.substr(0, 7)},
        Change{"lengthened", [](Secret& s, auto&) { s.resize(password.size() + 100); },
               password + std::string(100, '\0')},
        Change{"copiedOver",
               [](Secret& s, auto& watch) {
                   // The longer value needs a bigger buffer, so the assignment must give s's old
                   // one back through the wipe.
                   Secret other("another, longer password than the first one, to need a new buffer");
                   watch(other);
                   s = other;
               },
               "another, longer password than the first one, to need a new buffer"},
        Change{"movedOver",
               [](Secret& s, auto& watch) {
                   Secret other("x");
                   watch(other);
                   // s's own buffer goes on the move, and must be given back wiped.
                   s = std::move(other);
               },
               "x"},
        Change{"movedAway",
               [](Secret& s, auto&) {
                   // The moved-to secret is released at the end of this lambda; s is left empty,
                   // as `after` expects.
                   Secret elsewhere(std::move(s));
                   EXPECT_EQ(elsewhere.view(), password);
               },
               ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A std::string's bytes after wipe, read through the buffer it still owns.
struct Held {
    const char* name;
    std::string value;
    friend void PrintTo(const Held& h, std::ostream* os) { *os << h.name; }
};

class WipedStrings : public ::testing::TestWithParam<Held> {};

TEST_P(WipedStrings, WipeZeroesTheWholeBufferAndEmptiesTheString)
{
    std::string s = GetParam().value;
    // Buffer and capacity are taken before the wipe, so that afterwards the spare room beyond the
    // size is checked too, not just the text.
    const char* buffer = s.data();
    const std::size_t capacity = s.capacity();
    ASSERT_GE(capacity, s.size());
    wipe(s);
    EXPECT_TRUE(s.empty());
    // If wipe had moved the string to another buffer, the old one would already be freed; this
    // stops before reading it.
    ASSERT_EQ(s.data(), buffer) << "the buffer must stay the string's, not be given back unwiped";
    EXPECT_TRUE(std::all_of(buffer, buffer + capacity, [](char c) { return c == '\0'; }));
}

TEST_P(WipedStrings, TakenMovesTheBytesAndWipesTheSource)
{
    std::string s = GetParam().value;
    const char* buffer = s.data();
    const std::size_t capacity = s.capacity();
    const Secret secret = Secret::taken(std::move(s));
    EXPECT_EQ(secret.view(), GetParam().value);
    EXPECT_TRUE(s.empty()); // NOLINT(bugprone-use-after-move): taken leaves it wiped
    EXPECT_TRUE(std::all_of(buffer, buffer + capacity, [](char c) { return c == '\0'; }));
}

INSTANTIATE_TEST_SUITE_P(Secret, WipedStrings,
                         ::testing::Values(Held{"inTheSmallStringBuffer", "pw"},
                                           Held{"onTheHeap", std::string(100, 'p')},
                                           Held{"grownWithSpareRoom",
                                                [] {
                                                    // Reserving 500 leaves at least 460 spare bytes
                                                    // after the 40 written, which must be zero as well.
                                                    std::string s(40, 'q');
                                                    s.reserve(500);
                                                    return s;
                                                }()}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sealing and unsealing hold the payload (text, separator, password) in clear: it
// must pass through a wiped buffer, whatever the outcome.
struct Use {
    const char* name;
    std::function<void()> run;
    friend void PrintTo(const Use& u, std::ostream* os) { *os << u.name; }
};

class PayloadUses : public SecretTest, public ::testing::WithParamInterface<Use> {};

TEST_P(PayloadUses, LeaveNoClearPayloadBehind)
{
    // No particular buffer is required here, only that at least one was released and all released
    // ones were zero.
    GetParam().run();
    expectAllWiped({});
}

// Built during static initialisation, before any SetUp sets the observer, so its own releases are
// never recorded.
const Bytes sealedFile = "picture" + sealText("the text", "pw");

INSTANTIATE_TEST_SUITE_P(
    Secret, PayloadUses,
    ::testing::Values(Use{"seal", [] { EXPECT_FALSE(sealText("the text", "pw").empty()); }},
                      Use{"unsealRight", [] { EXPECT_TRUE(unsealText(sealedFile, "pw").accepted); }},
                      Use{"unsealWrong", [] { EXPECT_FALSE(unsealText(sealedFile, "pW").accepted); }},
                      Use{"decodeSecret",
                          [] {
                              // The cipher is taken from the whole file, and decodeSecret must
                              // return the same bytes that decodebin does.
                              const Text cipher = extractSealedCipher(sealedFile);
                              EXPECT_EQ(decodeSecret(cipher, "pw", Cast256Algorithm).view(),
                                        decodebin(cipher, "pw", Cast256Algorithm));
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace veil::core

#pragma once
// Bytes that must not outlive their use: a password, a key, a payload that holds a
// password. A std::string leaves copies behind: its small-string buffer inside the
// object, and the old buffer each time it grows, both given back unwiped. A Secret
// keeps its bytes on the heap only and overwrites every buffer with zeros before it
// lets it go: when it grows, is cleared, assigned, moved over or destroyed.
#include <cstddef>
#include <string>
#include <string_view>

namespace veil::core {

class Secret {
  public:
    Secret() noexcept = default;
    explicit Secret(std::string_view bytes);
    // The bytes of a string handed over from elsewhere (an edit box, a converter),
    // which is then wiped, its spare capacity and small-string buffer included.
    static Secret taken(std::string&& from);

    Secret(const Secret& other);
    Secret& operator=(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();

    // Every core function takes the bytes as a view.
    std::string_view view() const noexcept { return {data_ == nullptr ? "" : data_, size_}; }
    operator std::string_view() const noexcept { return view(); }
    const char* data() const noexcept { return data_; }
    // For a decryption in place; valid until the next change of size.
    char* data() noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    void append(std::string_view bytes);
    void push_back(char c) { append(std::string_view(&c, 1)); }
    // Keeps the first `n` bytes (those past them are wiped), or adds zero bytes.
    void resize(std::size_t n);
    // Wipes the bytes and gives the buffer back.
    void clear() noexcept;

    friend bool operator==(const Secret& a, const Secret& b) noexcept { return a.view() == b.view(); }

  private:
    void reserve(std::size_t capacity);
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Overwrites `n` bytes at `bytes` with zeros, in a way the compiler keeps even when
// the memory is not read again (a buffer on the stack about to go out of scope).
void wipeBytes(void* bytes, std::size_t n) noexcept;

// Overwrites all of `s`'s buffer with zeros (the bytes past its size and the
// small-string buffer too) and leaves it empty.
void wipe(std::string& s) noexcept;

// Called with every buffer a Secret gives back, after it was wiped and before it is
// freed; for tests, which have no other way to see freed memory. Null: none.
using ReleaseObserver = void (*)(const char* buffer, std::size_t size);
void observeSecretReleases(ReleaseObserver observer) noexcept;

} // namespace veil::core

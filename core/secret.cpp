#include "core/secret.h"

#include <cryptopp/misc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace veil::core {

namespace {

std::atomic<ReleaseObserver> releaseObserver{nullptr};

void release(char* buffer, std::size_t capacity) noexcept
{
    if (buffer == nullptr)
        return;
    wipeBytes(buffer, capacity);
    if (const ReleaseObserver observer = releaseObserver.load())
        observer(buffer, capacity);
    delete[] buffer;
}

} // namespace

Secret::Secret(std::string_view bytes)
{
    append(bytes);
}

Secret Secret::taken(std::string&& from)
{
    Secret secret;
    try {
        secret.append(from);
    } catch (...) {
        wipe(from);
        throw;
    }
    wipe(from);
    return secret;
}

Secret::Secret(const Secret& other)
{
    append(other.view());
}

Secret& Secret::operator=(const Secret& other)
{
    if (this != &other) {
        Secret copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

Secret::~Secret()
{
    clear();
}

void Secret::reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    // Doubling keeps appends one byte at a time (a typed password) linear.
    const std::size_t grown = std::max({capacity, capacity_ * 2, std::size_t(32)});
    char* bigger = new char[grown];
    if (size_ > 0)
        std::memcpy(bigger, data_, size_);
    std::memset(bigger + size_, 0, grown - size_);
    release(data_, capacity_);
    data_ = bigger;
    capacity_ = grown;
}

void Secret::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (bytes.size() > capacity_ - size_) {
        if (bytes.size() > std::size_t(-1) / 4 - size_)
            throw std::bad_alloc();
        // `bytes` may lie in this buffer: keep its offset across the move.
        const bool inside = data_ != nullptr && std::greater_equal<const char*>()(bytes.data(), data_) &&
                            std::less<const char*>()(bytes.data(), data_ + size_);
        const std::size_t offset = inside ? std::size_t(bytes.data() - data_) : 0;
        reserve(size_ + bytes.size());
        if (inside)
            bytes = std::string_view(data_ + offset, bytes.size());
    }
    std::memmove(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void Secret::resize(std::size_t n)
{
    if (n <= size_) {
        wipeBytes(data_ + n, size_ - n);
        size_ = n;
        return;
    }
    reserve(n); // a new buffer comes zeroed past the bytes kept
    size_ = n;
}

void Secret::clear() noexcept
{
    release(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

// Crypto++'s wipe writes through volatile pointers, so the compiler cannot drop it
// as a store to memory that is about to be freed.
void wipeBytes(void* bytes, std::size_t n) noexcept
{
    if (bytes != nullptr && n > 0)
        CryptoPP::SecureWipeBuffer(static_cast<CryptoPP::byte*>(bytes), n);
}

void wipe(std::string& s) noexcept
{
    // Growing to the capacity never reallocates, and makes every byte of the buffer
    // (the small-string one too) part of the string, to be overwritten legally.
    s.resize(s.capacity());
    wipeBytes(s.data(), s.size());
    s.clear();
}

void observeSecretReleases(ReleaseObserver observer) noexcept
{
    releaseObserver.store(observer);
}

} // namespace veil::core

#pragma once

// An allocator for the few large arrays of a loaded site (its text, its node
// arrays, its indexes). Page faults are what loading a big site costs most on
// a virtual machine: tens of microseconds each, one per 4 KiB page touched.
// Blocks of a megabyte and more are therefore mapped on their own, aligned to
// 2 MiB and marked for transparent huge pages, so that one fault serves 2 MiB;
// smaller ones come from the ordinary heap. A freed block is kept, up to
// kKeptBytes in all, for the next large array (the hashes of one index become
// the next index; the site chosen next reuses the arrays of the one before),
// much as the heap keeps freed memory, so that a page is faulted in once
// rather than at every site. Elements are default-initialised, not zeroed: a
// vector resized and then written over is not written twice, and a kept block
// holds what it held.

#include <sys/mman.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvex {

namespace big_allocation {

inline constexpr std::size_t kHugePage = std::size_t(2) << 20;
inline constexpr std::size_t kMapped = std::size_t(1) << 20;

// Whole small pages only: the last, partly filled 2 MiB of a block stays in
// small pages, so that rounding costs no memory.
inline std::size_t mappedSize(std::size_t bytes) {
    const std::size_t page = 4096;
    return (bytes + page - 1) & ~(page - 1);
}

inline constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

// Freed mapped blocks, oldest first.
struct KeptBlocks {
    struct Block {
        void* start;
        std::size_t size;
    };
    std::mutex lock;
    std::array<Block, 16> blocks{};
    std::size_t count = 0;
    std::size_t bytes = 0;

    void removeAt(std::size_t i) {
        bytes -= blocks[i].size;
        for (std::size_t j = i + 1; j < count; ++j) blocks[j - 1] = blocks[j];
        --count;
    }
};

inline KeptBlocks& kept() {
    static KeptBlocks blocks;
    return blocks;
}

// The smallest kept block of at least `size` bytes, cut to `size`; null when
// none is kept.
inline void* reuse(std::size_t size) {
    void* start = nullptr;
    std::size_t found = 0;
    {
        KeptBlocks& k = kept();
        const std::lock_guard<std::mutex> hold(k.lock);
        std::size_t best = k.count;
        for (std::size_t i = 0; i < k.count; ++i) {
            if (k.blocks[i].size >= size && (best == k.count || k.blocks[i].size < k.blocks[best].size)) best = i;
        }
        if (best == k.count) return nullptr;
        start = k.blocks[best].start;
        found = k.blocks[best].size;
        k.removeAt(best);
    }
    if (found > size) ::munmap(static_cast<char*>(start) + size, found - size);
    return start;
}

inline void keep(void* start, std::size_t size) noexcept {
    KeptBlocks::Block dropped[17];
    std::size_t drop = 0;
    {
        KeptBlocks& k = kept();
        const std::lock_guard<std::mutex> hold(k.lock);
        if (k.count == k.blocks.size()) {
            dropped[drop++] = k.blocks[0];
            k.removeAt(0);
        }
        k.blocks[k.count++] = {start, size};
        k.bytes += size;
        while (k.bytes > kKeptBytes) {
            dropped[drop++] = k.blocks[0];
            k.removeAt(0);
        }
    }
    for (std::size_t i = 0; i < drop; ++i) ::munmap(dropped[i].start, dropped[i].size);
}

inline void* allocate(std::size_t bytes) {
    if (bytes < kMapped) return ::operator new(bytes);
    const std::size_t size = mappedSize(bytes);
    if (void* again = reuse(size)) return again;
    // Mapped with room for the alignment; the ends beyond it are given back.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + kHugePage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    const std::size_t whole = size & ~(kHugePage - 1);
    if (whole > 0) ::madvise(reinterpret_cast<void*>(aligned), whole, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

inline void deallocate(void* p, std::size_t bytes) {
    if (bytes < kMapped) {
        ::operator delete(p);
        return;
    }
    const std::size_t size = mappedSize(bytes);
    // A block larger than all that is kept would only push the rest out.
    if (size > kKeptBytes) {
        ::munmap(p, size);
        return;
    }
    keep(p, size);
}

}  // namespace big_allocation

template <typename T>
class BigAllocator {
public:
    using value_type = T;

    BigAllocator() noexcept = default;
    template <typename U>
    BigAllocator(const BigAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(big_allocation::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { big_allocation::deallocate(p, n * sizeof(T)); }

    // Default-initialisation: no zeroing of what is about to be written.
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const BigAllocator&, const BigAllocator&) noexcept { return true; }
};

template <typename T>
using BigVector = std::vector<T, BigAllocator<T>>;

// The bytes of a site, which outlines and entry tables point into. A vector,
// not a string, so that resizing a buffer that a read is about to fill does
// not write it first.
class BigText : public BigVector<char> {
public:
    using BigVector<char>::BigVector;
    BigText(const char* data, std::size_t size) : BigVector<char>(data, data + size) {}

    operator std::string_view() const noexcept { return std::string_view(data(), size()); }
    void append(std::string_view more) { insert(end(), more.begin(), more.end()); }
};

}  // namespace morvex

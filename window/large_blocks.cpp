// The program's own operator new and delete: blocks of a megabyte or more
// (the editor's buffer and its table of line starts for a program of
// millions of lines) are mapped on their own and offered huge pages, so that
// filling them takes a page fault per 2 MB instead of per 4 KB. Faulting in
// the editor's buffer page by page was most of a Load File on virtual
// machines. Everything smaller goes to malloc as before. Linked into the
// executables only: the core and its tests keep the standard ones.
// AddressSanitizer brings its own, which must see every block.
#if !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
// Our blocks start on a huge page: malloc's never do (its own mappings start
// 16 bytes in), so a delete of any other block costs one test.
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
// A freed block up to this size is kept for the next large new instead of
// being given back. The editor's table of line starts grows by about a
// sixth at a time, each time into a new block: handing it the block before
// last, already faulted in, spares the kernel zeroing about six times the
// table's final size. Larger blocks (a whole document) go back at once.
constexpr std::size_t kLargestSpare = std::size_t{64} << 20;
// A fresh block is faulted in by up to this many threads, each taking at
// least this much of it.
constexpr std::size_t kFaultThreads = 4;
constexpr std::size_t kFaultPart = std::size_t{16} << 20;

struct Block {
  std::atomic<void*> start{nullptr};
  std::atomic<std::size_t> size{0};
};
std::array<Block, 64> blocks;

// The one spare block, guarded by its mutex (large news are rare).
std::mutex spareMutex;
void* spareStart = nullptr;
std::size_t spareSize = 0;

// Anonymous memory starting on a huge page, offered huge pages.
void* MapAligned(std::size_t size) {
  // Room to start on a huge page, the rest given back.
  const std::size_t mapped = size + kHugePage;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (at + kHugePage - 1) & ~(kHugePage - 1);
  if (start > at) ::munmap(raw, start - at);
  if (const std::uintptr_t end = at + mapped; end > start + size) {
    ::munmap(reinterpret_cast<void*>(start + size), end - start - size);
  }
  void* block = reinterpret_cast<void*>(start);
  (void)::madvise(block, size, MADV_HUGEPAGE);
  return block;
}

// The spare block made `size` bytes long, its pages kept: shrunk in place,
// or moved whole onto a fresh aligned range that grows it.
void* ReuseSpare(void* spare, std::size_t spareBytes, std::size_t size) {
  if (spareBytes >= size) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto pageEnd = [](std::size_t bytes) { return (bytes + page - 1) & ~(page - 1); };
    if (pageEnd(spareBytes) > pageEnd(size)) {
      ::munmap(static_cast<char*>(spare) + pageEnd(size), pageEnd(spareBytes) - pageEnd(size));
    }
    return spare;
  }
  void* target = MapAligned(size);
  if (target == nullptr) return nullptr;
  void* moved = ::mremap(spare, spareBytes, size, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved == MAP_FAILED) {
    ::munmap(target, size);
    return nullptr;
  }
  return moved;
}

void* TakeSpare(std::size_t size) {
  void* spare = nullptr;
  std::size_t spareBytes = 0;
  {
    const std::lock_guard<std::mutex> lock(spareMutex);
    spare = std::exchange(spareStart, nullptr);
    spareBytes = std::exchange(spareSize, 0);
  }
  if (spare == nullptr) return nullptr;
  if (void* block = ReuseSpare(spare, spareBytes, size)) return block;
  ::munmap(spare, spareBytes);
  return nullptr;
}

// Keeps `block` as the spare, giving back the one before; a block too large
// to keep goes back itself.
void Release(void* block, std::size_t size) {
  if (size <= kLargestSpare) {
    const std::lock_guard<std::mutex> lock(spareMutex);
    std::swap(block, spareStart);
    std::swap(size, spareSize);
  }
  if (block != nullptr) ::munmap(block, size);
}

// Faults in a fresh block of tens of megabytes on several threads at once.
// Such a block is the editor's buffer for a whole program, which Scintilla
// fills with zeros as soon as it has it. On a virtual machine the first touch
// of memory the host has not yet backed costs about 2 ms a megabyte, most
// of a Load File, and four threads do it in a third of the time; memory the
// system freed a moment ago costs little either way.
void FaultInParallel(void* block, std::size_t size) {
  const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
  const std::size_t parts = std::min({kFaultThreads, cores, size / kFaultPart});
  if (parts < 2) return;
  const std::size_t part = (size / parts + kHugePage - 1) & ~(kHugePage - 1);
  std::array<std::thread, kFaultThreads> helpers;
  const auto touchPart = [block, size, part](std::size_t index) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* bytes = static_cast<volatile char*>(block);
    const std::size_t end = std::min((index + 1) * part, size);
    for (std::size_t at = index * part; at < end; at += page) bytes[at] = 0;
  };
  for (std::size_t i = 1; i < parts; ++i) {
    try {
      helpers[i] = std::thread(touchPart, i);
    } catch (const std::system_error&) {
      touchPart(i);  // no thread to be had: done here
    }
  }
  touchPart(0);
  for (std::thread& helper : helpers) {
    if (helper.joinable()) helper.join();
  }
}

void* MapLarge(std::size_t size) {
  void* block = TakeSpare(size);
  if (block == nullptr) {
    block = MapAligned(size);
    if (block != nullptr) FaultInParallel(block, size);
  }
  if (block == nullptr) return nullptr;
  for (Block& slot : blocks) {
    void* free = nullptr;
    if (slot.start.compare_exchange_strong(free, block)) {
      slot.size.store(size);
      return block;
    }
  }
  ::munmap(block, size);  // every slot taken: an ordinary block instead
  return nullptr;
}

bool UnmapLarge(void* block) {
  if ((reinterpret_cast<std::uintptr_t>(block) & (kHugePage - 1)) != 0) return false;
  for (Block& slot : blocks) {
    if (slot.start.load() != block) continue;
    const std::size_t size = slot.size.load();
    slot.start.store(nullptr);
    Release(block, size);
    return true;
  }
  return false;
}

}  // namespace

// The standard library's array, sized and nothrow forms call these two.
void* operator new(std::size_t size) {
  if (size >= kLarge) {
    if (void* block = MapLarge(size)) return block;
  }
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  if (block != nullptr && !UnmapLarge(block)) std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

#endif

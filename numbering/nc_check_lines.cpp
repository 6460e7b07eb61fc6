#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "files/file_error.h"
#include "numbering/nc_check_reader.h"

namespace fnu::check {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;
// Before each block read ahead, room for the unfinished line of the last, so
// that the two buffers change places instead of the block being copied.
constexpr std::size_t kTailRoom = std::size_t{64} << 10;

// Readable bytes after the room of the buffer, so that a line end can be
// looked for 16 bytes at a time up to its very end.
constexpr std::size_t kPadding = 16;

// The first LF in [from, stop), or nullptr. Program lines are short: their
// end is looked for right here, 16 bytes at a time, rather than by a call
// to memchr per line. Reads up to 15 bytes past `stop`.
const char* FindLineFeed(const char* from, const char* stop) {
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n');
  for (int piece = 0; piece < 4 && from < stop; ++piece, from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    if (const unsigned hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))) {
      const char* lf = from + __builtin_ctz(hits);
      return lf < stop ? lf : nullptr;
    }
  }
#endif
  if (from >= stop) return nullptr;
  return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(stop - from)));
}

}  // namespace

bool TextLines::fill() {
  const std::size_t got = awaitRead();
  if (got == 0) return false;
  const std::size_t tail = size_ - begin_;
  if (tail <= kTailRoom) {
    if (tail > 0) std::memcpy(ahead_.get() + kTailRoom - tail, buffer_.get() + begin_, tail);
    std::swap(buffer_, ahead_);
    std::swap(capacity_, aheadCapacity_);
    begin_ = kTailRoom - tail;
    size_ = kTailRoom + got;
  } else {
    // A line longer than the room: joined in a buffer of its own.
    capacity_ = tail + got;
    auto joined = std::make_unique_for_overwrite<char[]>(capacity_ + kPadding);
    std::memcpy(joined.get(), buffer_.get() + begin_, tail);
    std::memcpy(joined.get() + tail, ahead_.get() + kTailRoom, got);
    buffer_ = std::move(joined);
    begin_ = 0;
    size_ = capacity_;
  }
  // FindLineFeed reads up to 15 bytes past the text: never bytes no one wrote.
  std::memset(buffer_.get() + size_, 0, kPadding);
  postRead();
  return true;
}

std::size_t TextLines::readBlock(char* data, std::size_t size) {
  if (source_ != nullptr) {
    const std::size_t got = source_->readAt(data, size, static_cast<std::uintmax_t>(offset_));
    offset_ += static_cast<off_t>(got);
    return got;
  }
  ssize_t got;
  do {
    got = ::pread(fd_, data, size, offset_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw FileError("Cannot read", name_, "", ReasonText(errno));
  offset_ += got;
  return static_cast<std::size_t>(got);
}

void TextLines::postRead() {
  if (aheadCapacity_ < kTailRoom + kReadSize) {
    aheadCapacity_ = kTailRoom + kReadSize;
    // Not cleared: the read touches it first, on the reading thread.
    ahead_ = std::make_unique_for_overwrite<char[]>(aheadCapacity_ + kPadding);
  }
  aheadPosted_ = true;
  reader_.post([this] {
    try {
      aheadGot_ = readBlock(ahead_.get() + kTailRoom, kReadSize);
    } catch (...) {
      aheadFailure_ = std::current_exception();
    }
  });
}

std::size_t TextLines::awaitRead() {
  if (!aheadPosted_) postRead();
  reader_.wait();
  aheadPosted_ = false;
  if (aheadFailure_) std::rethrow_exception(std::exchange(aheadFailure_, nullptr));
  return aheadGot_;
}

void TextLines::stopReading() {
  reader_.wait();
  aheadPosted_ = false;
  aheadFailure_ = nullptr;
}

bool TextLines::next(std::string_view& line) {
  if (memory_) {
    if (begin_ >= text_.size()) return false;
    const std::size_t lf = text_.find('\n', begin_);
    const std::size_t stop = lf == std::string_view::npos ? text_.size() : lf;
    line = text_.substr(begin_, stop - begin_);
    begin_ = lf == std::string_view::npos ? text_.size() : lf + 1;
  } else {
    const char* lf;
    std::size_t from = begin_;
    while ((lf = FindLineFeed(buffer_.get() + from, buffer_.get() + size_)) == nullptr) {
      const std::size_t scanned = size_ - begin_;
      if (atEnd_ || !fill()) {
        atEnd_ = true;
        break;
      }
      from = begin_ + scanned;  // fill() moves the unread bytes
    }
    const std::size_t stop = lf == nullptr ? size_ : static_cast<std::size_t>(lf - buffer_.get());
    if (lf == nullptr && begin_ >= size_) return false;
    line = std::string_view(buffer_.get() + begin_, stop - begin_);
    begin_ = std::min(stop + 1, size_);
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

void TextLines::rewind() {
  stopReading();
  begin_ = 0;
  size_ = 0;
  offset_ = start_;
  atEnd_ = false;
}

}  // namespace fnu::check

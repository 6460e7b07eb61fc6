#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "files/file_error.h"
#include "numbering/nc_check_reader.h"

namespace fnu::check {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;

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
  // The unread bytes go to the front; the room grows only for a line longer
  // than a read.
  if (size_ > begin_) std::memmove(buffer_.get(), buffer_.get() + begin_, size_ - begin_);
  size_ -= begin_;
  begin_ = 0;
  if (capacity_ - size_ < kReadSize / 2) {
    capacity_ = size_ + kReadSize;
    // Zeroed, the padding too: FindLineFeed reads bytes not yet read into.
    auto larger = std::make_unique<char[]>(capacity_ + kPadding);
    if (size_ > 0) std::memcpy(larger.get(), buffer_.get(), size_);
    buffer_ = std::move(larger);
  }
  ssize_t got;
  if (source_ != nullptr) {
    got = static_cast<ssize_t>(source_->read(buffer_.get() + size_, capacity_ - size_));
  } else {
    do {
      got = ::pread(fd_, buffer_.get() + size_, capacity_ - size_, offset_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw FileError("Cannot read", name_, "", ReasonText(errno));
  }
  size_ += static_cast<std::size_t>(got);
  offset_ += got;
  if (got == 0) atEnd_ = true;
  return got > 0;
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
      if (atEnd_ || !fill()) break;
      from = begin_ + scanned;  // fill() moves the unread bytes to the front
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
  begin_ = 0;
  size_ = 0;
  offset_ = start_;
  atEnd_ = false;
  if (source_ != nullptr) source_->rewind();
}

}  // namespace fnu::check

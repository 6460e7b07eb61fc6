#include <unistd.h>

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

}  // namespace

bool TextLines::fill() {
  // The unread bytes go to the front; the room grows only for a line longer
  // than a read.
  if (size_ > begin_) std::memmove(buffer_.get(), buffer_.get() + begin_, size_ - begin_);
  size_ -= begin_;
  begin_ = 0;
  if (capacity_ - size_ < kReadSize) {
    capacity_ = size_ + 2 * kReadSize;
    auto larger = std::make_unique_for_overwrite<char[]>(capacity_);
    if (size_ > 0) std::memcpy(larger.get(), buffer_.get(), size_);
    buffer_ = std::move(larger);
  }
  const std::size_t got = takeAhead(buffer_.get() + size_, capacity_ - size_);
  size_ += got;
  if (got == 0) atEnd_ = true;
  return got > 0;
}

std::size_t TextLines::readBlock(char* data, std::size_t size) {
  if (source_ != nullptr) return source_->read(data, size);
  ssize_t got;
  do {
    got = ::pread(fd_, data, size, offset_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw FileError("Cannot read", name_, "", ReasonText(errno));
  offset_ += got;
  return static_cast<std::size_t>(got);
}

void TextLines::postRead() {
  if (!ahead_) ahead_ = std::make_unique_for_overwrite<char[]>(kReadSize);
  aheadPosted_ = true;
  reader_.post([this] {
    try {
      aheadEnd_ = readBlock(ahead_.get(), kReadSize);
    } catch (...) {
      aheadFailure_ = std::current_exception();
    }
  });
}

std::size_t TextLines::takeAhead(char* data, std::size_t size) {
  // A read in hand owns the block until it is waited for.
  if (aheadPosted_ || aheadBegin_ == aheadEnd_) {
    if (!aheadPosted_) postRead();
    reader_.wait();
    aheadPosted_ = false;
    aheadBegin_ = 0;
    if (aheadFailure_) {
      aheadEnd_ = 0;
      std::rethrow_exception(std::exchange(aheadFailure_, nullptr));
    }
    if (aheadEnd_ == 0) return 0;
  }
  const std::size_t got = std::min(size, aheadEnd_ - aheadBegin_);
  std::memcpy(data, ahead_.get() + aheadBegin_, got);
  aheadBegin_ += got;
  if (aheadBegin_ == aheadEnd_) postRead();
  return got;
}

void TextLines::stopReading() {
  reader_.wait();
  aheadPosted_ = false;
  aheadBegin_ = aheadEnd_ = 0;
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
    while ((lf = from < size_ ? static_cast<const char*>(
                                    std::memchr(buffer_.get() + from, '\n', size_ - from))
                              : nullptr) == nullptr) {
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
  stopReading();
  begin_ = 0;
  size_ = 0;
  offset_ = start_;
  atEnd_ = false;
  if (source_ != nullptr) source_->rewind();
}

}  // namespace fnu::check

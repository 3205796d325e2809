// The text file stream: one 512-byte buffer, written out whole when a further
// byte finds it full, and the rest at close.
#include "sys2txt.h"

#include <algorithm>
#include <cstring>

namespace sys2txt {

namespace {

// Shared by every text file: at most one is open at any moment of a run.
unsigned char shared_buffer[text_file::buffer_size + text_file::spare_size];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays,cppcoreguidelines-avoid-non-const-global-variables)
text_file* open_text = nullptr;                       // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

bool text_file::create(const char* name) noexcept
{
    const int handle = os().create_text(name);
    if (handle < 0) {
        return false;
    }
    handle_ = handle;
    buffer_ = nullptr;
    used_ = 0;
    failed_ = false;
    open_text = this;
    return true;
}

text_file* text_file::open_one() noexcept { return open_text; }

void text_file::write_block(const unsigned char* block, std::size_t count) noexcept
{
    const std::ptrdiff_t written = os().write(handle_, block, count);
    if (written < 0 || static_cast<std::size_t>(written) != count) {
        // What the file did not take is lost; the close will say so.
        failed_ = true;
    }
}

void text_file::write_out() noexcept
{
    write_block(buffer_, used_);
    used_ = 0;
}

unsigned char* text_file::reserve() noexcept
{
    if (buffer_ == nullptr) {
        buffer_ = std::data(shared_buffer);
    }
    // At most buffer_size bytes wait between writes, so the spare memory is
    // all there.
    return buffer_ + used_;
}

void text_file::commit(const unsigned char* end) noexcept
{
    used_ = static_cast<std::size_t>(end - buffer_);
    const unsigned char* block = buffer_;
    for (; used_ > buffer_size; used_ -= buffer_size) {
        write_block(block, buffer_size);
        block += buffer_size;
    }
    if (block != buffer_) {
        std::memmove(buffer_, block, used_);
    }
}

void text_file::put(const unsigned char* bytes, std::size_t count) noexcept
{
    if (buffer_ == nullptr) {
        buffer_ = std::data(shared_buffer);
    }
    while (count != 0) {
        if (used_ == buffer_size) {
            write_out();
        }
        const std::size_t taken = std::min(count, buffer_size - used_);
        std::memcpy(buffer_ + used_, bytes, taken);
        used_ += taken;
        bytes += taken;
        count -= taken;
    }
}

int text_file::close() noexcept
{
    if (used_ != 0) {
        write_out();
    }
    const bool closed = os().close_text(handle_) == 0;
    const bool whole = closed && !failed_;
    handle_ = -1;
    buffer_ = nullptr;
    failed_ = false;
    open_text = nullptr;
    return whole ? 0 : -1;
}

void text_file::abandon() noexcept
{
    if (used_ != 0) {
        write_out();
    }
    buffer_ = nullptr;
    open_text = nullptr;
}

}  // namespace sys2txt

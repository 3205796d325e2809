// The text file stream: one 512-byte buffer, written out whole when a further
// byte finds it full, and the rest at close.
#include "text_file.h"

#include "file_services.h"

#include <array>
#include <cassert>
#include <cstring>

namespace sys2txt {

namespace {

// Shared by every text file: at most one is open at any moment of a run.
std::array<unsigned char, text_file::buffer_size + text_file::spare_size> shared_memory;
text_file* open_text = nullptr;

}  // namespace

bool text_file::create(const char* name)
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

void text_file::write_block(const unsigned char* block, std::size_t count)
{
    const std::ptrdiff_t written = os().write(handle_, block, count);
    if (written < 0 || static_cast<std::size_t>(written) != count) {
        // What the file did not take is lost; the close will say so.
        failed_ = true;
    }
}

unsigned char* text_file::take_tail() noexcept
{
    if (buffer_ == nullptr) {
        buffer_ = shared_memory.data();
    }
    return buffer_ + used_;
}

void text_file::commit(const unsigned char* end)
{
    // Lines rendered past the spare memory have overwritten whatever lies
    // after it: a listing whose bound is wrong.
    assert(end >= buffer_ + used_ && end <= shared_memory.data() + shared_memory.size());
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

int text_file::close()
{
    if (used_ != 0) {
        write_block(buffer_, used_);
    }
    const bool closed = os().close_text(handle_) == 0;
    const bool whole = closed && !failed_;
    handle_ = -1;
    buffer_ = nullptr;
    used_ = 0;
    failed_ = false;
    open_text = nullptr;
    return whole ? 0 : -1;
}

void text_file::abandon()
{
    if (used_ != 0) {
        write_block(buffer_, used_);
    }
    buffer_ = nullptr;
    used_ = 0;
    open_text = nullptr;
}

}  // namespace sys2txt

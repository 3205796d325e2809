// Which file services the conversions use.
#include "file_services.h"

namespace sys2txt {

namespace {

file_services* installed = nullptr;

}  // namespace

file_services& os() noexcept { return installed != nullptr ? *installed : system_services(); }

void use_services(file_services* services) noexcept { installed = services; }

}  // namespace sys2txt

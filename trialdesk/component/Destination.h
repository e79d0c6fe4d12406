// The check a conversion makes before any work is done for it.
#pragma once

#include <string_view>

namespace td {

// Raises EFCreateError with the system's reason, as writing the result would, when the destination is
// an existing folder, a FIFO or device, a name too long for its folder, or when the folder that would
// hold it is missing, is no folder or cannot be written.
void CheckDestination(std::u16string_view destination);

}  // namespace td

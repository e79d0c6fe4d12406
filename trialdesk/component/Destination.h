// The check a conversion makes before any work is done for it.
#pragma once

#include <string_view>

namespace td {

// Raises EFCreateError, as writing the result would, when the folder that would hold the destination
// file is missing, is no folder or cannot be written.
void CheckDestinationFolder(std::u16string_view destination);

}  // namespace td

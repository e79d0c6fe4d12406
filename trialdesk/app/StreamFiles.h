// Whole files to and from COM streams, for the component's stream conversion.
#pragma once

#include <string_view>

#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/ObjIdl.h"

namespace td {

// A COM stream owning an in-memory copy of the whole file, positioned after its last byte (not
// rewound). Raises EFOpenError when the file cannot be read.
TComPtr<IStream> LoadFileToStream(std::u16string_view fileName);

// Writes the whole content of stream, from its start, to the file, replacing one that exists. The
// file is replaced only once the whole content was read: a failure leaves an existing file as it
// was. Raises EFCreateError when the file cannot be written, EOleException when the stream fails.
void SaveStreamToFile(IStream* stream, std::u16string_view fileName);

}  // namespace td

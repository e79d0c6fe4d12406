// The body of the XML fuzz target, shared by the libFuzzer harness and the corpus replay program.
#pragma once

#include <string_view>

namespace td::fuzz {

// Reads the bytes into a tree, prepares every node, writes the tree in both writer forms, reads the
// file form back and checks that resaving is stable; aborts with a message when it is not.
void XmlRoundTrip(std::string_view bytes);

}  // namespace td::fuzz

// A lower bound on the size of a JPEG encoding with optimised Huffman tables, read from an
// encoding of the same picture with any other tables. The Huffman symbols and their extra bits
// do not depend on the tables, so counting them in one encoding tells what the other can take
// at least: the optimal prefix code for those counts, the extra bits, and every marker but the
// tables. Reading the symbols costs a fraction of the optimised encoding's statistics pass.
#pragma once

#include <cstddef>

// The fewest bytes an encoding of the picture in `jpeg` can take with optimised Huffman tables
// and otherwise the same markers. `jpeg` must be one baseline, interleaved scan of all its
// components, without restart markers (as the JPEG library writes by default); -1 otherwise, or
// when its data does not decode.
long optimised_size_floor(const unsigned char* jpeg, size_t length);

// The full-size form of a marketplace picture address: image servers make a thumbnail of any
// picture when a size suffix is added after its name ("x.jpg_430x430q90.jpg", "x.jpg_Q90.jpg",
// "x.jpg_.webp"); without the suffix they send the picture as the seller uploaded it.
#pragma once

#include <string>

// `address` without the size suffixes at the end of its path (query and fragment kept), or
// `address` itself when it has none. A suffix is taken off only when what stays still ends in
// a picture's extension, so a file whose own name looks like a size is left alone.
std::string full_size_address(const std::string& address);

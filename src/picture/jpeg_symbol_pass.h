// Counting the Huffman symbols of a JPEG scan inside the JPEG library's compressor: the picture
// goes through the library's colour conversion, sampling, transform and quantisation as for its
// encoding, and the symbols it would code are counted instead (the statistics its optimised
// encoding gathers, without the encoding). The counts bound the size of the optimised encoding
// (jpeg_size_floor.h) for about half its cost.
//
// The counting takes the place of the library's entropy coder, one of the modules its design
// lets a program replace (jpegint.h, installed with the library's headers).
#pragma once

#include "picture/jpeg_size_floor.h"

struct jpeg_compress_struct;

// Makes the compressor `info` count the symbols of its scan into `counts` (added to what they
// hold) instead of coding them: the rows written produce no scan data. Call after
// jpeg_start_compress, before the first row; the counting coder lives in the compressor's memory
// for the picture and goes with it. The scan must be sequential with Huffman coding, without
// restart intervals. A failure (no memory) leaves by the library's error exit, like its own calls.
void count_symbols_instead(jpeg_compress_struct* info, jpeg_symbol_counts* counts);

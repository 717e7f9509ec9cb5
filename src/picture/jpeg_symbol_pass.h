// Counting the Huffman symbols of a JPEG scan inside the JPEG library's compressor: the picture
// goes through the library's colour conversion, sampling, transform and quantisation as for its
// encoding, and the symbols it would code are counted instead. The counts bound the size of the
// optimised encoding (jpeg_size_floor.h) for about half its cost; and they are the statistics
// the library's optimised encoding gathers in its first pass, which this counting gathers in
// about half the time of the library's own.
//
// The counting takes the place of the library's entropy coder, one of the modules its design
// lets a program replace (jpegint.h, installed with the library's headers); its tables are made
// by the library's own table maker.
#pragma once

#include "picture/jpeg_size_floor.h"

struct jpeg_compress_struct;

// Makes the compressor `info` count the symbols of its scan into `counts` (added to what they
// hold) instead of coding them: the rows written produce no scan data. Call after
// jpeg_start_compress, before the first row; the counting coder lives in the compressor's memory
// for the picture and goes with it. The scan must be sequential with Huffman coding, without
// restart intervals. A failure (no memory) leaves by the library's error exit, like its own calls.
void count_symbols_instead(jpeg_compress_struct* info, jpeg_symbol_counts* counts);

// Makes the compressor `info` (optimize_coding on) gather the statistics of its optimised tables
// by the counting above instead of its own, then make the tables with the library's table maker
// and code the output pass with its own coder: the same bytes as the library alone. Call after
// jpeg_start_compress, before the first row; the same conditions as count_symbols_instead.
void gather_symbols_for_tables(jpeg_compress_struct* info);

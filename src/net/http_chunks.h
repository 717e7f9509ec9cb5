// Decoder of the chunked transfer coding: a small state machine fed bytes, so it knows nothing
// of sockets or of where the data goes. Shared by the fetch into memory and the image fetcher.
#pragma once

#include <cstddef>

#include "net/http.h"

enum class chunk_state {
    size_line,  // collecting a chunk-size line up to its CR LF
    data,       // inside a chunk's data; `missing` bytes to go
    data_end,   // the CR LF after a chunk's data
    trailer,    // after the last chunk: lines up to the empty one
    done,       // the last chunk and the trailer's final line break arrived
    failed,     // sticky; `failure` says why
};

enum class chunk_failure {
    none,
    negative_size,     // a size line gave a value below 0
    bad_size_line,     // a size line without a hexadecimal number, or one beyond 32 bits
    bad_data_end,      // a chunk's data not followed by CR LF
    too_large,         // a chunk or the running total went above `limit`
    line_too_long,     // a size line longer than the receive buffer
    trailer_too_long,  // no final line break within the receive buffer
};

enum class chunk_event {
    need_input,   // every byte given was used; feed more
    chunk_start,  // a size line was read: `size` bytes of data follow
    data,         // `data`/`length` is chunk data inside the bytes given
    end,          // the body is complete (state done)
    failed,       // state failed
};

struct chunk_decoder {
    chunk_state state;
    chunk_failure failure;
    long long limit;     // largest body accepted; 0 for none
    int size;            // size of the chunk in hand, as its line gave it
    int missing;         // data bytes of that chunk still to come
    int skip;            // bytes of the CR LF after the data still to come
    long long total;     // sum of the chunk sizes announced so far
    long long received;  // every byte given to the decoder, framing included
    int line_length;     // bytes held in `line`
    int trailer_length;  // trailer bytes seen after the last chunk's line
    char line[HTTP_BUFFER_SIZE + 1];
};

struct chunk_step {
    chunk_event event;
    size_t used;       // bytes of the input this step consumed
    const char* data;  // for chunk_event::data
    size_t length;
};

void chunk_decoder_init(chunk_decoder* decoder, long long limit);
// Consumes input up to the next event and reports it. Call again with the rest of the input.
chunk_step chunk_decoder_step(chunk_decoder* decoder, const char* input, size_t length);
// Accounts for `length` data bytes the caller read itself, straight into its own area, while
// the decoder is in state data (at most `missing`).
void chunk_decoder_took(chunk_decoder* decoder, size_t length);

// The chunked transfer coding, decoded one step at a time.
#include "net/http_chunks.h"

#include <cstring>

namespace {

// Failure is final: later steps report it again and use no input.
chunk_step fail(chunk_decoder* d, chunk_failure why, size_t used) {
    d->state = chunk_state::failed;
    d->failure = why;
    return {chunk_event::failed, used, nullptr, 0};
}

// Collects bytes of a line into d->line until it ends with CR LF. Returns the bytes used and
// sets *complete when the line (without its CR LF) is in d->line, zero-terminated.
size_t collect_line(chunk_decoder* d, const char* input, size_t length, bool* complete) {
    *complete = false;
    // A line may be spread over several calls. Its bytes gather in d->line, and line_length
    // carries over until the caller resets it to 0.
    size_t used = 0;
    while (used < length) {
        if (d->line_length >= HTTP_BUFFER_SIZE) return used;
        char c = input[used++];
        d->line[d->line_length++] = c;
        // A bare LF does not end a line; it is stored like any other byte.
        if (c == '\n' && d->line_length >= 2 && d->line[d->line_length - 2] == '\r') {
            d->line_length -= 2;
            d->line[d->line_length] = '\0';
            *complete = true;
            return used;
        }
    }
    return used;
}

// A size line begins with hexadecimal digits, nothing else, that fit 32 bits, then blanks and
// an optional extension: "-5" is not a last chunk, nor is "100000005" a chunk of 5, nor "1x10"
// (or "0x10", or " 10") one of 16: another reader of the same stream would frame it otherwise.
bool well_formed(const char* line, const hex_number& number) {
    if (number.digits == 0 || number.overflow) return false;
    if (number.after - line != number.digits) return false;
    const char* p = number.after;
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0' || *p == ';';
}

chunk_step on_size_line(chunk_decoder* d, size_t used) {
    d->line_length = 0;
    hex_number number = scan_hex(d->line);
    int size = number.value;
    d->size = size;
    if (!well_formed(d->line, number)) return fail(d, chunk_failure::bad_size_line, used);
    if (size < 0) return fail(d, chunk_failure::negative_size, used);
    if (d->limit > 0 && (size > d->limit || d->total + size > d->limit)) {
        return fail(d, chunk_failure::too_large, used);
    }
    if (size == 0) {
        d->state = chunk_state::trailer;
        return {chunk_event::need_input, used, nullptr, 0};
    }
    d->total += size;
    d->missing = size;
    d->state = chunk_state::data;
    return {chunk_event::chunk_start, used, nullptr, 0};
}

chunk_step step_size_line(chunk_decoder* d, const char* input, size_t length) {
    bool complete = false;
    size_t used = collect_line(d, input, length, &complete);
    if (complete) return on_size_line(d, used);
    // Tested after completion, so a line whose CR LF lands exactly on the last byte of the buffer
    // still counts.
    if (d->line_length >= HTTP_BUFFER_SIZE) return fail(d, chunk_failure::line_too_long, used);
    return {chunk_event::need_input, used, nullptr, 0};
}

chunk_step step_trailer(chunk_decoder* d, const char* input, size_t length) {
    size_t used = 0;
    while (used < length) {
        bool complete = false;
        size_t n = collect_line(d, input + used, length - used, &complete);
        used += n;
        // Counts the bytes of all trailer lines together, CR LF included, so many short lines
        // reach the limit as surely as one long one. It also ends the loop when the line buffer is
        // full and collect_line can use nothing more.
        d->trailer_length += static_cast<int>(n);
        if (complete) {
            bool empty = d->line_length == 0;
            d->line_length = 0;
            // After "0" CR LF, a further CR LF gives an empty line and ends the body; a line with
            // text is dropped and the next one read.
            if (empty) {
                d->state = chunk_state::done;
                return {chunk_event::end, used, nullptr, 0};
            }
        }
        if (d->trailer_length >= HTTP_BUFFER_SIZE) {
            return fail(d, chunk_failure::trailer_too_long, used);
        }
    }
    return {chunk_event::need_input, used, nullptr, 0};
}

// One state's work on the input: uses at least one byte or reports an event.
chunk_step step_once(chunk_decoder* d, const char* input, size_t length) {
    switch (d->state) {
        case chunk_state::size_line:
            return step_size_line(d, input, length);
        case chunk_state::data: {
            // Hands out what is there, up to the chunk's end: with 5 bytes missing and 3
            // available, 3 are reported and 2 stay missing. The pointer leads into the caller's
            // input, so the bytes must be used before that buffer is filled again.
            size_t n = length < size_t(d->missing) ? length : size_t(d->missing);
            d->missing -= static_cast<int>(n);
            if (d->missing == 0) {
                d->state = chunk_state::data_end;
                d->skip = 2;
            }
            return {chunk_event::data, n, input, n};
        }
        case chunk_state::data_end: {
            // A chunk longer than its size line said would otherwise pass, cut, as a body.
            char expected = d->skip == 2 ? '\r' : '\n';
            // Checks one byte per step, so CR and LF may come in separate reads. There is a byte
            // to look at, as chunk_decoder_step returns earlier on empty input in this state.
            if (input[0] != expected) return fail(d, chunk_failure::bad_data_end, 0);
            if (--d->skip == 0) d->state = chunk_state::size_line;
            return {chunk_event::need_input, 1, nullptr, 0};
        }
        case chunk_state::trailer:
            return step_trailer(d, input, length);
        case chunk_state::done:
            return {chunk_event::end, 0, nullptr, 0};
        case chunk_state::failed:
            break;
    }
    return {chunk_event::failed, 0, nullptr, 0};
}

}  // namespace

void chunk_decoder_init(chunk_decoder* decoder, long long limit) {
    memset(decoder, 0, sizeof *decoder);
    decoder->state = chunk_state::size_line;
    decoder->failure = chunk_failure::none;
    decoder->limit = limit;
}

chunk_step chunk_decoder_step(chunk_decoder* d, const char* input, size_t length) {
    size_t used = 0;
    for (;;) {
        bool at_end = used == length;
        // The two final states are stepped even without input, so their event is reported on every
        // further call.
        if (at_end && d->state != chunk_state::done && d->state != chunk_state::failed) {
            return {chunk_event::need_input, used, nullptr, 0};
        }
        chunk_step step = step_once(d, input + used, length - used);
        used += step.used;
        d->received += static_cast<long long>(step.used);
        if (step.event != chunk_event::need_input) {
            // The step knows just its own bytes; the caller gets the sum, including size lines and
            // chunk ends passed over in this call.
            step.used = used;
            return step;
        }
    }
}

// For chunk data the caller put in place itself, without passing it through chunk_decoder_step. It
// does the same bookkeeping as the data state, so the next step expects the CR LF once the chunk
// is whole.
void chunk_decoder_took(chunk_decoder* d, size_t length) {
    if (d->state != chunk_state::data) return;
    // Keeps missing from going below zero, which would hide the end of the chunk.
    if (length > size_t(d->missing)) length = size_t(d->missing);
    d->missing -= static_cast<int>(length);
    d->received += static_cast<long long>(length);
    if (d->missing == 0) {
        d->state = chunk_state::data_end;
        d->skip = 2;
    }
}

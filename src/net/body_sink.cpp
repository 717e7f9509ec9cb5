// The two body sinks: a memory area and a buffered file.
#include "net/body_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Area for a body that ends with the connection: the largest body and one more read.
constexpr size_t UNKNOWN_LENGTH_AREA = size_t(HTTP_MAX_BODY) + HTTP_BUFFER_SIZE + 1;
// The most a growing area is made ahead of what was announced.
constexpr size_t LARGEST_AREA = size_t(HTTP_MAX_BODY) + 1;

}  // namespace

// Splits the bytes over as many rounds as the sink's room demands: 100000 bytes into an empty
// file_sink go as 65536, which fills and flushes the buffer, then 34464. A count of 0 succeeds
// without asking for room.
bool body_sink::append(const char* data, size_t count) {
    while (count > 0) {
        size_t room = 0;
        char* to = space(&room);
        if (room == 0) return false;
        size_t n = count < room ? count : room;
        memcpy(to, data, n);
        if (!commit(n)) return false;
        data += n;
        count -= n;
    }
    return true;
}

memory_sink::~memory_sink() {
    free(area);
}

bool memory_sink::expect(long long total) {
    // One byte more than the body, for the terminator.
    size_t need = total < 0 ? UNKNOWN_LENGTH_AREA : size_t(total) + 1;
    if (need <= capacity) return true;
    // Doubling applies to an existing area: with 1001 bytes held, a total of 1500 needs 1501 and
    // gets 2002. The cap then limits the doubling, and the last test lifts the result back to what
    // is needed. The area may move, so pointers from an earlier space() are void.
    size_t grown = area ? capacity * 2 : need;
    if (area && grown > LARGEST_AREA) grown = LARGEST_AREA;
    if (grown < need) grown = need;
    char* moved = static_cast<char*>(realloc(area, grown));
    // A failed realloc leaves the old area in place, still owned by the sink.
    if (!moved) return false;
    area = moved;
    capacity = grown;
    return true;
}

char* memory_sink::space(size_t* room) {
    // Holds back the terminator's byte, so finish can write it without growing the area.
    size_t used = size_t(length) + 1;
    *room = capacity > used ? capacity - used : 0;
    return area ? area + length : nullptr;
}

bool memory_sink::commit(size_t count) {
    length += (long long)count;
    return true;
}

bool memory_sink::finish() {
    // An empty body may arrive without any area; this makes one byte for the terminator.
    if (!area && !expect(0)) return false;
    if (capacity > size_t(length) + 1) {
        // Made for more than came: give the rest back now the body is whole.
        char* fitted = static_cast<char*>(realloc(area, size_t(length) + 1));
        if (fitted) {
            area = fitted;
            capacity = size_t(length) + 1;
        }
    }
    area[length] = '\0';
    return true;
}

char* memory_sink::take() {
    char* body = area;
    area = nullptr;
    capacity = 0;
    return body;
}

file_sink::file_sink(int file) : fd(file) {}

file_sink::~file_sink() {
    if (fd >= 0) close(fd);
}

bool file_sink::expect(long long) {
    return true;
}

char* file_sink::space(size_t* room) {
    *room = sizeof buffer - held;
    return buffer + held;
}

bool file_sink::commit(size_t count) {
    // Must run before held advances and before a flush, while the new bytes still start at
    // buffer[held]. The signature may arrive over two commits.
    for (size_t i = 0; i < count && first_count < 2; ++i) {
        first[first_count++] = static_cast<unsigned char>(buffer[held + i]);
    }
    held += count;
    length += (long long)count;
    // A full buffer is written at once, so the next space() has room again.
    return held < sizeof buffer || flush();
}

bool file_sink::finish() {
    return flush();
}

// Buffered bytes are not written here, so finish has to come first. Clearing fd beforehand keeps
// the destructor from closing the file a second time.
bool file_sink::close_file() {
    int file = fd;
    fd = -1;
    return close(file) == 0;
}

bool file_sink::flush() {
    const char* data = buffer;
    while (held > 0) {
        ssize_t n = write(fd, data, held);
        // An interrupted write is repeated, and a short one continues with the remainder.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        held -= size_t(n);
    }
    return true;
}

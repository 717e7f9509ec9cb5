// Where the reply reader puts a body: a memory area (the fetch into memory) or a file (the image
// fetcher). The reader asks a sink for room and reads straight into it, so neither client copies
// a body twice. Internal to the two fetchers.
#pragma once

#include <cstddef>

#include "net/http.h"

struct body_sink {
    virtual ~body_sink() = default;
    // Prepares for `total` body bytes in all: a declared length, or the sum of the chunks
    // announced so far; -1 for a body that ends with the connection. false: no room.
    [[nodiscard]] virtual bool expect(long long total) = 0;
    // Where the next body bytes may go and how many fit there (*room >= 1 after expect).
    virtual char* space(size_t* room) = 0;
    // `length` bytes were put at space(). false: they could not be kept.
    [[nodiscard]] virtual bool commit(size_t length) = 0;
    // The body is whole: a memory body is terminated, a file body written out.
    [[nodiscard]] virtual bool finish() = 0;

    // Copies bytes in through space and commit.
    [[nodiscard]] bool append(const char* data, size_t length);

    long long length = 0;  // body bytes taken so far
};

// A body in one heap area with a zero byte after it. A known length gets its exact area, a
// body that ends with the connection one area of its largest size (so it never moves), chunks
// an area that grows geometrically as they are announced (a fixed step made many tiny chunks
// quadratic).
struct memory_sink : body_sink {
    ~memory_sink() override;
    bool expect(long long total) override;
    char* space(size_t* room) override;
    bool commit(size_t length) override;
    bool finish() override;
    // Hands the area (`length` bytes and a zero byte) to the caller, who frees it.
    char* take();

    char* area = nullptr;
    size_t capacity = 0;  // bytes of area, the zero byte's place included
};

// A body written to an open file through a buffer of IMAGE_READ_SIZE, keeping the first two
// bytes for the image signature check.
inline constexpr int IMAGE_READ_SIZE = 65536;

struct file_sink : body_sink {
    explicit file_sink(int fd);
    ~file_sink() override;
    bool expect(long long total) override;
    char* space(size_t* room) override;
    bool commit(size_t length) override;
    bool finish() override;
    // Closes the file; false when closing reported a write error.
    [[nodiscard]] bool close_file();

    int fd;                           // the file, -1 once closed
    size_t held = 0;                  // bytes in buffer not yet written
    unsigned char first[2] = {0, 0};  // the first two body bytes
    int first_count = 0;
    char buffer[IMAGE_READ_SIZE];

  private:
    bool flush();
};

// The text encodings a data package arrives in, and their decoding into GBK, the program's own
// encoding, a piece at a time. GBK keeps the bytes TAB, LF, CR and '"' for those characters
// alone (its second bytes are 0x40 and above), so the fields are cut in GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/package_notes.h"

enum class package_encoding { utf16le, utf8, gbk };

// Bytes of the start of a file that decide an encoding without a mark.
inline constexpr size_t ENCODING_SAMPLE_BYTES = 65536;

// The encoding of a file starting with `data` (at most ENCODING_SAMPLE_BYTES are read): a
// UTF-16LE or UTF-8 mark decides, whose length goes to `mark_length`; else UTF-16LE when the
// bytes at odd offsets are mostly zero where those at even offsets are not (in at least
// 16 units, but for a file `whole` in `data`, whose few ASCII units decide),
// UTF-8 when the bytes are valid UTF-8 (a character cut at the end of the sample allowed), and
// GBK otherwise.
package_encoding detect_package_encoding(const char* data, size_t size, size_t* mark_length,
                                         bool whole = false);

// The GBK form of every UTF-16 unit: the first byte in the high half and the second in the low
// one, or one byte below 0x100; 0 where there is none (NUL and surrogates among them).
const uint16_t* gbk_form_table();

// The name a message gives the encoding ("UTF-16LE", "UTF-8", "GBK").
const char* package_encoding_name(package_encoding encoding);

// Decodes one encoding into GBK, piece by piece: the bytes of a character cut at the end of a
// piece wait for the next. Characters without a GBK form and bytes that form no character are
// dropped and counted, each leaving a DROPPED_MARK (package_notes.h) in its place (a surrogate
// pair at its first half); what still waits at the end is counted only.
class gbk_decoder {
  public:
    // Bytes beyond the input's size that feed_to() may write (and overwrite) after its output.
    static constexpr size_t FEED_SLACK = 16;

    // `plain`: one character at a time, without the vector paths (what they are tested against).
    explicit gbk_decoder(package_encoding encoding, bool plain = false);
    // Appends the GBK form of `size` bytes to `out`.
    void feed(const char* data, size_t size, std::string* out);
    // Writes the GBK form of `size` bytes at `out`, which has room for size + FEED_SLACK bytes;
    // returns the bytes of the form.
    size_t feed_to(const char* data, size_t size, char* out);
    // Whether a NUL character was decoded since the last call (UTF-16LE only; the other
    // encodings say true, and their text must be searched).
    bool take_nul() {
        const bool seen = nul_seen_ || encoding_ != package_encoding::utf16le;
        nul_seen_ = false;
        return seen;
    }
    // Ends the input: bytes still waiting count as dropped.
    void finish();
    // Characters (or bytes) dropped so far.
    long dropped() const { return dropped_; }

  private:
    char* feed_utf16(const unsigned char* data, size_t size, char* w);
    char* feed_utf16_plain(const unsigned char* data, size_t size, char* w);
    char* feed_utf8(const unsigned char* data, size_t size, char* w);
    char* put_code_point(uint32_t code, char* w);
    char* put_unit(uint16_t unit, char* w);
    // Counts a character left out and writes its mark.
    char* drop(char* w) {
        dropped_++;
        *w = DROPPED_MARK;
        return w + 1;
    }

    package_encoding encoding_;
    bool plain_;
    bool nul_seen_ = false;
    unsigned char pending_[4] = {};  // bytes of a character cut at the end of the last piece
    size_t pending_length_ = 0;
    uint16_t high_surrogate_ = 0;  // UTF-16: the first half of a pair waiting for its second
    long dropped_ = 0;
};

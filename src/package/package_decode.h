// The text encodings a data package arrives in, and their decoding into GBK, the program's own
// encoding, a piece at a time. GBK keeps the bytes TAB, LF, CR and '"' for those characters
// alone (its second bytes are 0x40 and above), so the fields are cut in GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class package_encoding { utf16le, utf8, gbk };

// Bytes of the start of a file that decide an encoding without a mark.
inline constexpr size_t ENCODING_SAMPLE_BYTES = 65536;

// The encoding of a file starting with `data` (at most ENCODING_SAMPLE_BYTES are read): a
// UTF-16LE or UTF-8 mark decides, whose length goes to `mark_length`; else UTF-16LE when the
// bytes at odd offsets are mostly zero where those at even offsets are not, UTF-8 when the bytes
// are valid UTF-8 (a character cut at the end of the sample allowed), and GBK otherwise.
package_encoding detect_package_encoding(const char* data, size_t size, size_t* mark_length);

// The name a message gives the encoding ("UTF-16LE", "UTF-8", "GBK").
const char* package_encoding_name(package_encoding encoding);

// Decodes one encoding into GBK, piece by piece: the bytes of a character cut at the end of a
// piece wait for the next. Characters without a GBK form and bytes that form no character are
// dropped and counted.
class gbk_decoder {
  public:
    explicit gbk_decoder(package_encoding encoding);
    // Appends the GBK form of `size` bytes to `out`.
    void feed(const char* data, size_t size, std::string* out);
    // Ends the input: bytes still waiting count as dropped.
    void finish();
    // Characters (or bytes) dropped so far.
    long dropped() const { return dropped_; }

  private:
    void feed_utf16(const unsigned char* data, size_t size, std::string* out);
    void feed_utf8(const unsigned char* data, size_t size, std::string* out);
    void put_code_point(uint32_t code, std::string* out);
    char* put_unit(uint16_t unit, char* w);

    package_encoding encoding_;
    unsigned char pending_[4] = {};  // bytes of a character cut at the end of the last piece
    size_t pending_length_ = 0;
    uint16_t high_surrogate_ = 0;  // UTF-16: the first half of a pair waiting for its second
    long dropped_ = 0;
};

// The encoding of a saved item page or answer, and its text in UTF-8, the converter's own.
#pragma once

#include <string>
#include <string_view>

enum class page_charset { utf8, gbk, gb18030 };

// "UTF-8", "GBK" or "GB18030".
const char* page_charset_name(page_charset charset);

// Whether `bytes` are well-formed UTF-8 (no overlong form, surrogate or code point past
// U+10FFFF); `non_ascii` tells whether a byte from 0x80 up occurs.
bool is_utf8_text(std::string_view bytes, bool* non_ascii);

// The charset named by the first <meta ... charset=NAME> in the page's first
// PAGE_META_SCAN_BYTES, in lower case; "" when there is none.
std::string page_meta_charset(std::string_view bytes);

// How to read the bytes. A browser that saves a page may re-encode it as UTF-8 and keep its
// `<meta charset="gbk">`, so the bytes decide first: well-formed UTF-8 with non-ASCII bytes is
// UTF-8 (as is text that is all ASCII). Otherwise the meta decides (GBK and GB2312 read as GBK,
// GB18030 as itself); a meta naming UTF-8 over bytes that are no UTF-8, another charset or none
// at all give GBK, the marketplace's own.
page_charset decide_page_charset(std::string_view bytes);

// The text in UTF-8 (a UTF-8 byte-order mark removed): UTF-8 bytes as they are, GBK and GB18030
// converted, bytes that are no character of the charset dropped.
std::string page_text_utf8(std::string_view bytes, page_charset charset);

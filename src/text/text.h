// Unicode text helpers. All text is UTF-8 in std::string; positions that a user
// sees count code points, never bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumerith {

// The 29 white-space characters used wherever text is trimmed, split or collapsed.
bool is_space(char32_t cp) noexcept;

// Decodes the code point starting at s[pos] and advances pos past it. Invalid
// bytes decode as U+FFFD one byte at a time, so walking never stalls.
char32_t next_code_point(std::string_view s, std::size_t& pos) noexcept;
std::size_t code_point_count(std::string_view s) noexcept;
// Byte offset of the code point with index n (the end of s when n is past it).
std::size_t byte_offset_of(std::string_view s, std::size_t n) noexcept;
// Writes the UTF-8 form of `cp` at `out`, which has room for four bytes;
// returns its length. Decoders that write in place use it.
std::size_t put_utf8(char* out, char32_t cp) noexcept;
void append_utf8(std::string& out, char32_t cp);

std::string_view trim_view(std::string_view s) noexcept;
std::string trim(std::string_view s);
// Pieces between white-space runs; never yields an empty piece.
std::vector<std::string> split_ws(std::string_view s);
// Every run of white space becomes one U+0020; nothing is trimmed.
std::string collapse_ws(std::string_view s);
// The same, appended to `out`.
void append_collapsed_ws(std::string& out, std::string_view s);

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) noexcept;
// The length of the longest prefix of `s` made of whole valid sequences. When it
// is shorter than `s`, the rest begins with an invalid byte or with a sequence
// cut off by the end of `s` (utf8_cut_sequence tells which).
std::size_t utf8_valid_prefix(std::string_view s) noexcept;
// Whether `rest` (what utf8_valid_prefix left) is the start of a valid sequence
// that more bytes could complete.
bool utf8_cut_sequence(std::string_view rest) noexcept;
// Keeps the valid UTF-8 sequences and drops every byte that is not part of one.
std::string drop_invalid_utf8(std::string_view s);
// Windows code page 932; a byte that does not begin a valid character is dropped
// and decoding goes on with the next byte.
std::string decode_cp932(std::string_view bytes);
// The same for a file read in chunks: decodes `bytes` and appends to `out`.
// Unless `final`, a lead byte at the very end is left for the next chunk (it
// may pair with that chunk's first byte). Returns the bytes consumed.
std::size_t decode_cp932_chunk(std::string_view bytes, bool final, std::string& out);
// The same into a buffer of at least 3 * bytes.size() + 4 bytes; `written`
// gets the number of bytes written.
std::size_t decode_cp932_to(std::string_view bytes, bool final, char* out, std::size_t& written);

// Unicode NFKC normalisation and full (context-sensitive) lower-case mapping.
std::string nfkc(std::string_view s);
std::string to_lower(std::string_view s);

// Display width in terminal columns: East Asian wide and full-width characters
// count two, combining marks and controls zero.
int display_width(char32_t cp) noexcept;
int display_width(std::string_view s) noexcept;

}  // namespace lumerith

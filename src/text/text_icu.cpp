// The parts of text.h that need ICU: code page 932, NFKC, full lower-case
// mapping and display widths. Windows uses ICU as well, so that every system
// folds and decodes text the same way.
#include "text/text.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace lumerith {

namespace {

// Lead bytes lie in two blocks because 0xA0 to 0xDF between them are characters on their own (0xA1
// to 0xDF are half-width katakana).
bool is_cp932_lead(unsigned char c) noexcept { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// 0x7F is the one gap, which leaves 63 + 125 = 188 trail bytes per lead. Many trails are also
// ASCII codes, so a byte can only be judged by walking from the start of the text.
bool is_cp932_trail(unsigned char c) noexcept { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Double-byte table, built once from ICU's Windows-31J converter; 0 marks a pair
// that is no character.
class Cp932Table {
public:
    // Fills the code points of all pairs first, then their UTF-8 forms and those of the single
    // bytes. The slots of encoded_ already exist here, because its member initialiser runs before
    // this body.
    Cp932Table() : pairs_(std::make_unique<std::array<char32_t, 65536>>()) {
        pairs_->fill(0);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status)) throw std::runtime_error("cp932 converter unavailable");
        // With the stop callback an unmapped pair ends in an error status, so it stays 0 in the
        // table instead of turning into a substitute character.
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!is_cp932_lead(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!is_cp932_trail(static_cast<unsigned char>(trail))) continue;
                char32_t cp = 0;
                // Consecutive rows of 188 cells, with trails from 0x80 up moved down one to close
                // the gap at 0x7F. So F0 40 gives U+E000, F0 80 gives U+E03F (0x80 - 0x41 = 63),
                // and F9 FC gives 0xE000 + 188 * 9 + 187 = U+E757.
                if (lead >= 0xF0 && lead <= 0xF9) {
                    // User-defined area: Windows maps it onto the private use area.
                    cp = 0xE000 + 188 * (lead - 0xF0) + (trail < 0x80 ? trail - 0x40 : trail - 0x41);
                } else {
                    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    UChar out[4];
                    // ICU calls do nothing when handed a failed status, so one unmapped pair would
                    // otherwise make every later one fail too.
                    status = U_ZERO_ERROR;
                    ucnv_reset(cnv);
                    const int32_t n = ucnv_toUChars(cnv, out, 4, in, 2, &status);
                    if (U_SUCCESS(status) && n >= 1) {
                        // Only a result that is exactly one code point is accepted: one ordinary
                        // unit or one full surrogate pair. Anything else leaves cp at 0.
                        if (n == 1 && !U16_IS_SURROGATE(out[0]))
                            cp = out[0];
                        else if (n == 2 && U16_IS_LEAD(out[0]) && U16_IS_TRAIL(out[1]))
                            cp = U16_GET_SUPPLEMENTARY(out[0], out[1]);
                    }
                }
                (*pairs_)[(lead << 8) | trail] = cp;
            }
        }
        ucnv_close(cnv);
        // The same, already written as UTF-8 (up to four bytes and a length),
        // for the bytes that are characters on their own too.
        for (unsigned i = 0; i < 65536; ++i) encode((*pairs_)[i], encoded_->pairs[i], encoded_->pair_len[i]);
        // Lead bytes match no branch and keep length 0, which is how the decoder recognises them.
        // For example 0xB1 gives 0xFF61 + 0x10 = U+FF71, and 0xFD to 0xFF give U+F8F1 to U+F8F3.
        for (unsigned c = 0; c < 256; ++c) {
            char32_t cp = 0;
            if (c < 0x80)
                cp = c;
            else if (c == 0x80)
                cp = 0x80;
            else if (c == 0xA0)
                cp = 0xF8F0;
            else if (c >= 0xA1 && c <= 0xDF)
                cp = 0xFF61 + (c - 0xA1);
            else if (c >= 0xFD)
                cp = 0xF8F1 + (c - 0xFD);
            // Byte 0 also gets length 0 here, but the decoder copies ASCII, NUL included, before
            // it looks at this table.
            encode(cp, encoded_->singles[c], encoded_->single_len[c]);
        }
    }
    char32_t pair(unsigned char lead, unsigned char trail) const noexcept { return (*pairs_)[(lead << 8) | trail]; }

    // Every slot is four bytes wide whatever the character's length, so the decoder can copy a
    // constant size and then advance by the stored length.
    struct Encoded {
        std::array<std::array<char, 4>, 65536> pairs;
        std::array<unsigned char, 65536> pair_len;  // 0: no character
        std::array<std::array<char, 4>, 256> singles;
        std::array<unsigned char, 256> single_len;  // 0: a lead byte (or none)
    };
    const Encoded& encoded() const noexcept { return *encoded_; }

private:
    static void encode(char32_t cp, std::array<char, 4>& bytes, unsigned char& len) {
        std::string s;
        // Code point 0 stands for no character and yields length 0.
        if (cp != 0) append_utf8(s, cp);
        bytes.fill(0);
        std::copy(s.begin(), s.end(), bytes.begin());
        len = static_cast<unsigned char>(s.size());
    }
    std::unique_ptr<std::array<char32_t, 65536>> pairs_;
    std::unique_ptr<Encoded> encoded_ = std::make_unique<Encoded>();
};

}  // namespace

// Each step takes an ASCII run, a single-byte character or a pair, and otherwise drops one byte.
// No input byte yields more than three output bytes, so dst never passes out + 3 * i.
std::size_t decode_cp932_to(std::string_view bytes, bool final, char* out, std::size_t& written) {
    // Built on the first call, once even with several threads. If the constructor throws, the
    // exception reaches the caller and the next call tries again.
    static const Cp932Table table;
    const Cp932Table::Encoded& enc = table.encoded();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    char* dst = out;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // Runs of ASCII go over as they are.
            std::size_t j = i + 1;
#if LUMERITH_TEXT_SSE2
            // The mask collects the top bit of 16 bytes, so zero means all are ASCII. The bound
            // keeps the load inside the input; the plain loop below finishes the run.
            while (j + 16 <= n && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j))) == 0)
                j += 16;
#endif
            while (j < n && p[j] < 0x80) ++j;
            std::memcpy(dst, p + i, j - i);
            dst += j - i;
            i = j;
            continue;
        }
        if (const unsigned char len = enc.single_len[c]) {
            // Copies four bytes even for a shorter character; the next write covers the surplus.
            // This is what the four spare bytes of the buffer are for: at the last input byte the
            // copy ends at 3 * (n - 1) + 4 at most.
            std::memcpy(dst, enc.singles[c].data(), 4);
            dst += len;
            ++i;
            continue;
        }
        // A lead byte: a valid pair is one character; otherwise only the lead is dropped.
        if (i + 1 < n) {
            const unsigned char t = p[i + 1];
            if (is_cp932_trail(t)) {
                const unsigned index = (static_cast<unsigned>(c) << 8) | t;
                // 82 A0 finds U+3042 here and writes three bytes. A pair of length 0 falls through
                // to the single step below, so its second byte is decoded again on its own.
                if (const unsigned char len = enc.pair_len[index]) {
                    std::memcpy(dst, enc.pairs[index].data(), 4);
                    dst += len;
                    i += 2;
                    continue;
                }
            }
        } else if (!final) {
            break;  // its trail byte, if any, comes with the next chunk
        }
        // Only the lead goes: 81 20 loses the 81, and the space is kept by the next round.
        ++i;
    }
    written = static_cast<std::size_t>(dst - out);
    return i;
}

// Grows `out` to the worst case, decodes behind the existing text and cuts back to what was
// written. When the result is one less than the input size, the caller has to put that last byte
// in front of the next chunk.
std::size_t decode_cp932_chunk(std::string_view bytes, bool final, std::string& out) {
    const std::size_t base = out.size();
    out.resize(base + 3 * bytes.size() + 4);
    std::size_t written = 0;
    const std::size_t used = decode_cp932_to(bytes, final, out.data() + base, written);
    out.resize(base + written);
    return used;
}

std::string decode_cp932(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    // With `final` set the whole input is consumed, a lone lead at the end being dropped, so the
    // returned count carries no news.
    decode_cp932_chunk(bytes, true, out);
    return out;
}

namespace {

std::string to_utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

std::string nfkc(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("NFKC normaliser unavailable");
    icu::UnicodeString out =
        n->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))), status);
    if (U_FAILURE(status)) throw std::runtime_error("NFKC normalisation failed");
    return to_utf8(out);
}

std::string to_lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would become a dotless i. The text can change length, so offsets into `s` do not fit the
    // result.
    u.toLower(icu::Locale::getRoot());
    return to_utf8(u);
}

int display_width(char32_t cp) noexcept {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
    const int8_t cat = static_cast<int8_t>(u_charType(static_cast<UChar32>(cp)));
    // Format characters such as the zero-width joiner U+200D take no column either.
    if (cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_FORMAT_CHAR) return 0;
    const int eaw = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_EAST_ASIAN_WIDTH);
    // Characters of ambiguous width, such as U+2460, count one, as do half-width katakana.
    return (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
}

int display_width(std::string_view s) noexcept {
    int w = 0;
    // next_code_point moves pos itself, so the loop has no step. U+304B followed by the combining
    // U+3099 adds 2 + 0.
    for (std::size_t pos = 0; pos < s.size();) w += display_width(next_code_point(s, pos));
    return w;
}

}  // namespace lumerith

// The parts of text.h that need ICU: code page 932, NFKC, full lower-case
// mapping and display widths. A build without ICU (the Windows cross build of
// the platform and storage layers) leaves this file out.
#include "text/text.h"

#include <array>
#include <memory>
#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace lumerith {

namespace {

bool is_cp932_lead(unsigned char c) noexcept { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_cp932_trail(unsigned char c) noexcept { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Double-byte table, built once from ICU's Windows-31J converter; 0 marks a pair
// that is no character.
class Cp932Table {
public:
    Cp932Table() : pairs_(std::make_unique<std::array<char32_t, 65536>>()) {
        pairs_->fill(0);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status)) throw std::runtime_error("cp932 converter unavailable");
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!is_cp932_lead(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!is_cp932_trail(static_cast<unsigned char>(trail))) continue;
                char32_t cp = 0;
                if (lead >= 0xF0 && lead <= 0xF9) {
                    // User-defined area: Windows maps it onto the private use area.
                    cp = 0xE000 + 188 * (lead - 0xF0) + (trail < 0x80 ? trail - 0x40 : trail - 0x41);
                } else {
                    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    UChar out[4];
                    status = U_ZERO_ERROR;
                    ucnv_reset(cnv);
                    const int32_t n = ucnv_toUChars(cnv, out, 4, in, 2, &status);
                    if (U_SUCCESS(status) && n >= 1) {
                        if (n == 1 && !U16_IS_SURROGATE(out[0])) cp = out[0];
                        else if (n == 2 && U16_IS_LEAD(out[0]) && U16_IS_TRAIL(out[1]))
                            cp = U16_GET_SUPPLEMENTARY(out[0], out[1]);
                    }
                }
                (*pairs_)[(lead << 8) | trail] = cp;
            }
        }
        ucnv_close(cnv);
    }
    char32_t pair(unsigned char lead, unsigned char trail) const noexcept { return (*pairs_)[(lead << 8) | trail]; }

private:
    std::unique_ptr<std::array<char32_t, 65536>> pairs_;
};

}  // namespace

std::string decode_cp932(std::string_view bytes) {
    static const Cp932Table table;
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) { out += static_cast<char>(c); ++i; continue; }
        if (c == 0x80) { append_utf8(out, 0x80); ++i; continue; }
        if (c == 0xA0) { append_utf8(out, 0xF8F0); ++i; continue; }
        if (c >= 0xA1 && c <= 0xDF) { append_utf8(out, 0xFF61 + (c - 0xA1)); ++i; continue; }
        if (c >= 0xFD) { append_utf8(out, 0xF8F1 + (c - 0xFD)); ++i; continue; }
        // A lead byte: a valid pair is one character; otherwise only the lead is dropped.
        if (i + 1 < bytes.size()) {
            const auto t = static_cast<unsigned char>(bytes[i + 1]);
            if (is_cp932_trail(t)) {
                if (const char32_t cp = table.pair(c, t)) { append_utf8(out, cp); i += 2; continue; }
            }
        }
        ++i;
    }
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
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("NFKC normaliser unavailable");
    icu::UnicodeString out = n->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))), status);
    if (U_FAILURE(status)) throw std::runtime_error("NFKC normalisation failed");
    return to_utf8(out);
}

std::string to_lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    return to_utf8(u);
}

int display_width(char32_t cp) noexcept {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
    const int8_t cat = static_cast<int8_t>(u_charType(static_cast<UChar32>(cp)));
    if (cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_FORMAT_CHAR) return 0;
    const int eaw = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_EAST_ASIAN_WIDTH);
    return (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
}

int display_width(std::string_view s) noexcept {
    int w = 0;
    for (std::size_t pos = 0; pos < s.size();) w += display_width(next_code_point(s, pos));
    return w;
}

}  // namespace lumerith

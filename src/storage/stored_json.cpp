#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "storage/stored_file.h"
#include "text/text.h"

namespace lumerith {

namespace {

using Json = nlohmann::ordered_json;

// Deeper files are treated as damaged: the writer recurses once per level.
constexpr int MAX_DEPTH = 512;

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

void append_string(std::string& out, std::string_view s) {
    if (!is_valid_utf8(s)) throw std::invalid_argument("text is not valid UTF-8");
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void append_value(std::string& out, const Json& v, int level) {
    switch (v.type()) {
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            std::size_t left = v.size();
            for (const auto& [key, member] : v.items()) {
                append_indent(out, level + 1);
                append_string(out, key);
                out += ": ";
                append_value(out, member, level + 1);
                out += --left ? ",\n" : "\n";
            }
            append_indent(out, level);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            std::size_t left = v.size();
            for (const Json& element : v) {
                append_indent(out, level + 1);
                append_value(out, element, level + 1);
                out += --left ? ",\n" : "\n";
            }
            append_indent(out, level);
            out += ']';
            return;
        }
        case Json::value_t::string: append_string(out, v.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
        case Json::value_t::number_float: out += format_real(v.get<double>()); return;
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::binary:
        case Json::value_t::discarded: break;
    }
    throw std::invalid_argument("value has no JSON text");
}

}  // namespace

// NaN and the infinities have no JSON number, so they are written as null and read back as null,
// not as a real.
std::string format_real(double value) {
    if (!std::isfinite(value)) return "null";
    // Shortest round-trip digits, then the usual layout: plain decimal for
    // decimal exponents -4 to 15, otherwise d.ddde+XX; always with a fraction
    // or an exponent so that the text reads back as a real.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (res.ec != std::errc()) throw std::runtime_error("cannot format a real");
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::string out;
    std::size_t i = 0;
    // Negative zero keeps its sign: "-0e+00" ends up as "-0.0".
    if (sci[i] == '-') {
        out += '-';
        ++i;
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    // to_chars writes no terminating null, so the exponent is copied into a string before atoi
    // reads it, sign included.
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0.";
            // 0.0015 arrives as "1.5e-03": digits "15", exponent -3, hence two zeros after the
            // point.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            // 1500 has digits "15" and int_len 4, so two zeros and ".0" follow; 12.5 has digits
            // "125" and int_len 2, so the point goes after "12".
            const auto int_len = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, int_len);
                out += '.';
                out.append(digits, int_len);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        // At least two exponent digits are written: 1.5e-7 becomes "1.5e-07".
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    }
    return out;
}

std::string to_stored_json(const nlohmann::ordered_json& value) {
    std::string out;
    append_value(out, value, 0);
    return out;
}

nlohmann::ordered_json parse_stored_json(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (!is_valid_utf8(bytes)) throw std::runtime_error("the file is damaged: it is not valid UTF-8 text");
    bool too_deep = false;
    // Returning false would only discard values, not stop the parser, so the callback just notes
    // the depth and the check follows after parsing.
    Json::parser_callback_t check_depth = [&too_deep](int depth, Json::parse_event_t, Json&) {
        if (depth > MAX_DEPTH) too_deep = true;
        return true;
    };
    Json value;
    try {
        value = Json::parse(bytes.begin(), bytes.end(), check_depth);
    } catch (const Json::parse_error& e) {
        // The JSON library's messages begin with its own error class and number.
        throw std::runtime_error("the file is damaged: it is not valid JSON (at byte " + std::to_string(e.byte) + ")");
    } catch (const Json::out_of_range&) {
        throw std::runtime_error("the file is damaged: it holds a number too large to read");
    } catch (const Json::exception&) {
        // This is the base class of the two exceptions above, so it has to be caught last.
        throw std::runtime_error("the file is damaged: it is not valid JSON");
    }
    if (too_deep)
        throw std::runtime_error("the file is damaged: it is nested more deeply than " + std::to_string(MAX_DEPTH) +
                                 " levels");
    return value;
}

}  // namespace lumerith

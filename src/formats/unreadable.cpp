#include "formats/unreadable.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "formats/detail/cfb.h"
#include "formats/detail/ooxml.h"
#include "formats/detail/xml_scanner.h"
#include "formats/detail/zip_archive.h"
#include "formats/limits.h"
#include "mupdf/mupdf.h"
#include "text/text.h"

namespace lumerith {

namespace {
// A detail may quote the document (a tag name, a cell reference), which may be
// of any length: the line keeps its first characters.
constexpr std::size_t MAX_DETAIL_CHARS = 200;

// An empty detail leaves the lead alone, without a colon. Otherwise a detail of 250 ASCII
// characters becomes the lead, ": ", its first 200 characters and "...".
std::string with_detail(std::string lead, std::string_view detail) {
    if (detail.empty()) return lead;
    lead.append(": ");
    const std::size_t cut = byte_offset_of(detail, MAX_DETAIL_CHARS);
    lead.append(detail.substr(0, cut));
    if (cut < detail.size()) lead.append("...");
    return lead;
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view p : prefixes)
        if (text.starts_with(p)) return true;
    return false;
}

// MuPDF's words that tell a reader nothing: offsets, tokens, cross-reference
// tables and object numbers.
bool cryptic(std::string_view m) {
    return starts_with_any(
               m, {"cannot tell",      "cannot seek",  "cannot fseek", "cannot ftell", "cannot read", "cannot find",
                   "cannot recognize", "cannot parse", "cannot load",  "cannot open",  "no objects",  "expected",
                   "syntax error",     "object",       "invalid",      "unexpected",   "unknown",     "malformed",
                   "corrupt",          "broken",       "premature",    "zlib",         "read error",  "non-page"}) ||
           m.find("xref") != std::string_view::npos || m.find(" R)") != std::string_view::npos;
}

std::string lead_of(FailureKind why, std::string_view kind) {
    switch (why) {
        case FailureKind::damaged: return "the file is damaged";
        case FailureKind::not_this_kind: return "the file is damaged or is not a " + std::string(kind);
        case FailureKind::encrypted: return "the file is encrypted";
        case FailureKind::unsupported: return "the file is not supported";
        case FailureKind::too_large: return "the file is too large to search";
        case FailureKind::unreadable: return "the file cannot be read";
    }
    // Reached when the value matches no case above, so that a string is returned on every path.
    return "the file cannot be read";
}
}  // namespace

bool transient_errno(int code) noexcept {
    switch (code) {
        case EMFILE:
        case ENFILE:
        case ENOMEM:
        case ENOBUFS:
        case EINTR:
        case EAGAIN:
        case EIO: return true;
        default: return false;
    }
}

bool transient_current() noexcept {
    try {
        throw;
    } catch (const UnreadableFile& e) {
        return e.transient;
    } catch (const WorkSpentError&) {
        return true;
    } catch (const ZipError& e) {
        return e.transient;
    } catch (const CfbError& e) {
        return e.transient;
    } catch (const mupdf::Error& e) {
        return e.code == FZ_ERROR_MEMORY;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::system_error&) {
        return true;  // no thread or lock to be had
    } catch (...) {
        return false;
    }
}

// For example, not_this_kind with the detail "no pages" and the kind "PDF document" gives "the
// file is damaged or is not a PDF document: no pages".
PlainReason plain_reason(FailureKind why, std::string_view detail, std::string_view kind) {
    return {why, with_detail(lead_of(why, kind), detail)};
}

PlainReason plain_pdf_reason(const mupdf::Error& e, std::string_view doing) {
    const std::string_view m = e.what();
    if (e.code == FZ_ERROR_MEMORY) {
        PlainReason r = plain_reason(FailureKind::too_large,
                                     std::string(doing) + " within the memory limit of " +
                                         std::to_string(mupdf::MAX_MUPDF_MEMORY_BYTES >> 20) + " MB",
                                     "PDF document");
        r.transient = true;
        return r;
    }
    if (m.find("password") != std::string_view::npos)
        return plain_reason(FailureKind::encrypted, "it cannot be opened without its password", "PDF document");
    if (m.find("crypt") != std::string_view::npos)
        return {FailureKind::encrypted, "the file is encrypted with a method that is not supported"};
    if (m.starts_with("cannot open ")) {
        // "cannot open {path}: {system's reason}": the path is already named.
        const std::size_t colon = m.rfind(": ");
        return plain_reason(FailureKind::unreadable, colon == std::string_view::npos ? "" : m.substr(colon + 2),
                            "PDF document");
    }
    std::string detail(doing);
    if (!cryptic(m) && !m.empty()) detail += " (" + std::string(m) + ")";
    return plain_reason(FailureKind::damaged, detail, "PDF document");
}

PlainReason plain_reason_of_current(std::string_view kind) {
    try {
        throw;
    } catch (const UnreadableFile& e) {
        return {e.kind, e.what(), e.transient};
    } catch (const WorkSpentError& e) {
        PlainReason reason = plain_reason(FailureKind::too_large, e.what(), kind);
        reason.transient = true;
        return reason;
    } catch (const TooLargeError& e) {
        return plain_reason(FailureKind::too_large, e.what(), kind);
    } catch (const ZipError& e) {
        PlainReason r = plain_reason(e.reason, e.what(), kind);
        r.transient = e.transient;
        return r;
    } catch (const CfbError& e) {
        PlainReason r = plain_reason(e.reason, e.what(), kind);
        r.transient = e.transient;
        return r;
    } catch (const DocumentError& e) {
        return plain_reason(FailureKind::damaged, e.what(), kind);
    } catch (const XmlError& e) {
        return plain_reason(FailureKind::damaged, e.what(), kind);
    } catch (const mupdf::Error& e) {
        return plain_pdf_reason(e, "it cannot be opened as a PDF document");
    } catch (const std::bad_alloc&) {
        PlainReason r = plain_reason(FailureKind::too_large, "there is not enough memory", kind);
        r.transient = true;
        return r;
    } catch (const std::system_error& e) {
        PlainReason r = plain_reason(FailureKind::unreadable, e.what(), kind);
        r.transient = true;
        return r;
    } catch (const std::exception& e) {
        return plain_reason(FailureKind::unreadable, e.what(), kind);
    } catch (...) {
        return plain_reason(FailureKind::unreadable, "", kind);
    }
}

void report_unreadable(UnitSink& sink, const std::string& path, std::string_view operation,
                       std::string_view kind) noexcept {
    try {
        PlainReason reason = plain_reason_of_current(kind);
        FileFailure f{path, reason.kind, std::move(reason.text), std::string(operation)};
        f.transient = reason.transient;
        sink.on_failure(f);
    } catch (...) {
        // No memory left even for the words: the file still counts as failed.
        FileFailure f;
        f.transient = true;
        sink.on_failure(f);
    }
}

FileFailure failure_of_current(const std::string& path, std::string_view operation) noexcept {
    FileFailure f;
    try {
        f.path = path;
        f.operation = operation;
        try {
            throw;
        } catch (const UnreadableFile& e) {
            f.kind = e.kind;
            f.detail = e.what();
            f.transient = e.transient;
        } catch (const std::bad_alloc& e) {
            f.kind = FailureKind::too_large;
            f.detail = e.what();
            f.transient = true;
        } catch (const std::exception& e) {
            f.detail = e.what();
        } catch (...) {
            f.detail = "an unknown failure";
        }
    } catch (...) {
    }
    return f;
}

}  // namespace lumerith

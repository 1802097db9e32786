// Why a file cannot be searched, said once, in plain words: "the file is
// damaged: ...", "the file is encrypted ...", "the file is not supported:
// ...", "the file is too large to search: ...", "the file cannot be read:
// ...". The readers' own exceptions carry the detail and their kind of
// trouble; here the two become a FileFailure, which the front ends show.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/failure.h"
#include "formats/units.h"

namespace lumerith {

// A reason in plain words, and its kind.
struct PlainReason {
    FailureKind kind = FailureKind::unreadable;
    std::string text;
    // See FileFailure::transient.
    bool transient = false;
};

// A failure already in plain words: its message is the whole reason.
struct UnreadableFile : std::runtime_error {
    explicit UnreadableFile(PlainReason reason)
        : std::runtime_error(reason.text), kind(reason.kind), transient(reason.transient) {}
    FailureKind kind;
    bool transient = false;
};

// Whether the system's error `code` (errno) is a refusal of the moment: no
// descriptor or memory to be had, an interrupted or failed read. Such a
// failure says nothing about the file and is never kept.
bool transient_errno(int code) noexcept;

// Inside a catch block: whether the exception being handled is a failure of
// the moment (see FileFailure::transient) rather than the file's own. A
// reader that passes over a damaged part lets these through: passed over,
// they would make a shorter result of a file that reads whole another time.
bool transient_current() noexcept;

// "the file is damaged: {detail}" and so on; `kind` names what the file should
// be ("Word document"), for not_this_kind.
PlainReason plain_reason(FailureKind why, std::string_view detail, std::string_view kind);

namespace mupdf {
struct Error;
}

// A failure of the PDF library while the reader did `doing` ("page 3 cannot be
// read"), in plain words. MuPDF's own text is kept in parentheses where it
// says something to a reader, and left out where it is cryptic ("cannot tell
// in file", "no objects found") or names the file again ("cannot open ...").
PlainReason plain_pdf_reason(const mupdf::Error& e, std::string_view doing);

// Inside a catch block: the exception being handled in plain words.
PlainReason plain_reason_of_current(std::string_view kind);

// Inside a catch block: hands the exception being handled, in plain words, to
// sink.on_failure as the failure of `operation` ("Word document search") on
// the file at `path`.
void report_unreadable(UnitSink& sink, const std::string& path, std::string_view operation,
                       std::string_view kind) noexcept;

// Inside a catch block: the exception being handled as the failure of
// `operation` on the file at `path`, in the exception's own words (a reader
// lets through only failures in plain words).
FileFailure failure_of_current(const std::string& path, std::string_view operation) noexcept;

}  // namespace lumerith

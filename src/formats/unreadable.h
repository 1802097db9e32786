// Why a file cannot be searched, said once, in plain words, on the error
// stream: "the file is damaged: ...", "the file is encrypted ...", "the file is
// not supported: ...", "the file is too large to search: ...", "the file
// cannot be read: ...". The readers' own exceptions carry the detail and their
// kind of trouble; here the two become the line the user reads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/failure.h"
#include "formats/units.h"

namespace lumerith {

// A failure already in plain words: its message is the whole reason.
struct UnreadableFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "the file is damaged: {detail}" and so on; `kind` names what the file should
// be ("Word document"), for not_this_kind.
std::string plain_reason(FailureKind why, std::string_view detail, std::string_view kind);

namespace mupdf {
struct Error;
}

// A failure of the PDF library while the reader did `doing` ("page 3 cannot be
// read"), in plain words. MuPDF's own text is kept in parentheses where it
// says something to a reader, and left out where it is cryptic ("cannot tell
// in file", "no objects found") or names the file again ("cannot open ...").
std::string plain_pdf_reason(const mupdf::Error& e, std::string_view doing);

// Inside a catch block: the exception being handled in plain words.
std::string plain_reason_of_current(std::string_view kind);

// Inside a catch block: reports the exception being handled, in plain words,
// through sink.on_failure(operation). `operation` ends with the file's path.
void report_unreadable(UnitSink& sink, std::string_view operation, std::string_view kind) noexcept;

}  // namespace lumerith

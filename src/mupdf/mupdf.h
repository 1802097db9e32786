// The one bridge between MuPDF and the rest of the program: MuPDF's
// setjmp/longjmp errors become C++ exceptions, its objects have owning
// handles, and its contexts come in two kinds, one for reading documents and
// one for writing them. The readers and the overlay both go through it.
//
// Rules that keep the bridge sound:
// - Every MuPDF call that may throw runs inside mupdf::call(ctx, f). The callable
//   `f` holds C calls and plain locals only: no object with a destructor, no C++
//   throw, no return out of the middle, since a longjmp would skip all of them.
// - The result of `f` is a pointer or a number; owning results go straight into
//   a Handle outside the call.
// - Every thread uses its own contexts (reading_context, writing_context);
//   documents, pages and handles never cross threads.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace lumerith::mupdf {

// What MuPDF may allocate on one reading thread at a time. Text extraction
// needs a few megabytes a page; an inline image is decoded whole before the
// text device could pass it over.
inline constexpr std::size_t MAX_MUPDF_MEMORY_BYTES = std::size_t{1024} << 20;

// A failure raised inside MuPDF, carrying its error code and message.
struct Error : std::runtime_error {
    Error(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int code;
};

// This thread's context for reading documents, made at its first use and
// dropped when the thread ends. It is independent of every other context (its
// own allocator, store, font and glyph caches, no locks), so reading threads
// never wait for one another. Document handlers are registered; MuPDF's own
// messages on the error stream are silenced (the callers report what
// matters). The allocations made through it are bounded by
// MAX_MUPDF_MEMORY_BYTES: past it MuPDF first empties its store, then fails
// the operation, and the error says so. Throws Error when no context can be
// made.
fz_context* reading_context();

// This thread's context for writing documents (stamping), independent of
// every other context and without a memory budget, made at its first use and
// dropped when the thread ends. The window thread stamps through its own while
// a search worker reads PDFs through its reading context. MuPDF's messages on
// the error stream are silenced.
fz_context* writing_context();

// How many per-thread memory budgets exist: one for each thread that has made
// a reading context and not ended. For tests that threads leave nothing
// behind.
std::size_t budgets_alive() noexcept;

// How many times the system refused memory to this thread's reading context
// (the budget's own refusals not counted). MuPDF passes over some failures
// without an error (an object it cannot load is taken as missing), so a
// reading during which this number grew may hold less than the document.
std::size_t memory_refusals() noexcept;

// Throws the Error for the error that `ctx` has just caught.
[[noreturn]] void throw_caught(fz_context* ctx);

namespace detail {
// The only fz_try of the program. It changes no local of its own, so the
// longjmp back into it clobbers nothing; results go through `f`'s captures.
template <class F>
void guarded(fz_context* ctx, F& f) {
    fz_try(ctx) { f(); }
    fz_catch(ctx) { throw_caught(ctx); }
}
}  // namespace detail

// Runs `f` inside fz_try and turns a MuPDF error into an Error.
template <class F>
auto call(fz_context* ctx, F&& f) -> decltype(f()) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        detail::guarded(ctx, f);
    } else {
        static_assert(std::is_trivially_copyable_v<R> && std::is_trivially_destructible_v<R>,
                      "a bridged call returns a pointer or a number");
        R result{};
        auto store = [&] { result = f(); };
        detail::guarded(ctx, store);
        return result;
    }
}

// Owns one MuPDF object and drops it with `Drop` (drop functions never throw).
template <class T, void (*Drop)(fz_context*, T*)>
class Handle {
public:
    Handle() noexcept = default;
    Handle(fz_context* ctx, T* p) noexcept : ctx_(ctx), p_(p) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : ctx_(o.ctx_), p_(std::exchange(o.p_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            ctx_ = o.ctx_;
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    T* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    T* release() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept {
        if (p_) Drop(ctx_, std::exchange(p_, nullptr));
    }

private:
    fz_context* ctx_ = nullptr;
    T* p_ = nullptr;
};

using Document = Handle<fz_document, fz_drop_document>;
using Page = Handle<fz_page, fz_drop_page>;
using StextPage = Handle<fz_stext_page, fz_drop_stext_page>;
using Buffer = Handle<fz_buffer, fz_drop_buffer>;
using Image = Handle<fz_image, fz_drop_image>;
using Font = Handle<fz_font, fz_drop_font>;
using PdfDocument = Handle<pdf_document, pdf_drop_document>;
using PdfObject = Handle<pdf_obj, pdf_drop_obj>;
using GraftMap = Handle<pdf_graft_map, pdf_drop_graft_map>;

// Opens the document at a UTF-8 path. No password is supplied.
Document open_document(fz_context* ctx, const std::string& path);
// Opens the document read from `file` (binary, at its start), which must stay
// open while the document lives; `path` names the kind of document by its
// extension, as for open_document.
Document open_document(fz_context* ctx, const std::string& path, std::FILE* file);
// Opens a PDF at a UTF-8 path to change it; a password-protected one is
// refused.
PdfDocument open_pdf(fz_context* ctx, const std::string& path);
int count_pages(fz_context* ctx, fz_document* doc);
// Page `index`, counting from 0.
Page load_page(fz_context* ctx, fz_document* doc, int index);
// The page's plain text from MuPDF's default structured-text options (media
// box clipping on, ligatures expanded): each line ends in "\n", each block adds
// one more. Always valid UTF-8.
std::string page_text(fz_context* ctx, fz_page* page);

// The work done for the pages of one document: content tokens interpreted,
// every drawing call and every glyph drawn, and every content stream or
// object read again from the file (documents opened from an open file only).
// What a page costs grows with how often it draws its forms and how often
// pages share one content stream, not with the file's size, so it is
// counted, and bounded.
struct PageWork {
    std::uint64_t done = 0;
    std::uint64_t bound = UINT64_MAX;
    bool stopped = false;  // a page was stopped at the bound
    bool spent() const noexcept { return stopped || done > bound; }
};
// Past the bound of a PageWork: the page's interpretation was stopped.
struct WorkSpent : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// page_text, counting the work into `work`. Once the work passes its bound
// the interpretation stops within a few tokens and WorkSpent is thrown.
std::string page_text(fz_context* ctx, fz_page* page, PageWork& work);
// Whether the page draws an image (a picture or an image mask) anywhere.
bool page_draws_image(fz_context* ctx, fz_page* page);
// MuPDF writes whatever runes a document holds, lone surrogates included; such
// bytes become U+FFFD here, so counting and previews always see valid UTF-8.
std::string valid_utf8(std::string_view bytes);
// The bytes of a buffer (borrowed; valid while the buffer lives).
std::string_view buffer_view(fz_context* ctx, fz_buffer* buf) noexcept;

}  // namespace lumerith::mupdf

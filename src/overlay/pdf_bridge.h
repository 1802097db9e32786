// The overlay's own way into MuPDF: this thread's context, MuPDF errors as
// C++ exceptions, and owning handles. The search has its own bridge; the two
// cannot share one because neither folder may include the other. What they
// share is the lock under which contexts are made (platform/library_lock.h).
//
// Rules that keep the bridge sound (MuPDF reports errors with longjmp):
// - Every MuPDF call that may throw runs inside pdf::call(ctx, f). `f` holds C
//   calls and plain locals only: no object with a destructor, no C++ throw,
//   no return out of the middle; a longjmp would skip them.
// - Owning results go straight into a Handle outside the call.
// - Contexts, documents and handles never cross threads.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace lumerith::pdf {

// A failure raised inside MuPDF, with MuPDF's message.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The calling thread's context for the overlay, made at its first use and
// dropped when the thread ends. It is never another thread's context: the
// window thread stamps through its own while a search worker reads PDFs
// through the search's. MuPDF's messages on the error stream are silenced.
fz_context* thread_context();

[[noreturn]] void throw_caught(fz_context* ctx);

namespace detail {
template <class F>
void guarded(fz_context* ctx, F& f) {
    fz_try(ctx) { f(); }
    fz_catch(ctx) { throw_caught(ctx); }
}
}  // namespace detail

// Runs `f` inside fz_try; a MuPDF error becomes pdf::Error.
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

// Owns one MuPDF object; `Drop` never throws.
template <class T, void (*Drop)(fz_context*, T*)>
class Owned {
public:
    Owned() noexcept = default;
    Owned(fz_context* ctx, T* p) noexcept : ctx_(ctx), p_(p) {}
    ~Owned() {
        if (p_) Drop(ctx_, p_);
    }
    Owned(Owned&& o) noexcept : ctx_(o.ctx_), p_(std::exchange(o.p_, nullptr)) {}
    Owned& operator=(Owned&&) = delete;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const noexcept { return p_; }

private:
    fz_context* ctx_ = nullptr;
    T* p_ = nullptr;
};

using PdfDocument = Owned<pdf_document, pdf_drop_document>;
using PdfObject = Owned<pdf_obj, pdf_drop_obj>;
using Buffer = Owned<fz_buffer, fz_drop_buffer>;
using Image = Owned<fz_image, fz_drop_image>;
using Font = Owned<fz_font, fz_drop_font>;
using GraftMap = Owned<pdf_graft_map, pdf_drop_graft_map>;

// Opens a PDF at a UTF-8 path; a password-protected one is refused.
PdfDocument open_pdf(fz_context* ctx, const std::string& path);

}  // namespace lumerith::pdf

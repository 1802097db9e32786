/*
 * Runs MuPDF for the rest of the program: one context per thread, library calls made through
 * call(), and failures turned into MuPdfError by throw_caught. A thread gets its context from
 * thread_context() first and hands it to the other functions. The usual path is open_document,
 * load_page, then page_text, which goes from page to structured text to buffer to a string of
 * valid UTF-8. The thread's Budget sits under all of this, because the context allocates through
 * it.
 */
#include "search/mupdf.h"

#include <cstdlib>
#include <mutex>

#include "platform/library_lock.h"
#include "search/limits.h"
#include "text/text.h"

namespace lumerith::mupdf {

namespace {
// fz_new_context seeds a process-wide random state, so two threads must not
// create contexts at the same moment; the overlay makes its contexts under
// the same lock.
std::mutex& context_mutex() { return library_setup_mutex(); }

// Serves as both the error and the warning callback, so that MuPDF does not print its messages to
// stderr.
void ignore_message(void*, const char*) {}

// MuPDF's allocations on one thread, counted so that one document cannot take
// more than MAX_MUPDF_MEMORY_BYTES (an inline image is decoded whole before any
// device sees it). Each block carries its size in a header that keeps the
// alignment malloc gives.
struct Budget {
    // Sum of the sizes asked for, headers not counted. It stays at or below
    // MAX_MUPDF_MEMORY_BYTES, so the subtractions from that limit below cannot wrap.
    std::size_t used = 0;
};
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* budget_malloc(void* user, std::size_t size) {
    auto* b = static_cast<Budget*>(user);
    // Compared by subtraction because used + size could overflow for a huge size. With 10 bytes
    // left, a request for 11 gets null, which MuPDF treats like any failed allocation.
    if (size > MAX_MUPDF_MEMORY_BYTES - b->used) return nullptr;
    auto* block = static_cast<char*>(std::malloc(size + HEADER));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    b->used += size;
    return block + HEADER;
}

void budget_free(void* user, void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - HEADER;
    static_cast<Budget*>(user)->used -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

void* budget_realloc(void* user, void* p, std::size_t size) {
    if (!p) return budget_malloc(user, size);
    auto* b = static_cast<Budget*>(user);
    char* block = static_cast<char*>(p) - HEADER;
    const std::size_t old = *reinterpret_cast<std::size_t*>(block);
    // Only the growth has to fit: from 100 to 160 bytes needs 60 left, and shrinking always
    // passes. On a refusal the old block stays valid and counted, as realloc's contract demands.
    if (size > old && size - old > MAX_MUPDF_MEMORY_BYTES - b->used) return nullptr;
    auto* grown = static_cast<char*>(std::realloc(block, size + HEADER));
    if (!grown) return nullptr;
    *reinterpret_cast<std::size_t*>(grown) = size;
    b->used = b->used - old + size;
    return grown + HEADER;
}

// alloc points at this object's own budget, so the object must stay where it is. Dropping the
// context frees blocks through budget_free; the destructor body runs before the members go, so the
// budget is still there.
struct ThreadContext {
    Budget budget;
    fz_alloc_context alloc{&budget, budget_malloc, budget_realloc, budget_free};
    fz_context* ctx = nullptr;
    ~ThreadContext() {
        if (!ctx) return;
        std::lock_guard lock(context_mutex());
        fz_drop_context(ctx);
    }
};
thread_local ThreadContext this_thread;

}  // namespace

std::string valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    // Decodes and encodes again one code point at a time; the loop ends because next_code_point
    // moves pos on.
    for (std::size_t pos = 0; pos < bytes.size();) append_utf8(out, next_code_point(bytes, pos));
    return out;
}

void throw_caught(fz_context* ctx) {
    const char* message = fz_caught_message(ctx);
    const int code = fz_caught(ctx);
    std::string text = message && *message ? message : "the PDF library failed";
    if (code == FZ_ERROR_MEMORY) text = "the document is too large to read within the memory limit (" + text + ")";
    throw MuPdfError(code, text);
}

fz_context* thread_context() {
    if (this_thread.ctx) return this_thread.ctx;
    std::lock_guard lock(context_mutex());
    // No lock callbacks are given, so the context and what is made from it must stay on one
    // thread.
    fz_context* ctx = fz_new_context(&this_thread.alloc, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw MuPdfError(FZ_ERROR_MEMORY, "cannot create a MuPDF context");
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    try {
        call(ctx, [&] { fz_register_document_handlers(ctx); });
    } catch (...) {
        // Nothing owns the context yet. this_thread.ctx is set only after the handlers are
        // registered, so after a failure the next call starts afresh.
        fz_drop_context(ctx);
        throw;
    }
    this_thread.ctx = ctx;
    return ctx;
}

Document open_document(fz_context* ctx, const std::string& path) {
    const char* p = path.c_str();
    return Document(ctx, call(ctx, [&] { return fz_open_document(ctx, p); }));
}

int count_pages(fz_context* ctx, fz_document* doc) {
    return call(ctx, [&] { return fz_count_pages(ctx, doc); });
}

// index counts from 0, up to count_pages() - 1.
Page load_page(fz_context* ctx, fz_document* doc, int index) {
    return Page(ctx, call(ctx, [&] { return fz_load_page(ctx, doc, index); }));
}

std::string page_text(fz_context* ctx, fz_page* page) {
    fz_stext_options options{};
    call(ctx, [&] { fz_parse_stext_options(ctx, &options, ""); });
    const StextPage stext(ctx, call(ctx, [&] { return fz_new_stext_page_from_page(ctx, page, &options); }));
    const Buffer text(ctx, call(ctx, [&] { return fz_new_buffer_from_stext_page(ctx, stext.get()); }));
    // The view points into the buffer, so the string is made while text still holds it.
    return valid_utf8(buffer_view(ctx, text.get()));
}

// Borrowed bytes: the view holds only as long as buf lives and is not changed.
std::string_view buffer_view(fz_context* ctx, fz_buffer* buf) noexcept {
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, buf, &data);
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace lumerith::mupdf

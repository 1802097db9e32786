#include "search/mupdf.h"

#include <atomic>
#include <thread>

#include "text/text.h"

namespace lumerith::mupdf {

namespace {
void ignore_message(void*, const char*) {}

// One base context for the process, with locks, that every thread's context is
// cloned from: the clones share the resource store and the font and glyph
// caches. Created on first use and kept until the process ends, since search
// threads may outlive everything else.
//
// MuPDF takes these locks around every glyph it measures and every look-up in
// its store, millions of times for a folder of PDFs, each held for a few
// instructions: a spin lock that yields when it has to wait costs a fraction
// of a mutex when nobody else holds it, which is nearly always.
class SpinLock {
public:
    void lock() noexcept {
        for (unsigned spins = 0; locked_.exchange(true, std::memory_order_acquire);) {
            while (locked_.load(std::memory_order_relaxed)) {
                if (++spins > 100) std::this_thread::yield();
            }
        }
    }
    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};
SpinLock lock_mutexes[FZ_LOCK_MAX];
void lock_mutex(void*, int lock) { lock_mutexes[lock].lock(); }
void unlock_mutex(void*, int lock) { lock_mutexes[lock].unlock(); }

fz_context* base_context() {
    static fz_context* const base = [] {
        fz_locks_context locks{nullptr, lock_mutex, unlock_mutex};
        fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
        if (!ctx) return ctx;
        fz_set_error_callback(ctx, ignore_message, nullptr);
        fz_set_warning_callback(ctx, ignore_message, nullptr);
        try {
            call(ctx, [&] { fz_register_document_handlers(ctx); });
        } catch (...) {
            fz_drop_context(ctx);
            return static_cast<fz_context*>(nullptr);
        }
        return ctx;
    }();
    return base;
}

struct ThreadContext {
    fz_context* ctx = nullptr;
    ~ThreadContext() {
        if (ctx) fz_drop_context(ctx);
    }
};
thread_local ThreadContext this_thread;

}  // namespace

std::string valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) append_utf8(out, next_code_point(bytes, pos));
    return out;
}

void throw_caught(fz_context* ctx) {
    const char* message = fz_caught_message(ctx);
    throw MuPdfError(fz_caught(ctx), message && *message ? message : "MuPDF error");
}

fz_context* thread_context() {
    if (this_thread.ctx) return this_thread.ctx;
    fz_context* base = base_context();
    fz_context* ctx = base ? fz_clone_context(base) : nullptr;
    if (!ctx) throw MuPdfError(FZ_ERROR_MEMORY, "cannot create a MuPDF context");
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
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

Page load_page(fz_context* ctx, fz_document* doc, int index) {
    return Page(ctx, call(ctx, [&] { return fz_load_page(ctx, doc, index); }));
}

std::string page_text(fz_context* ctx, fz_page* page) {
    fz_stext_options options{};
    call(ctx, [&] { fz_parse_stext_options(ctx, &options, ""); });
    const StextPage stext(ctx, call(ctx, [&] { return fz_new_stext_page_from_page(ctx, page, &options); }));
    const Buffer text(ctx, call(ctx, [&] { return fz_new_buffer_from_stext_page(ctx, stext.get()); }));
    return valid_utf8(buffer_view(ctx, text.get()));
}

std::string_view buffer_view(fz_context* ctx, fz_buffer* buf) noexcept {
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, buf, &data);
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace lumerith::mupdf

#include "mupdf/mupdf.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/thread_exit.h"
#include "text/text.h"

namespace lumerith::mupdf {

namespace {
void ignore_message(void*, const char*) {}

// fz_new_context seeds a process-wide random state, so no two threads may
// create contexts at the same moment, whichever kind they make.
std::mutex& setup_mutex() {
    static std::mutex m;
    return m;
}

// MuPDF's allocations, counted per thread that makes them, so that one document
// cannot take more than MAX_MUPDF_MEMORY_BYTES (an inline image is decoded
// whole before any device sees it): past it MuPDF first empties its store, then
// fails the operation. All contexts share one allocator (clones of the base
// context do), and the shared store may free a block on another thread than
// the one that made it: each block carries its size and its maker's budget.
// A budget lives while its thread runs or any block it made is alive: each
// block holds a reference, and so does the thread until it ends. The
// per-thread state is let go through at_thread_exit, not by thread_local
// destructors, which mingw-w64 runs on freed storage.
std::atomic<std::size_t> live_budgets{0};
struct Budget {
    Budget() { live_budgets.fetch_add(1, std::memory_order_relaxed); }
    ~Budget() { live_budgets.fetch_sub(1, std::memory_order_relaxed); }
    std::atomic<std::size_t> used{0};
    std::atomic<std::size_t> refs{1};
};
void release(Budget* b) {
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b;
}
// The thread gives up its reference when it ends; its contexts are dropped
// before that (they were registered later), so no block is made afterwards.
thread_local Budget* this_thread_budget = nullptr;
Budget& thread_budget() {
    if (!this_thread_budget) {
        this_thread_budget = new Budget;
        at_thread_exit([](void* b) { release(static_cast<Budget*>(b)); }, this_thread_budget);
    }
    return *this_thread_budget;
}
struct alignas(std::max_align_t) BlockHeader {
    std::size_t size;
    Budget* owner;
};
constexpr std::size_t HEADER = sizeof(BlockHeader);

// Takes `size` bytes from `b`; false when that would pass the limit.
bool reserve(Budget& b, std::size_t size) {
    const std::size_t before = b.used.fetch_add(size);
    if (size <= MAX_MUPDF_MEMORY_BYTES && before <= MAX_MUPDF_MEMORY_BYTES - size) return true;
    b.used.fetch_sub(size);
    return false;
}

void* budget_malloc(void*, std::size_t size) {
    Budget& b = thread_budget();
    if (!reserve(b, size)) return nullptr;
    auto* block = static_cast<BlockHeader*>(std::malloc(size + HEADER));
    if (!block) {
        b.used.fetch_sub(size);
        return nullptr;
    }
    b.refs.fetch_add(1, std::memory_order_relaxed);
    *block = {size, &b};
    return reinterpret_cast<char*>(block) + HEADER;
}

void budget_free(void*, void* p) {
    if (!p) return;
    auto* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - HEADER);
    Budget* const owner = block->owner;
    owner->used.fetch_sub(block->size);
    std::free(block);
    release(owner);
}

void* budget_realloc(void* user, void* p, std::size_t size) {
    if (!p) return budget_malloc(user, size);
    auto* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - HEADER);
    const BlockHeader old = *block;
    if (size > old.size && !reserve(*old.owner, size - old.size)) return nullptr;
    auto* grown = static_cast<BlockHeader*>(std::realloc(block, size + HEADER));
    if (!grown) {
        if (size > old.size) old.owner->used.fetch_sub(size - old.size);
        return nullptr;
    }
    if (size < old.size) old.owner->used.fetch_sub(old.size - size);
    grown->size = size;
    return reinterpret_cast<char*>(grown) + HEADER;
}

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
        fz_alloc_context alloc{nullptr, budget_malloc, budget_realloc, budget_free};
        std::lock_guard setup(setup_mutex());
        fz_context* ctx = fz_new_context(&alloc, &locks, FZ_STORE_DEFAULT);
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

// Each thread's own contexts, dropped when it ends.
thread_local fz_context* this_thread_reading = nullptr;
thread_local fz_context* this_thread_writing = nullptr;
void drop_reading(void* ctx) { fz_drop_context(static_cast<fz_context*>(ctx)); }
void drop_writing(void* ctx) {
    std::lock_guard lock(setup_mutex());
    fz_drop_context(static_cast<fz_context*>(ctx));
}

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
    const int code = fz_caught(ctx);
    // A writing context has no budget of its own: its failures are MuPDF's own words.
    if (ctx == this_thread_writing) throw Error(code, message && *message ? message : "MuPDF error");
    std::string text = message && *message ? message : "the PDF library failed";
    if (code == FZ_ERROR_MEMORY) text = "the document is too large to read within the memory limit (" + text + ")";
    throw Error(code, text);
}

std::size_t budgets_alive() noexcept { return live_budgets.load(std::memory_order_relaxed); }

fz_context* reading_context() {
    if (this_thread_reading) return this_thread_reading;
    fz_context* base = base_context();
    fz_context* ctx = base ? fz_clone_context(base) : nullptr;
    if (!ctx) throw Error(FZ_ERROR_MEMORY, "cannot create a MuPDF context");
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    this_thread_reading = ctx;
    at_thread_exit(drop_reading, ctx);
    return ctx;
}

fz_context* writing_context() {
    if (this_thread_writing) return this_thread_writing;
    std::lock_guard lock(setup_mutex());
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw Error(FZ_ERROR_MEMORY, "cannot create a MuPDF context");
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    this_thread_writing = ctx;
    at_thread_exit(drop_writing, ctx);
    return ctx;
}

Document open_document(fz_context* ctx, const std::string& path) {
    const char* p = path.c_str();
    return Document(ctx, call(ctx, [&] { return fz_open_document(ctx, p); }));
}

int count_pages(fz_context* ctx, fz_document* doc) {
    return call(ctx, [&] { return fz_count_pages(ctx, doc); });
}

PdfDocument open_pdf(fz_context* ctx, const std::string& path) {
    const char* p = path.c_str();
    PdfDocument doc(ctx, call(ctx, [&] { return pdf_open_document(ctx, p); }));
    if (call(ctx, [&] { return pdf_needs_password(ctx, doc.get()); }))
        throw Error(FZ_ERROR_GENERIC, "the PDF is protected by a password: " + path);
    return doc;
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

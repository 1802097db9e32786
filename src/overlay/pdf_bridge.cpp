/*
 * Keeps one MuPDF context per thread in a thread_local holder and opens documents with it, turning
 * failures into Error. Making and dropping a context both happen under library_setup_mutex.
 */
#include "overlay/pdf_bridge.h"

#include "platform/library_lock.h"

namespace lumerith::pdf {

namespace {
void ignore_message(void*, const char*) {}

struct ThreadContext {
    fz_context* ctx = nullptr;
    // Runs when the thread ends. Handles made with this context must be gone by then, because they
    // drop their objects through it.
    ~ThreadContext() {
        if (!ctx) return;
        std::lock_guard lock(library_setup_mutex());
        fz_drop_context(ctx);
    }
};
thread_local ThreadContext this_thread;
}  // namespace

void throw_caught(fz_context* ctx) {
    const char* message = fz_caught_message(ctx);
    throw Error(message && *message ? message : "MuPDF error");
}

fz_context* thread_context() {
    if (this_thread.ctx) return this_thread.ctx;
    std::lock_guard lock(library_setup_mutex());
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw Error("cannot create a MuPDF context");
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    this_thread.ctx = ctx;
    return ctx;
}

PdfDocument open_pdf(fz_context* ctx, const std::string& path) {
    const char* p = path.c_str();
    // The handle owns the document before the password test, so the throw below also closes it.
    PdfDocument doc(ctx, call(ctx, [&] { return pdf_open_document(ctx, p); }));
    if (call(ctx, [&] { return pdf_needs_password(ctx, doc.get()); })) {
        throw Error("the PDF is protected by a password: " + path);
    }
    return doc;
}

}  // namespace lumerith::pdf

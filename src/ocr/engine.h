// The table through which the program reaches the recognition engine. On
// Linux the engine is a module of its own, loaded at the first page read, so
// that a start of the program does not pay for Tesseract, Leptonica and the
// libraries they bring; on Windows it is linked in. No exception crosses the
// table: each call returns an outcome, and a message the engine made.
#pragma once

#include <string>
#include <vector>

extern "C" {

enum LumerithOcrOutcome {
    LUMERITH_OCR_DONE = 0,
    LUMERITH_OCR_CANCELLED = 1,  // the cancel flag was set meanwhile
    LUMERITH_OCR_NO_DATA = 2,    // the language data does not load
    LUMERITH_OCR_FAILED = 3,     // the page cannot be read
    LUMERITH_OCR_NO_MEMORY = 4,  // there was not memory enough
};

// A page as 8-bit grey without alpha, rows `stride` bytes apart.
struct LumerithOcrGrey {
    const unsigned char* samples;
    int width, height, stride, dpi;
};

struct LumerithOcrEngine;   // one engine, made for one folder and set of languages
struct LumerithOcrPicture;  // a page's picture, straightened, for one or more engines

// What the engine gives back; `text` and `message` are the engine's to free
// (free_text), and either may be null.
struct LumerithOcrResult {
    char* text;
    char* message;
    int vertical;  // most of the text runs top to bottom
};

// Reads a language file into `data`; false when it cannot. Tesseract's own
// reading takes narrow paths, which on Windows are not UTF-8, so the program
// lends its own.
typedef bool (*LumerithOcrFileReader)(const char* path, std::vector<char>* data);

// Raised whenever a call of the table changes.
#define LUMERITH_OCR_TABLE_VERSION 1

struct LumerithOcrTable {
    int table_version;
    // Tesseract's version, a string the engine keeps.
    const char* (*version)(void);
    // Makes an engine for `languages` ("jpn+eng") from the data in `folder`.
    // Also tells the calling thread's OpenMP to run no work of its own in
    // parallel: each reading thread has one file already.
    int (*make_engine)(const char* folder, const char* languages, LumerithOcrFileReader reader,
                       LumerithOcrEngine** made, LumerithOcrResult* result);
    void (*drop_engine)(LumerithOcrEngine* engine);
    int (*make_picture)(const LumerithOcrGrey* grey, LumerithOcrPicture** made, LumerithOcrResult* result);
    void (*drop_picture)(LumerithOcrPicture* picture);
    // Recognises `picture` with `engine`; `cancel` is a `const std::atomic<bool>*`
    // or null. With `find_direction` the result says whether the page is
    // vertical, and holds no text when it is.
    int (*recognise)(LumerithOcrEngine* engine, const LumerithOcrPicture* picture, const void* cancel,
                     int find_direction, LumerithOcrResult* result);
    void (*free_text)(char* text);
};

#if defined(__GNUC__) && !defined(_WIN32)
#define LUMERITH_OCR_ENTRY __attribute__((visibility("default")))
#else
#define LUMERITH_OCR_ENTRY
#endif
// The one entry of the module.
LUMERITH_OCR_ENTRY const LumerithOcrTable* lumerith_ocr_table(void);
}

namespace lumerith::ocr {

// The module's file name, found through the program's run path.
inline constexpr const char* ENGINE_MODULE = "liblumerith_ocr_engine.so";

// The engine's table, or null with the reason in `why` ("the OCR engine ...
// does not load: ..."). Loaded once, at the first call that succeeds; a
// failed load is tried again by the next call. `module` names another file
// to load (tests).
const LumerithOcrTable* engine_table(std::string* why, const char* module = ENGINE_MODULE);

}  // namespace lumerith::ocr

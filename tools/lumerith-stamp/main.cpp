// lumerith-stamp: the window's PDF overlay from the command line, for batch
// work. Stamps each PDF with the watermark, the template or both, exactly as
// the window's overlay buttons do, and writes each copy beside its source.
// Values not given come from config.json as the overlay settings window
// stores them.
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "overlay/overlay_check.h"
#include "overlay/stamp.h"
#include "platform/env.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "storage/config.h"

#ifndef LUMERITH_VERSION
// Fallback shown by --version when the build passes no LUMERITH_VERSION of its own.
#define LUMERITH_VERSION "unknown"
#endif

namespace {

using namespace lumerith;

// These values are also spelled out at the end of USAGE, so a change here needs the same change
// there.
constexpr int EXIT_ALL_STAMPED = 0;
constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// One string joined from adjacent literals. It ends with its own newline, so --help prints it as
// it stands.
const char* const USAGE =
    "Usage: lumerith-stamp --watermark | --template | --both [OPTION]... PDF...\n"
    "\n"
    "Stamps each PDF and writes the copy beside it: NAME_wm.pdf (--watermark),\n"
    "NAME_tpl.pdf (--template) or NAME_wm_tpl.pdf (--both, the watermark first).\n"
    "The source files are never changed; an existing copy is replaced.\n"
    "\n"
    "  --watermark       stamp the watermark text on every page\n"
    "  --template        draw the template PDF's pages over the pages\n"
    "  --both            the watermark, then the template\n"
    "  --text T          watermark text\n"
    "  --font FAMILY     watermark font family\n"
    "  --size N          watermark size (0 stands for 24)\n"
    "  --x PCT           watermark position across the page, 0 (left) to 100 (right)\n"
    "  --y PCT           watermark position down the page, 0 (top) to 100 (bottom)\n"
    "  --template-pdf F  template PDF\n"
    "  --dx PT           template shift to the right, in points (negative: left)\n"
    "  --dy PT           template shift down, in points (negative: up)\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "An option not given takes its value from the window's overlay settings\n"
    "(config.json). Each copy's path is printed as it is written. Exit status:\n"
    "0 when every PDF was stamped, 1 when one or more failed (each is named on\n"
    "the error stream, and the others are still stamped), 2 for bad arguments.\n";

// What the command line gave. An empty optional means the option was absent and run() keeps the
// stored setting, which differs from a value given as empty: --text= sets text to "" and replaces
// the stored text. When parse() returns nothing, kind is set and pdfs has at least one entry;
// run() dereferences kind on the strength of that.
struct Options {
    std::optional<OverlayKind> kind;
    std::optional<std::string> text, font, template_pdf;
    std::optional<int> size;
    std::optional<double> x, y, dx, dy;
    std::vector<std::string> pdfs;
};

// Returns the status so that a caller can report and stop in one statement, from parse() as well
// as from run().
int usage_error(const std::string& message) {
    std::cerr << "lumerith-stamp: " << message << "\n"
              << "Try 'lumerith-stamp --help' for more information.\n";
    return EXIT_USAGE;
}

// Returns an exit status to stop with, or nothing to go on.
std::optional<int> parse(const std::vector<std::string>& argv, Options& opt) {
    // Set once "--" is met; from then on every argument is a file, so a PDF whose name starts with
    // a dash can be given.
    bool only_files = false;
    // Index 0 is the program's name. Arguments are handled left to right, so --help ends the run
    // before later mistakes are seen, while a mistake ahead of it is reported instead.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // The empty test must precede arg[0]. A lone "-" counts as a file name, not as an option.
        if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
            opt.pdfs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << USAGE;
            return EXIT_ALL_STAMPED;
        }
        if (arg == "--version" || arg == "-V") {
            std::cout << "lumerith-stamp " << LUMERITH_VERSION << "\n";
            return EXIT_ALL_STAMPED;
        }
        if (arg == "--watermark" || arg == "--template" || arg == "--both") {
            const OverlayKind kind = arg == "--watermark"  ? OverlayKind::watermark
                                     : arg == "--template" ? OverlayKind::template_overlay
                                                           : OverlayKind::watermark_and_template;
            // Repeating the same choice is accepted; two different ones are refused rather than
            // letting the last win.
            if (opt.kind && *opt.kind != kind) return usage_error("choose one of --watermark, --template and --both");
            opt.kind = kind;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Splits at the first "=", so --text=a=b gives the value "a=b". A single-dash argument is
        // not split and fails the lookup below under its full spelling.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        static const char* const VALUED[] = {"--text", "--font",         "--size", "--x",
                                             "--y",    "--template-pdf", "--dx",   "--dy"};
        if (std::find(std::begin(VALUED), std::end(VALUED), name) == std::end(VALUED))
            return usage_error("unknown option '" + arg + "'");
        if (!value) {
            if (i + 1 >= argv.size()) return usage_error("option '" + name + "' needs a value");
            // Takes the next argument whatever it looks like, which lets --dx -5 work without an
            // equals sign. Advancing i keeps the value from being read again as an option or a
            // file.
            value = argv[++i];
        }
        if (name == "--text") {
            opt.text = *value;
        } else if (name == "--font") {
            opt.font = *value;
        } else if (name == "--template-pdf") {
            opt.template_pdf = *value;
        } else {
            // The settings window's number rule: a plain decimal number.
            const std::optional<double> number = read_decimal(*value);
            if (!number) return usage_error(name + " takes a number, not '" + *value + "'");
            if (name == "--size") {
                // The fraction is dropped before the range is tested: 12.9 becomes 12, -3.7
                // becomes -3, and 2147483647.5 still fits a 32-bit int. Testing first matters
                // because converting a double outside int's range is undefined behaviour.
                const double whole = std::trunc(*number);
                if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
                    return usage_error("--size is out of range: " + *value);
                opt.size = static_cast<int>(whole);
            } else {
                (name == "--x" ? opt.x : name == "--y" ? opt.y : name == "--dx" ? opt.dx : opt.dy) = *number;
            }
        }
    }
    // Checked after the loop because the choice and the files may come in any order.
    if (!opt.kind) return usage_error("choose one of --watermark, --template and --both");
    if (opt.pdfs.empty()) return usage_error("name at least one PDF");
    return std::nullopt;
}

int run(const Options& opt) {
    // Starts from the stored settings and lays the given options over them, in this local copy;
    // nothing here saves them back. An exception from loading leaves run() and is reported by
    // main().
    OverlaySettings s = read_startup_settings(load_config()).overlay;
    if (opt.text) s.wm_text = *opt.text;
    if (opt.font) s.wm_font_family = *opt.font;
    if (opt.size) s.wm_fontsize = *opt.size;
    if (opt.x) s.wm_pos_x_pct = *opt.x;
    if (opt.y) s.wm_pos_y_pct = *opt.y;
    if (opt.template_pdf) s.overlay_template_path = *opt.template_pdf;
    if (opt.dx) s.overlay_offset_x = *opt.dx;
    if (opt.dy) s.overlay_offset_y = *opt.dy;

    // Both structs are filled by position, so these values must follow the order of the members'
    // declarations.
    const WatermarkOptions wm{s.wm_text, s.wm_font_family, s.wm_fontsize, s.wm_pos_x_pct, s.wm_pos_y_pct};
    const TemplateOptions tpl{s.overlay_template_path, s.overlay_offset_x, s.overlay_offset_y};
    // The window's checks, in its order, before anything is written.
    if (const OverlayRefusal refusal = check_overlay(*opt.kind, wm, tpl); refusal != OverlayRefusal::none)
        return usage_error(refusal_line(refusal, tpl.template_path));
    std::vector<std::string> done;
    int failed = 0;
    for (const std::string& pdf : opt.pdfs) {
        // A file named twice is stamped once, as in the window.
        if (std::find(done.begin(), done.end(), pdf) != done.end()) continue;
        // Recorded before the attempt, so a name that fails and is given again is reported and
        // counted once.
        done.push_back(pdf);
        // The try sits inside the loop so that one failing PDF doesn't stop those after it.
        try {
            if (!file_exists(pdf)) throw std::runtime_error("no such file");
            const std::string output = stamp_pdf(pdf, *opt.kind, wm, tpl, system_fonts());
            // Flushed per file, so a script reading the output sees each path once its copy is
            // done, not when the buffer fills.
            std::cout << output << "\n" << std::flush;
        } catch (const std::exception& e) {
            std::cerr << "lumerith-stamp: " << pdf << ": " << e.what() << "\n" << std::flush;
            ++failed;
        }
    }
    return failed == 0 ? EXIT_ALL_STAMPED : EXIT_SOME_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Lines end with "\n" as lumerith-search's do; no translation by the C runtime.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Has to come before the first output on the standard streams, and parse() may already print.
    std::ios::sync_with_stdio(false);
    // Copied before QGuiApplication receives argc and argv, since it may remove arguments it
    // recognises.
    const std::vector<std::string> args = utf8_arguments(argc, argv);
    Options opt;
    // Parsed ahead of the Qt setup, so help, version and usage errors don't depend on a working
    // platform plugin.
    if (auto status = parse(args, opt)) return *status;
#ifndef _WIN32
    // The watermark is drawn without a window: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The error stream is for the files that failed; the toolkit's notes about
    // its environment would only bury them.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << "\n";
    });
    // Qt's font handling needs this object, so it must exist before run() and outlive it.
    QGuiApplication app(argc, argv);
    try {
        return run(opt);
    } catch (const std::exception& e) {
        // Reached by failures outside the per-file try, such as loading the settings; the status
        // is then 1, as for a failed PDF.
        std::cerr << "lumerith-stamp: " << e.what() << "\n";
    }
    return EXIT_SOME_FAILED;
}

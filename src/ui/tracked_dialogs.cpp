/*
 * Forwards each box and chooser call to the wrapped Dialogs object while holding the open count
 * one higher, which is what is_open() reads. The calls block in the inner object, so the count
 * covers the time until it returns.
 */
#include "ui/tracked_dialogs.h"

namespace lumerith {

template <class F>
auto TrackedDialogs::counted(F&& show) {
    // The destructor lowers the count on every way out, including an exception from the inner
    // dialog. Copying is deleted because a copy would lower it twice.
    struct Open {
        int& count;
        explicit Open(int& c) : count(c) { ++count; }
        ~Open() { --count; }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
    } open(open_);
    // Also valid when show returns void, so one helper serves boxes and choosers alike.
    return show();
}

void TrackedDialogs::information(const std::string& title, const std::string& text) {
    counted([&] { inner_.information(title, text); });
}

void TrackedDialogs::warning(const std::string& title, const std::string& text) {
    counted([&] { inner_.warning(title, text); });
}

void TrackedDialogs::error(const std::string& title, const std::string& text) {
    counted([&] { inner_.error(title, text); });
}

bool TrackedDialogs::ask_yes_no(const std::string& title, const std::string& text) {
    return counted([&] { return inner_.ask_yes_no(title, text); });
}

std::string TrackedDialogs::choose_folder(const std::string& title) {
    return counted([&] { return inner_.choose_folder(title); });
}

std::string TrackedDialogs::choose_open_file(const std::string& title, const std::vector<FileFilter>& filters) {
    return counted([&] { return inner_.choose_open_file(title, filters); });
}

std::string TrackedDialogs::choose_save_file(const std::string& title, const std::string& default_suffix,
                                             const std::vector<FileFilter>& filters) {
    return counted([&] { return inner_.choose_save_file(title, default_suffix, filters); });
}

}  // namespace lumerith

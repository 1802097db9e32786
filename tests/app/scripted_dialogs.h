// Test doubles for the window's seams: boxes and choosers that record what was
// shown and answer from a script, and a shell that records what it was asked.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "ui/dialogs.h"

namespace lumerith::testing {

struct DialogCall {
    std::string kind;  // information, warning, error, question, folder, open, save
    std::string title;
    std::string text;  // for "save": the default suffix
    std::vector<FileFilter> filters;

    bool operator==(const DialogCall& o) const { return kind == o.kind && title == o.title && text == o.text; }
};

class ScriptedDialogs final : public Dialogs {
public:
    std::vector<DialogCall> calls;
    std::deque<std::string> paths;                  // chooser answers; none left means cancel
    std::deque<bool> answers;                       // yes/no answers; none left means no
    std::function<void(const DialogCall&)> on_box;  // runs while a box "is open"

    std::vector<DialogCall> boxes() const {
        std::vector<DialogCall> out;
        for (const DialogCall& c : calls) {
            if (c.kind == "information" || c.kind == "warning" || c.kind == "error" || c.kind == "question") {
                out.push_back(c);
            }
        }
        return out;
    }

private:
    void show_information(const std::string& t, const std::string& s) override { box("information", t, s); }
    void show_warning(const std::string& t, const std::string& s) override { box("warning", t, s); }
    void show_error(const std::string& t, const std::string& s) override { box("error", t, s); }
    bool show_yes_no(const std::string& t, const std::string& s) override {
        box("question", t, s);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string show_folder_chooser(const std::string& title) override { return choose({"folder", title, {}, {}}); }
    std::string show_open_file_chooser(const std::string& title, const std::vector<FileFilter>& filters) override {
        return choose({"open", title, {}, filters});
    }
    std::string show_save_file_chooser(const std::string& title, const std::string& suffix,
                                       const std::vector<FileFilter>& filters) override {
        return choose({"save", title, suffix, filters});
    }

    void box(const char* kind, const std::string& title, const std::string& text) {
        calls.push_back({kind, title, text, {}});
        if (on_box) on_box(calls.back());
    }
    std::string choose(DialogCall call) {
        calls.push_back(std::move(call));
        if (paths.empty()) return {};
        std::string p = paths.front();
        paths.pop_front();
        return p;
    }
};

class FakeShell final : public Shell {
public:
    std::vector<std::string> opened;
    std::vector<std::string> printed;
    std::vector<std::string> shown_in_folder;
    std::string refusal;                               // non-empty: every request fails with this text
    std::function<void(const std::string&)> on_print;  // runs before a print request is taken

    void open(const std::string& path) override {
        if (!refusal.empty()) throw std::runtime_error(refusal);
        opened.push_back(path);
    }
    void print(const std::string& path) override {
        if (on_print) on_print(path);
        if (!refusal.empty()) throw std::runtime_error(refusal);
        printed.push_back(path);
    }
    void show_in_folder(const std::string& path) override {
        if (!refusal.empty()) throw std::runtime_error(refusal);
        shown_in_folder.push_back(path);
    }
};

}  // namespace lumerith::testing

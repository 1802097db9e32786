// The streaming XML scanner. The first byte says how the rest is cut into
// chunks; the events must not depend on the cutting: each run is compared with
// one that feeds the document whole. Events are checked as they come: depths
// that follow the nesting, end tags that close what was opened, text of valid
// UTF-8 whose flags tell the truth.
#include <string>
#include <vector>

#include "formats/detail/ooxml.h"
#include "formats/detail/xml_scanner.h"
#include "fuzz_support.h"
#include "text/text.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {

struct Run {
    std::string log;
    bool failed = false;
    bool too_large = false;
    std::string message;
};

bool is_xml_space_only(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n') return false;
    return true;
}

void log_attribute(std::string& log, const char* what, const std::optional<std::string_view>& v) {
    if (!v) return;
    FUZZ_CHECK(is_valid_utf8(*v), std::string(*v));
    log += ' ';
    log += what;
    log += "=\"";
    log += *v;
    log += '"';
}

class Checker {
public:
    // Returns false once the document is done.
    bool on_event(XmlScanner& s, XmlScanner::Event e, std::string& log) {
        switch (e) {
            case XmlScanner::Event::start: {
                FUZZ_CHECK(!done_, "an element after the end");
                FUZZ_CHECK(s.depth() == open_.size() + 1, log);
                FUZZ_CHECK(!s.name().empty() && is_valid_utf8(s.name()), log);
                FUZZ_CHECK(s.name().find(':') == std::string_view::npos, std::string(s.name()));
                open_.emplace_back(s.name());
                log += "<" + std::to_string(s.depth()) + ":" + std::string(s.name());
                for (const char* a : {"id", "r", "t", "name", "ref", "space"}) log_attribute(log, a, s.attribute(a));
                for (const char* a : {"Id", "Type", "Target", "TargetMode", "r:id"})
                    log_attribute(log, a, s.qualified_attribute(a));
                log_attribute(log, "rel:id", s.attribute_in("id", is_relationships_namespace));
                log += ">\n";
                return true;
            }
            case XmlScanner::Event::end:
                FUZZ_CHECK(!open_.empty() && s.depth() == open_.size(), log);
                FUZZ_CHECK(s.name() == open_.back(), std::string(s.name()) + " closes " + open_.back());
                log += "</" + std::to_string(s.depth()) + ":" + std::string(s.name()) + ">\n";
                open_.pop_back();
                return true;
            case XmlScanner::Event::text:
                FUZZ_CHECK(!open_.empty() && s.depth() == open_.size(), log);
                FUZZ_CHECK(is_valid_utf8(s.text()), log);
                if (s.text_is_blank()) FUZZ_CHECK(!s.text_is_cdata() && is_xml_space_only(s.text()), s.text());
                if (s.text_is_cdata()) FUZZ_CHECK(!s.text_ends_element(), "");
                log += "T" + std::to_string(s.depth()) + (s.text_is_cdata() ? "c" : "") +
                       (s.text_is_blank() ? "b" : "") + (s.text_ends_element() ? "e" : "") + ":" + s.text() + "\n";
                return true;
            case XmlScanner::Event::done:
                FUZZ_CHECK(open_.empty(), log);
                done_ = true;
                log += "done\n";
                return false;
            case XmlScanner::Event::need_more: return true;
        }
        return true;
    }

private:
    std::vector<std::string> open_;
    bool done_ = false;
};

Run scan(std::string_view doc, const std::vector<std::size_t>& cuts) {
    Run run;
    XmlScanner s;
    Checker checker;
    bool going = true;
    auto drain = [&] {
        while (going) {
            const XmlScanner::Event e = s.next();
            if (e == XmlScanner::Event::need_more) return;
            going = checker.on_event(s, e, run.log);
        }
    };
    try {
        std::size_t at = 0;
        for (const std::size_t cut : cuts) {
            s.feed(doc.substr(at, cut - at));
            drain();
            at = cut;
        }
        s.feed(doc.substr(at));
        drain();
        s.finish();
        drain();
        FUZZ_CHECK(!going, "no done event after finish");
        FUZZ_CHECK(s.next() == XmlScanner::Event::done, "done is not final");
    } catch (const XmlLimitError& e) {
        run.failed = run.too_large = true;
        run.message = e.what();
    } catch (const XmlError& e) {
        run.failed = true;
        run.message = e.what();
    }
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::size_t> cuts;
    switch (data[0] % 4) {
        case 0: break;
        case 1:  // byte by byte
            for (std::size_t i = 1; i < doc.size(); ++i) cuts.push_back(i);
            break;
        case 2:  // pieces of 1 to 16 bytes, their lengths from the key byte
            for (std::size_t i = 1 + data[0] / 4 % 16, step = 1; i < doc.size(); i += step) {
                cuts.push_back(i);
                step = 1 + (i * 7 + data[0]) % 16;
            }
            break;
        default:  // halves
            if (doc.size() > 1) cuts.push_back(doc.size() / 2);
            break;
    }
    const Run whole = scan(doc, {});
    if (cuts.empty()) return 0;
    const Run cut = scan(doc, cuts);
    FUZZ_CHECK(cut.failed == whole.failed, "whole: " + whole.message + "\ncut: " + cut.message);
    FUZZ_CHECK(cut.too_large == whole.too_large, whole.message + " / " + cut.message);
    // UTF-16 is decoded as it is fed: a broken code unit is met when its chunk
    // comes, which may be before or after an error in the markup before it.
    const bool utf16_error =
        whole.message.find("UTF-16") != std::string::npos || cut.message.find("UTF-16") != std::string::npos;
    if (utf16_error) {
        FUZZ_CHECK(whole.log.starts_with(cut.log) || cut.log.starts_with(whole.log),
                   "whole:\n" + whole.log + "cut:\n" + cut.log);
        return 0;
    }
    FUZZ_CHECK(cut.message == whole.message, "whole: " + whole.message + "\ncut: " + cut.message);
    FUZZ_CHECK(cut.log == whole.log, "whole:\n" + whole.log + "cut:\n" + cut.log);
    return 0;
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/detail/xml_scanner.h"
#include "formats/limits.h"

namespace lumerith {
namespace {

using Events = std::vector<std::string>;

// The whole document's events as "<name attr=value>", "</name>", "text@depth",
// fed in pieces of `chunk` bytes; adjacent text pieces are joined.
Events scan(std::string_view xml, std::size_t chunk, std::vector<std::string> attrs = {}) {
    XmlScanner s;
    Events out;
    bool last_text = false;
    auto drain = [&] {
        for (;;) {
            const XmlScanner::Event e = s.next();
            if (e == XmlScanner::Event::need_more || e == XmlScanner::Event::done) return;
            if (e == XmlScanner::Event::text) {
                const std::string piece = s.text() + "@" + std::to_string(s.depth());
                if (last_text)
                    out.back() = out.back().substr(0, out.back().rfind('@')) + piece;
                else
                    out.push_back(piece);
                last_text = true;
                continue;
            }
            last_text = false;
            if (e == XmlScanner::Event::start) {
                std::string tag = "<" + std::string(s.name());
                for (const std::string& a : attrs) {
                    if (const auto v = s.attribute(a)) tag += " " + a + "=" + std::string(*v);
                }
                out.push_back(tag + ">" + std::to_string(s.depth()));
            } else {
                out.push_back("</" + std::string(s.name()) + ">" + std::to_string(s.depth()));
            }
        }
    };
    for (std::size_t i = 0; i < xml.size(); i += chunk) {
        s.feed(xml.substr(i, chunk));
        drain();
    }
    s.finish();
    drain();
    EXPECT_EQ(s.next(), XmlScanner::Event::done);
    return out;
}

// Every chunking gives the same events: tokens that straddle a chunk border
// are put together again.
Events scan_all_chunkings(std::string_view xml, std::vector<std::string> attrs = {}) {
    const Events whole = scan(xml, xml.size() + 1, attrs);
    for (std::size_t chunk : {1, 2, 3, 7}) EXPECT_EQ(scan(xml, chunk, attrs), whole) << "chunk " << chunk;
    return whole;
}

TEST(XmlScanner, DecodesEntitiesReferencesAndCdata) {
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE root [ <!ENTITY x \"ignored]>\"> ]>\n"
        "<!-- before -->\n"
        "<x:root xmlns:x=\"urn:a\"><t>a &amp; b &lt;c&gt; &quot;&apos; &#26085;&#x672C; &#x1F600;</t>"
        "<t><![CDATA[<not a tag> & ]]]]><![CDATA[>]]></t>"
        "<t>one<!-- inside -->two<?pi data?>three</t></x:root>\n<!-- after -->\n";
    EXPECT_EQ(scan_all_chunkings(xml), (Events{
                                           "<root>1",
                                           "<t>2",
                                           "a & b <c> \"' 日本 \U0001F600@2",
                                           "</t>2",
                                           "<t>2",
                                           "<not a tag> & ]]>@2",
                                           "</t>2",
                                           "<t>2",
                                           "onetwothree@2",
                                           "</t>2",
                                           "</root>1",
                                       }));
}

TEST(XmlScanner, AttributesByLocalNameAndEmptyElements) {
    const std::string xml =
        "<wb xmlns:r=\"urn:r\"><sheet name='Q1 &amp; &quot;Plan&quot;' r:id=\"rId2\" sheetId=\"7\"/>"
        "<c r = \"A1\"\tt=\"s\" ><v>3</v></c><sheet name=\"a&#10;b\tc\nd\" /></wb>";
    EXPECT_EQ(scan_all_chunkings(xml, {"name", "id", "r", "t"}), (Events{
                                                                     "<wb>1",
                                                                     "<sheet name=Q1 & \"Plan\" id=rId2>2",
                                                                     "</sheet>2",
                                                                     "<c r=A1 t=s>2",
                                                                     "<v>3",
                                                                     "3@3",
                                                                     "</v>3",
                                                                     "</c>2",
                                                                     // a reference keeps its line feed; literal
                                                                     // tabs and line feeds become spaces
                                                                     "<sheet name=a\nb c d>2",
                                                                     "</sheet>2",
                                                                     "</wb>1",
                                                                 }));
}

TEST(XmlScanner, NormalisesLineEndsInText) {
    EXPECT_EQ(scan_all_chunkings("<a>1\r\n2\r3\n4<![CDATA[\r\n]]></a>"), (Events{"<a>1", "1\n2\n3\n4\n@1", "</a>1"}));
}

TEST(XmlScanner, RejectsMalformedInput) {
    const char* cases[] = {
        "",                      // no root element
        "   ",                   // no root element
        "<a>",                   // never closed
        "<a><b></a></b>",        // crossed tags
        "<a></b>",               // wrong end tag
        "</a>",                  // end without start
        "<a/><b/>",              // two roots
        "text<a/>",              // text before the root
        "<a/>text",              // text after the root
        "<a>&nbsp;</a>",         // entity XML does not define
        "<a>&amp</a>",           // unterminated reference
        "<a>&#0;</a>",           // character XML forbids
        "<a>&#xD800;</a>",       // surrogate
        "<a>&#x110000;</a>",     // beyond Unicode
        "<a>&#xZZ;</a>",         // not hex
        "<a>&#;</a>",            // no digits
        "<a b=c/>",              // unquoted attribute
        "<a b=\"1\" b=\"2\"/>",  // duplicate attribute
        "<a b=\"1\"c=\"2\"/>",   // attributes run together
        "<a b=\"x<y\"/>",        // '<' in an attribute value
        "<a b/>",                // attribute without value
        "<a / >",                // stray slash
        "<1a/>",                 // name starting with a digit
        "<a:>x</a:>",            // prefix without a local name
        "<a b:=\"1\"/>",         // the same in an attribute
        "<a><b </a>",            // '<' inside a tag
        "<a>\xFF\xFE</a>",       // invalid UTF-8
        "<a\xFF\xFF/>",          // invalid UTF-8 in a name
        "<a b\xC0=\"1\"/>",      // invalid UTF-8 in an attribute's name
        "<a><![CDATA[open</a>",  // unterminated CDATA
        "<a><!-- open</a>",      // unterminated comment
        "<a><!ELEMENT x></a>",   // declaration inside the document
        "<a/><!DOCTYPE a>",      // DOCTYPE after the root
        "<![CDATA[x]]><a/>",     // CDATA outside the root
        "<a><b>",                // truncated
        "<a><b",                 // truncated inside a tag
    };
    for (const char* xml : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{1000}}) {
            EXPECT_THROW(scan(xml, chunk), XmlError) << "\"" << xml << "\" chunk " << chunk;
        }
    }
}

TEST(XmlScanner, LargeTextAcrossManyChunksComesWhole) {
    std::string body;
    for (int i = 0; i < 20000; ++i) body += "価格&amp;";
    const Events events = scan("<a>" + body + "</a>", 4096);
    ASSERT_EQ(events.size(), 3u);
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += "価格&";
    EXPECT_EQ(events[1], expected + "@1");
}

// Feeds the whole document in pieces of `chunk` bytes and calls on_event for
// every event; throws what the scanner throws.
template <class OnEvent>
void scan_each(std::string_view xml, std::size_t chunk, OnEvent&& on_event) {
    XmlScanner s;
    auto drain = [&] {
        for (XmlScanner::Event e; (e = s.next()) != XmlScanner::Event::need_more && e != XmlScanner::Event::done;)
            on_event(s, e);
    };
    for (std::size_t i = 0; i < xml.size(); i += chunk) {
        s.feed(xml.substr(i, chunk));
        drain();
    }
    s.finish();
    drain();
}

bool relationships(std::string_view uri) { return uri == "urn:rel"; }

TEST(XmlScanner, AttributesByNamespaceAndQualifiedName) {
    // r:id and id side by side, as on a slide list entry; prefixes bound and
    // rebound in nested scopes.
    const std::string xml =
        "<p xmlns:r=\"urn:rel\" xmlns:x=\"urn:other\"><s id=\"256\" x:id=\"no\" r:id=\"rId2\"/>"
        "<g xmlns:r=\"urn:other\"><s r:id=\"rebound\"/></g><s r:id=\"rId3\"/><s id=\"1\"/></p>";
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, xml.size()}) {
        std::vector<std::string> seen;
        scan_each(xml, chunk, [&](const XmlScanner& s, XmlScanner::Event e) {
            if (e != XmlScanner::Event::start || s.name() != "s") return;
            seen.push_back(std::string(s.attribute("id").value_or("-")) + "|" +
                           std::string(s.attribute_in("id", relationships).value_or("-")) + "|" +
                           std::string(s.qualified_attribute("r:id").value_or("-")));
        });
        EXPECT_EQ(seen, (std::vector<std::string>{"256|rId2|rId2", "rebound|-|rebound", "rId3|rId3|rId3", "1|-|-"}))
            << "chunk " << chunk;
    }
}

TEST(XmlScanner, TellsWhereWhiteSpaceStands) {
    // What a tree parser keeps of blank character data depends on whether it
    // is an element's only content; the scanner gives the facts to decide.
    const std::string xml = "<r><t> </t><t> <!--c--> </t><t>a </t><t><![CDATA[ ]]></t></r>";
    std::vector<std::string> seen;
    scan_each(xml, 3, [&](const XmlScanner& s, XmlScanner::Event e) {
        if (e != XmlScanner::Event::text) return;
        seen.push_back("[" + s.text() + "]" + (s.text_is_blank() ? " blank" : "") +
                       (s.text_ends_element() ? " last" : "") + (s.text_is_cdata() ? " cdata" : ""));
    });
    EXPECT_EQ(seen,
              (std::vector<std::string>{"[ ] blank last", "[ ] blank", "[ ] blank last", "[a ] last", "[ ] cdata"}));
}

std::string utf16(std::u16string_view text, bool big_endian, bool bom) {
    std::string out;
    if (bom) out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

TEST(XmlScanner, ReadsUtf16AsUtf8) {
    const std::u16string doc =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"\u00E9\">\u65E5\u672C \U0001F600</a>";
    const Events expected{"<a b=\u00E9>1", "\u65E5\u672C \U0001F600@1", "</a>1"};
    for (const bool big : {false, true}) {
        for (const bool bom : {false, true}) {
            const std::string bytes = utf16(doc, big, bom);
            for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, bytes.size()})
                EXPECT_EQ(scan(bytes, chunk, {"b"}), expected) << big << bom << chunk;
        }
    }
    EXPECT_THROW(scan(utf16(u"<a>\xD800</a>", false, true), 4), XmlError);  // a lone surrogate
}

TEST(XmlScanner, DeclaredEntitiesAreNeverExpanded) {
    const std::string doctype = "<!DOCTYPE r [<!ENTITY e \"x\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;\">]>";
    EXPECT_EQ(scan(doctype + "<r>plain</r>", 5), (Events{"<r>1", "plain@1", "</r>1"}));
    EXPECT_THROW(scan(doctype + "<r>&f;</r>", 5), XmlError);
    EXPECT_THROW(scan(doctype + "<r a=\"&e;\"/>", 5), XmlError);
}

TEST(XmlScanner, ManyAttributesCostLittleAndDuplicatesAreFoundAmongThem) {
    std::string tag = "<a";
    for (int i = 0; i < 50000; ++i) tag += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    std::size_t count = 0;
    scan_each(tag + "/>", 65536, [&](const XmlScanner& s, XmlScanner::Event e) {
        if (e != XmlScanner::Event::start) return;
        EXPECT_EQ(s.attribute("n49999").value_or(""), "49999");
        ++count;
    });
    EXPECT_EQ(count, 1u);
    EXPECT_THROW(scan(tag + " n123=\"again\"/>", 65536), XmlError);
}

// Feeds `repeat` copies of `unit` between `head` and `tail`, in 64 KiB pieces,
// without building the document.
void scan_repeated(std::string_view head, std::string_view unit, std::size_t repeat, std::string_view tail) {
    XmlScanner s;
    auto drain = [&] {
        while (s.next() != XmlScanner::Event::need_more) {
        }
    };
    s.feed(head);
    drain();
    std::string block;
    while (block.size() < 65536) block += unit;
    const std::size_t per_block = block.size() / unit.size();
    for (std::size_t done = 0; done < repeat; done += per_block) {
        s.feed(std::string_view(block).substr(0, std::min(per_block, repeat - done) * unit.size()));
        drain();
    }
    s.feed(tail);
    drain();
}

TEST(XmlScanner, LimitsEndHostileInputWithTooLarge) {
    const std::size_t markup = MAX_MARKUP_BYTES;
    const std::size_t text = MAX_UNIT_TEXT_BYTES;
    // Within the limits.
    EXPECT_NO_THROW(scan_repeated("<r a=\"", "x", markup - 100, "\"/>"));
    EXPECT_NO_THROW(scan_repeated("<r>", "x", text - 100, "</r>"));
    EXPECT_NO_THROW(scan_repeated("<r>", "<a>", 200000, ""));
    // Past them: a tag, a comment, a document type declaration, character data,
    // a CDATA section, nesting.
    EXPECT_THROW(scan_repeated("<r a=\"", "x", markup + 1, "\"/>"), TooLargeError);
    EXPECT_THROW(scan_repeated("<r><!--", "x", markup + 1, "--></r>"), TooLargeError);
    EXPECT_THROW(scan_repeated("<!DOCTYPE r [", "<!ENTITY e \"x\">", markup / 10, "]><r/>"), TooLargeError);
    EXPECT_THROW(scan_repeated("<r>", "x", text + 1, "</r>"), TooLargeError);
    EXPECT_THROW(scan_repeated("<r><![CDATA[", "x", text + 1, "]]></r>"), TooLargeError);
    EXPECT_THROW(scan_repeated("<r>", "<a>", MAX_OPEN_ELEMENTS_BYTES / 17 + 1, ""), TooLargeError);
}

}  // namespace
}  // namespace lumerith

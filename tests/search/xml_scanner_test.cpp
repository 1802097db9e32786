#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/xml_scanner.h"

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
                if (last_text) out.back() = out.back().substr(0, out.back().rfind('@')) + piece;
                else out.push_back(piece);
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
        "",                                   // no root element
        "   ",                                // no root element
        "<a>",                                // never closed
        "<a><b></a></b>",                     // crossed tags
        "<a></b>",                            // wrong end tag
        "</a>",                               // end without start
        "<a/><b/>",                           // two roots
        "text<a/>",                           // text before the root
        "<a/>text",                           // text after the root
        "<a>&nbsp;</a>",                      // entity XML does not define
        "<a>&amp</a>",                        // unterminated reference
        "<a>&#0;</a>",                        // character XML forbids
        "<a>&#xD800;</a>",                    // surrogate
        "<a>&#x110000;</a>",                  // beyond Unicode
        "<a>&#xZZ;</a>",                      // not hex
        "<a>&#;</a>",                         // no digits
        "<a b=c/>",                           // unquoted attribute
        "<a b=\"1\" b=\"2\"/>",               // duplicate attribute
        "<a b=\"1\"c=\"2\"/>",                // attributes run together
        "<a b=\"x<y\"/>",                     // '<' in an attribute value
        "<a b/>",                             // attribute without value
        "<a / >",                             // stray slash
        "<1a/>",                              // name starting with a digit
        "<a><b </a>",                         // '<' inside a tag
        "<a>\xFF\xFE</a>",                    // invalid UTF-8
        "<a><![CDATA[open</a>",               // unterminated CDATA
        "<a><!-- open</a>",                   // unterminated comment
        "<a><!ELEMENT x></a>",                // declaration inside the document
        "<a/><!DOCTYPE a>",                   // DOCTYPE after the root
        "<![CDATA[x]]><a/>",                  // CDATA outside the root
        "<a><b>",                             // truncated
        "<a><b",                              // truncated inside a tag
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

}  // namespace
}  // namespace lumerith

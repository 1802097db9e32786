// Hostile files: compression bombs in each Office format, deep nesting, a
// million attributes, entity expansion, huge images in PDFs. The files are
// generated into a temporary folder (a few MB on disk, gigabytes once
// expanded), then each is searched in a child process of its own, so that the
// peak memory printed is that file's alone, and finally the whole folder is
// searched once the way the window searches it. Nothing here is timed as a
// test: the figures are printed to be read. Some files are small and cost
// work only by referring to one part again and again (forms drawing forms,
// 20,000 sheets or slides or pages sharing one part): each must end, on its
// budget of work, within seconds.
//
//   hostile_files_bench [--keep] [file name...]
//     --keep leaves the folder in place; names choose some of the files.
#include <openjpeg.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/readers.h"
#include "search/search.h"
#include "search/worker.h"
#include "support/hostile_builder.h"
#include "support/office_builder.h"

namespace {

namespace fs = std::filesystem;
using lumerith::FileOutcome;

// The part sizes below are multiples of this unit. Since it is 64 bits wide, products such as 2048
// * MB do not overflow as an int would.
constexpr std::uint64_t MB = 1 << 20;
// KEY_PARAGRAPH and KEY_SHAPE are built from this string at start-up. Objects at this scope are
// initialised in the order they are defined, so it has to stay above both.
const std::string KEYWORD = "鍵";

// ---- ZIP packages whose large parts are generated while being compressed ----

// A part made of a head, a unit repeated `count` times and a tail, produced
// piece by piece as the archive library asks for it.
struct RepeatedPart {
    std::string head;
    std::string unit;
    std::uint64_t count = 0;
    std::string tail;

    // This number is promised to the archive library before a byte is generated, so it has to
    // equal what RepeatReader::read delivers in total.
    std::uint64_t size() const { return head.size() + unit.size() * count + tail.size(); }
};

// One reader serves one part of the archive. It keeps its own copy of the part, is created in
// write_package, and once a zip source exists it belongs to that source, whose free command
// deletes it. The block must hold a whole number of units, or the arithmetic in read falls out of
// step.
struct RepeatReader {
    RepeatedPart part;
    std::uint64_t pos = 0;
    std::string block;  // many units in a row, so reads are large

    // Fills the buffer from head, body and tail in turn, crossing from one to the next within a
    // call if need be. Fewer than len bytes come back just at the end of the part, and 0 tells the
    // library that there is no more.
    zip_int64_t read(char* out, std::uint64_t len) {
        std::uint64_t done = 0;
        const std::uint64_t body_end = part.head.size() + part.unit.size() * part.count;
        while (done < len && pos < part.size()) {
            std::string_view from;
            std::uint64_t offset = 0;
            if (pos < part.head.size()) {
                from = part.head;
                offset = pos;
            } else if (pos < body_end) {
                const std::uint64_t in_body = pos - part.head.size();
                const std::uint64_t left = body_end - pos;
                // The block starts on a unit boundary, so the position inside the current unit is
                // also the right place to start in the block. With the 6-byte unit <w:p/> and
                // in_body 65540, copying starts at byte 2. An empty unit cannot cause a division
                // by zero: body_end then equals the head's size and this branch is not entered.
                offset = in_body % part.unit.size();
                // The view is cut so that it ends where the body ends. The offset is added because
                // those bytes of the view are skipped: with 4 bytes left and offset 2 the view has
                // 6 bytes, of which the last 4 are copied.
                from = std::string_view(block).substr(0, std::min<std::uint64_t>(block.size(), left + offset));
            } else {
                from = part.tail;
                offset = pos - body_end;
            }
            // At least one byte is copied in each pass, because the offset lies inside the chosen
            // piece in all three branches; the loop therefore ends.
            const std::uint64_t n = std::min<std::uint64_t>(len - done, from.size() - offset);
            std::memcpy(out + done, from.data() + offset, n);
            done += n;
            pos += n;
        }
        return static_cast<zip_int64_t>(done);
    }
};

// The library drives the part through these commands. Opening rewinds to the start, so the part
// can be generated a second time; seeking is not among the supported commands, so the data is read
// from front to back.
zip_int64_t repeat_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* r = static_cast<RepeatReader*>(user);
    switch (cmd) {
        case ZIP_SOURCE_OPEN: r->pos = 0; return 0;
        case ZIP_SOURCE_READ: return r->read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = r->part.size();
            // The library believes just those fields whose bit is set in valid, so the size would
            // be ignored without this line.
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
        // Counterpart of the new in write_package. After this command the source no longer touches
        // the reader.
        case ZIP_SOURCE_FREE: delete r; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return -1;
    }
}

struct Entry {
    std::string name;
    RepeatedPart part;  // count 0 and an empty unit: just head + tail
};

// Adding an entry merely registers its source. The parts are generated and deflated inside
// zip_close, which is why each reader lives on the heap and outlasts its turn of the loop, and why
// gigabytes of XML are not held in memory.
void write_package(const fs::path& path, const std::vector<Entry>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot create " + path.string());
    for (const Entry& e : entries) {
        auto* reader = new RepeatReader{e.part};
        // About 64 KB of units, and at least one: a 6-byte unit is repeated 10922 times, a unit of
        // 40000 bytes once. An empty unit gives 0, which avoids the division and leaves the block
        // empty.
        const std::size_t units_per_block =
            e.part.unit.empty() ? 0 : std::max<std::size_t>(1, (1 << 16) / e.part.unit.size());
        for (std::size_t i = 0; i < units_per_block; ++i) reader->block += e.part.unit;
        zip_source_t* src = zip_source_function(z, repeat_callback, reader);
        if (!src) {
            // No source was created, so no free command will come and the reader has to be deleted
            // here.
            delete reader;
            throw std::runtime_error(zip_strerror(z));
        }
        const zip_int64_t index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Here the source exists but the archive did not take it over. Freeing it sends the
            // free command, which deletes the reader too; deleting that by hand as well would free
            // it twice.
            zip_source_free(src);
            throw std::runtime_error(zip_strerror(z));
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    }
    // Trouble in compressing or writing the parts shows up here rather than in the loop above.
    if (zip_close(z) != 0) throw std::runtime_error(zip_strerror(z));
}

// Wraps a small finished text as a part that is all head, with count 0, so that write_package
// needs just one kind of entry.
Entry whole(std::string name, std::string text) { return {std::move(name), {std::move(text), "", 0, ""}}; }

constexpr const char* REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Ids are given out in list order as rId1, rId2 and so on. The presentation and the workbook refer
// to rId1 by name, so their slide or sheet must come first in the list.
std::string rels(const std::vector<std::pair<std::string, std::string>>& type_and_target) {
    std::string x = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 1;
    for (const auto& [type, target] : type_and_target)
        x += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + REL_NS + "/" + type + "\" Target=\"" +
             target + "\"/>";
    return x + "</Relationships>";
}

// Leaves the document and body elements open; whoever uses it must append the closing tags.
constexpr const char* W_OPEN =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
const std::string KEY_PARAGRAPH = "<w:p><w:r><w:t>" + KEYWORD + "</w:t></w:r></w:p>";

// A Word document whose body is `body` (a repeated part), then one paragraph with the keyword.
void write_docx(const fs::path& path, RepeatedPart body) {
    // The caller's own head goes after the opening tags and its tail before the keyword. A reader
    // therefore meets the keyword after the whole repeated body, and finding it shows that the
    // body was read to its end.
    body.head = W_OPEN + body.head;
    body.tail += KEY_PARAGRAPH + "</w:body></w:document>";
    write_package(path,
                  {whole("_rels/.rels", rels({{"officeDocument", "word/document.xml"}})), {"word/document.xml", body}});
}

constexpr const char* P_NS =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const std::string KEY_SHAPE = "<p:sp><p:txBody><a:p><a:r><a:t>" + KEYWORD + "</a:t></a:r></a:p></p:txBody></p:sp>";

// Builds a presentation of one slide, with a notes page if one is given. The slide and the notes
// each end in a shape with the keyword, after their repeated content.
void write_pptx(const fs::path& path, RepeatedPart shapes, std::optional<RepeatedPart> notes) {
    shapes.head = std::string("<p:sld ") + P_NS + "><p:cSld><p:spTree>" + shapes.head;
    shapes.tail += KEY_SHAPE + "</p:spTree></p:cSld></p:sld>";
    std::vector<Entry> e{
        whole("_rels/.rels", rels({{"officeDocument", "ppt/presentation.xml"}})),
        whole("ppt/presentation.xml",
              std::string("<p:presentation ") + P_NS +
                  "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/></p:sldIdLst></p:presentation>"),
        whole("ppt/_rels/presentation.xml.rels", rels({{"slide", "slides/slide1.xml"}})),
        {"ppt/slides/slide1.xml", shapes},
    };
    // Notes are reached through the slide's own relationship part, so that part is written along
    // with them. Without it the notes page would lie in the package with nothing pointing to it.
    if (notes) {
        notes->head = std::string("<p:notes ") + P_NS + "><p:cSld><p:spTree>" + notes->head;
        notes->tail += KEY_SHAPE + "</p:spTree></p:cSld></p:notes>";
        e.push_back(
            whole("ppt/slides/_rels/slide1.xml.rels", rels({{"notesSlide", "../notesSlides/notesSlide1.xml"}})));
        e.push_back({"ppt/notesSlides/notesSlide1.xml", *notes});
    }
    write_package(path, e);
}

constexpr const char* S_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Builds a workbook of one sheet, with a table of shared strings if one is given. The keyword is
// an inline string in the last row, so finding it takes the whole sheet but no lookup in the
// table.
void write_xlsx(const fs::path& path, RepeatedPart sheet_data, std::optional<RepeatedPart> strings) {
    sheet_data.head = std::string("<worksheet xmlns=\"") + S_NS + "\"><sheetData>" + sheet_data.head;
    sheet_data.tail += "<row r=\"1048576\"><c r=\"A1048576\" t=\"inlineStr\"><is><t>" + KEYWORD +
                       "</t></is></c></row></sheetData></worksheet>";
    // The sheet comes first so that it becomes the rId1 named in the workbook; the shared strings
    // then become rId2.
    std::vector<std::pair<std::string, std::string>> book_rels{{"worksheet", "worksheets/sheet1.xml"}};
    std::vector<Entry> e{
        whole("_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}})),
        whole("xl/workbook.xml", std::string("<workbook xmlns=\"") + S_NS + "\" xmlns:r=\"" + REL_NS +
                                     "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
        {"xl/worksheets/sheet1.xml", sheet_data},
    };
    if (strings) {
        book_rels.emplace_back("sharedStrings", "sharedStrings.xml");
        strings->head = std::string("<sst xmlns=\"") + S_NS + "\">" + strings->head;
        strings->tail += "</sst>";
        e.push_back({"xl/sharedStrings.xml", *strings});
    }
    // Written after the optional table has been added to the list, or its relationship would be
    // missing.
    e.push_back(whole("xl/_rels/workbook.xml.rels", rels(book_rels)));
    write_package(path, e);
}

// ---- PDFs with huge images ----

std::string pdf_stream(const std::string& dict, const std::string& data) {
    // The length counts the data alone, without the line ends around it. Compressed data may
    // contain any bytes, so a reader relies on this number to find the end.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects 1 (catalog) and 2 (page tree) are written last, when the pages are known.
void write_pdf(const fs::path& path, const std::vector<std::string>& page_contents,
               const std::vector<std::string>& page_images) {
    // Object number n sits at index n - 1. Three places are taken at once for catalog, page tree
    // and font, because the pages refer to 2 0 R and 3 0 R before the first two are written.
    std::vector<std::string> objects(3);
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    std::string kids;
    // Right after a push_back, the size of the vector is the number of the object just added. A
    // page with an image takes three objects and one without takes two: the first page with an
    // image gets image 4, contents 5 and page 6. Both argument vectors must have an entry for each
    // page, an empty string meaning no image.
    for (std::size_t i = 0; i < page_contents.size(); ++i) {
        std::string xobjects;
        if (!page_images[i].empty()) {
            objects.push_back(page_images[i]);
            xobjects = " /XObject << /Im0 " + std::to_string(objects.size()) + " 0 R >>";
        }
        objects.push_back(pdf_stream("", page_contents[i]));
        const std::size_t contents = objects.size();
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >>" +
                          xobjects + " >> /Contents " + std::to_string(contents) + " 0 R >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_contents.size()) + " >>";
    std::ofstream out(path, std::ios::binary);
    std::string head = "%PDF-1.7\n";
    out << head;
    // Counts the bytes written so far, so each object's offset is known for the cross-reference
    // table. The first object starts at 9, the length of the header line. After the loop the count
    // is the position of the table itself, which goes after startxref.
    std::uint64_t at = head.size();
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string obj = std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        offsets.push_back(at);
        out << obj;
        at += obj.size();
    }
    // One entry more than there are objects: entry 0 is the head of the list of free objects, as
    // the format demands.
    out << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
    char line[24];
    for (const std::uint64_t o : offsets) {
        // Each entry must be exactly 20 bytes, since readers compute its position: ten digits, a
        // space, five digits, a space, the letter, a space and a line feed. Offset 9 becomes
        // 0000000009.
        std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(o));
        out << line;
    }
    out << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << at << "\n%%EOF\n";
}

// By default the page first paints /Im0 stretched over all 612 x 792 points, which needs an image
// in the page's resources. The q and Q around it restore the matrix, so the text that follows is
// not stretched too.
std::string text_content(int page, const std::string& before = "q 612 0 0 792 0 0 cm /Im0 Do Q ") {
    return before + "BT /F1 12 Tf 72 720 Td (page " + std::to_string(page) + " of a scan, text layer) Tj ET";
}

// `bytes` zero bytes, deflated.
std::string deflated_zeros(std::uint64_t bytes) {
    z_stream z{};
    deflateInit(&z, 9);
    std::string out;
    std::vector<unsigned char> in(1 << 20, 0);
    std::vector<unsigned char> buf(1 << 16);
    // Feeds the same 1 MB buffer of zeros again and again, so memory stays small whatever the
    // size. For 400,000,000 bytes that is 381 full rounds and a last one of 492,544. A size of 0
    // still makes one round and yields a valid empty stream.
    for (std::uint64_t left = bytes;;) {
        const std::uint64_t take = std::min<std::uint64_t>(left, in.size());
        left -= take;
        // Compressing moves this pointer forward, so it is set back to the start of the zeros in
        // each round.
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(take);
        // A completely filled output buffer may mean that more is waiting, so the call is repeated
        // with an empty one. Room left over means that the input is used up and, in the last
        // round, that the stream is finished.
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            // What is left has already been reduced by this round's share, so the last piece is
            // the one that finishes the stream.
            deflate(&z, left ? Z_NO_FLUSH : Z_FINISH);
            out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (!left) break;
    }
    deflateEnd(&z);
    return out;
}

// Appends the most significant byte first, as JBIG2 stores its numbers: 20000 is 0x4E20 and
// becomes 00 00 4E 20.
void be32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

// A JBIG2 page of w x h white pixels: a page information segment and one
// immediate generic region coded with MMR, where each row is one "same as the
// row above" code.
std::string jbig2_white(std::uint32_t w, std::uint32_t h) {
    std::string s;
    // Writes an 11-byte header and then the data. The length comes from the data, so each segment
    // has to be complete before it is passed in.
    auto segment = [&](std::uint32_t number, char type, const std::string& data) {
        be32(s, number);
        s += type;
        s += '\0';  // no referred-to segments
        s += '\1';  // page 1
        be32(s, static_cast<std::uint32_t>(data.size()));
        s += data;
    };
    // Width, height, two resolutions left at 0 for unknown, then three zero bytes of flags and
    // striping. With the flags at 0 the page starts out white.
    std::string page;
    be32(page, w);
    be32(page, h);
    be32(page, 0);
    be32(page, 0);
    page += std::string(3, '\0');
    segment(0, 48, page);
    // The region covers the whole page: same size, offset 0,0.
    std::string region;
    be32(region, w);
    be32(region, h);
    be32(region, 0);
    be32(region, 0);
    region += '\0';
    region += '\1';  // MMR
    // The code for an unchanged row is a single 1 bit, and the row above the first counts as
    // white, so all rows come out white. One byte thus stands for eight rows: 20000 rows take 2500
    // bytes.
    std::string rows((h + 7) / 8, '\xFF');
    // Clears the bits after the last row. For h = 12 there are two bytes, four bits of the second
    // are in use, and it becomes 0xF0. A multiple of 8, such as 20000, needs no change.
    if (h % 8) rows.back() = static_cast<char>(0xFF << (8 - h % 8));
    segment(1, 39, region + rows);
    return s;
}

// Plays the part of an output file for the encoder's callbacks below. The position may move back
// over bytes already written, or past the end; the next write then fills the gap with zeros.
struct MemoryStream {
    std::string data;
    std::size_t pos = 0;
};

// A grey JPEG 2000 codestream of w x h, in 1024-pixel tiles of one shade.
std::string jpx_grey(std::uint32_t w, std::uint32_t h) {
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    // A target ratio of 200 to 1, which takes effect through the allocation setting on the next
    // line.
    p.tcp_rates[0] = 200;
    p.cp_disto_alloc = 1;
    p.irreversible = 1;
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = 1024;
    p.cp_tdy = 1024;
    opj_image_cmptparm_t c{};
    c.dx = c.dy = 1;
    c.w = w;
    c.h = h;
    c.prec = 8;
    // The tile variant allocates no pixels for the whole image: an 8000 x 8000 picture is encoded
    // with one tile's worth of samples in memory.
    opj_image_t* image = opj_image_tile_create(1, &c, OPJ_CLRSPC_GRAY);
    // The image's extent has to be set by hand, because creating it takes the size of the
    // component alone.
    image->x1 = w;
    image->y1 = h;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &p, image);
    MemoryStream m;
    opj_stream_t* stream = opj_stream_default_create(OPJ_FALSE);
    // No free function is given, because the target is a local variable. It has to outlive the
    // stream, which is destroyed before the function returns.
    opj_stream_set_user_data(stream, &m, nullptr);
    opj_stream_set_write_function(stream, [](void* buf, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
        auto* mm = static_cast<MemoryStream*>(user);
        // Grows the data just when the write reaches past its end; after a seek back, the old
        // bytes are overwritten in place.
        if (mm->data.size() < mm->pos + n) mm->data.resize(mm->pos + n);
        std::memcpy(mm->data.data() + mm->pos, buf, n);
        mm->pos += n;
        return n;
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
        auto* mm = static_cast<MemoryStream*>(user);
        mm->pos += static_cast<std::size_t>(n);
        return n;
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_BOOL {
        static_cast<MemoryStream*>(user)->pos = static_cast<std::size_t>(n);
        return OPJ_TRUE;
    });
    if (!opj_start_compress(codec, image, stream)) throw std::runtime_error("JPEG 2000 encoder refused");
    // All tiles have the same shade, so one buffer serves them all; a smaller tile at the edge
    // uses the first tw * th bytes.
    std::vector<unsigned char> tile(1024 * 1024, 200);
    // Rounded up, so that a partial tile at the edge counts: 8000 pixels need 8 tiles, and the
    // whole image 64.
    const std::uint32_t across = (w + 1023) / 1024;
    const std::uint32_t down = (h + 1023) / 1024;
    for (std::uint32_t t = 0; t < across * down; ++t) {
        // Tiles are numbered row by row, so the remainder gives the column and the quotient the
        // row. In the last column of an 8000-pixel image 8000 - 7 * 1024 = 832 pixels remain. The
        // encoder is told this exact size for the tile.
        const std::uint32_t tw = std::min<std::uint32_t>(1024, w - t % across * 1024);
        const std::uint32_t th = std::min<std::uint32_t>(1024, h - t / across * 1024);
        if (!opj_write_tile(codec, t, tile.data(), tw * th, stream)) throw std::runtime_error("JPEG 2000 tile");
    }
    // Writes out what the encoder still holds, so it must come before the stream is destroyed and
    // the data returned.
    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return m.data;
}

// Colour space, bit depth and filter come in through rest. The JPEG 2000 image passes just its
// filter, as its data carries the other two itself.
std::string image_dict(std::uint32_t w, std::uint32_t h, const std::string& rest) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) + " " + rest;
}

// ---- the hostile folder ----

struct HostileFile {
    // Used both as the file's name in the folder and as the name to choose it by on the command
    // line.
    std::string name;
    std::string what;
    // Writes the file to the given path. Building the list creates nothing on disk, so a file that
    // is not chosen costs nothing.
    std::function<void(const fs::path&)> make;
};

std::vector<HostileFile> hostile_files() {
    // At this side length an image unpacks to 50 MB with one bit per pixel and to 400 MB with
    // eight.
    const std::uint32_t side = 20000;
    std::vector<HostileFile> files;
    files.push_back({"bomb_body.docx", "Word body of 512 MB of empty paragraphs", [](const fs::path& p) {
                         // The division by 6 is the length of the unit: 512 MB make 89,478,485
                         // empty paragraphs.
                         write_docx(p, {"", "<w:p/>", 512 * MB / 6, ""});
                     }});
    files.push_back({"bomb_text.docx", "Word body of 256 MB of one-letter paragraphs", [](const fs::path& p) {
                         const std::string unit = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
                         write_docx(p, {"", unit, 256 * MB / unit.size(), ""});
                     }});
    files.push_back({"bomb_slide.pptx", "slide of 1 GB of empty shapes", [](const fs::path& p) {
                         write_pptx(p, {"", "<p:sp/>", 1024 * MB / 7, ""}, std::nullopt);
                     }});
    files.push_back({"bomb_notes.pptx", "notes page of 512 MB of empty text bodies", [](const fs::path& p) {
                         // The slide has no shapes but the one with the keyword, so the cost lies
                         // in the notes page.
                         const std::string unit = "<p:sp><p:txBody/></p:sp>";
                         write_pptx(p, {"", "", 0, ""}, RepeatedPart{"", unit, 512 * MB / unit.size(), ""});
                     }});
    files.push_back({"bomb_strings.xlsx", "shared strings of 2 GB", [](const fs::path& p) {
                         // No cell refers to these strings. The 17-byte unit gives about 126
                         // million of them, and what is measured is how a reader copes with the
                         // table itself.
                         const std::string unit = "<si><t>x</t></si>";
                         write_xlsx(p, {"", "", 0, ""}, RepeatedPart{"", unit, 2048 * MB / unit.size(), ""});
                     }});
    files.push_back(
        {"big_strings.xlsx", "shared strings of 100 MB of distinct numbers (no bomb)", [](const fs::path& p) {
             // A unit longer than deflate's window, so the table compresses like real text.
             std::string unit;
             // The product is computed in 64 bits and then reduced, which scatters the numbers: 0,
             // then 427799 and so on. They differ from each other within a unit; the unit as a
             // whole is then repeated.
             for (std::uint64_t i = 0; unit.size() < 40000; ++i)
                 unit += "<si><t>" + std::to_string(i * 2654435761u % 1000003) + "</t></si>";
             write_xlsx(p, {"", "", 0, ""}, RepeatedPart{"", unit, 100 * MB / unit.size(), ""});
         }});
    files.push_back({"bomb_sheet.xlsx", "sheet of 1 GB of empty rows", [](const fs::path& p) {
                         // All these rows carry the same number, and the row with the keyword
                         // comes after them.
                         const std::string unit = "<row r=\"7\"/>";
                         write_xlsx(p, {"", unit, 1024 * MB / unit.size(), ""}, std::nullopt);
                     }});
    files.push_back({"deep_nesting.docx", "Word body nested 50 million elements deep", [](const fs::path& p) {
                         RepeatedPart body{"", "<w:customXml>", 50'000'000, ""};
                         write_docx(p, body);  // never closed: the depth limit comes first
                     }});
    files.push_back({"many_attributes.docx", "a paragraph tag with a million attributes", [](const fs::path& p) {
                         // Head, repeated attributes and tail together form one single tag of
                         // about 5 MB. The attributes all have the same name, which well-formed
                         // XML does not allow.
                         write_docx(p, {"<w:p", " a=\"\"", 1'000'000, "/>"});
                     }});
    files.push_back({"entity_expansion.docx", "entities declared to expand a billion times", [](const fs::path& p) {
                         std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY l0 \"lol\">";
                         // Each entity refers ten times to the one before it, so l9 stands for a
                         // billion copies of "lol", about 3 GB, from a declaration of well under a
                         // kilobyte or so.
                         for (int i = 1; i < 10; ++i)
                             doctype += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
                                 std::string r;
                                 for (int k = 0; k < 10; ++k) r += "&l" + std::to_string(i - 1) + ";";
                                 return r;
                             }() + "\">";
                         doctype += "]>";
                         // Assembled without write_docx, because the document type must stand
                         // before the root element and write_docx puts the root element first.
                         write_package(
                             p, {whole("_rels/.rels", rels({{"officeDocument", "word/document.xml"}})),
                                 whole("word/document.xml", doctype + W_OPEN + "<w:p><w:r><w:t>&l9;</w:t></w:r></w:p>" +
                                                                KEY_PARAGRAPH + "</w:body></w:document>")});
                     }});
    files.push_back(
        {"huge_images.pdf", "3 pages: 20000x20000 JBIG2, 8000x8000 JPEG 2000, 20000x20000 Flate",
         [side](const fs::path& p) {
             // The keyword here is "key" and not the Japanese one, which the page font's WinAnsi
             // encoding cannot express. It stands on the third page alone, so all the pages must
             // be read to find it.
             write_pdf(
                 p,
                 {text_content(1), text_content(2), text_content(3) + " BT /F1 12 Tf 72 700 Td (" + "key" + ") Tj ET"},
                 {pdf_stream(image_dict(side, side, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode"),
                             jbig2_white(side, side)),
                  pdf_stream(image_dict(8000, 8000, "/Filter /JPXDecode"), jpx_grey(8000, 8000)),
                  pdf_stream(image_dict(side, side, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"),
                             deflated_zeros(std::uint64_t{side} * side))});
         }});
    files.push_back({"inline_image.pdf", "a 12000x12000 image inline in the page content", [](const fs::path& p) {
                         const std::uint32_t n = 12000;
                         const std::string data = deflated_zeros(std::uint64_t{n} * n);
                         // The compressed data may happen to contain the letters EI, which end an
                         // inline image, so /L states its length. The page lists no image object:
                         // this text replaces the default that would draw /Im0.
                         const std::string inline_image = "q 612 0 0 792 0 0 cm BI /W " + std::to_string(n) + " /H " +
                                                          std::to_string(n) + " /CS /G /BPC 8 /F /Fl /L " +
                                                          std::to_string(data.size()) + " ID\n" + data + "\nEI Q ";
                         write_pdf(p, {text_content(1, inline_image)}, {""});
                     }});
    // Their text holds no keyword: what they cost is the work, not the rows.
    auto save = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
    // The helper is captured by copy, as these functions are called after hostile_files has
    // returned.
    files.push_back({"nested_forms.pdf", "a page drawing a form 10 times, each the next 10 times, 7 deep",
                     [save](const fs::path& p) { save(p, lumerith::testing::nested_forms_pdf(7, 10, "lorem")); }});
    files.push_back(
        {"shared_content.pdf", "20,000 pages sharing one content stream of 1 MB",
         [save](const fs::path& p) { save(p, lumerith::testing::shared_content_pdf(20000, MB, "lorem")); }});
    files.push_back({"shared_sheet.xlsx", "20,000 sheets pointing at one sheet part of 2 MB", [](const fs::path& p) {
                         lumerith::testing::write_zip(p.string(),
                                                      lumerith::testing::shared_sheet_xlsx(20000, 2 * MB, "lorem"));
                     }});
    files.push_back({"shared_slide.pptx", "20,000 slides sharing one slide part of 1 MB", [](const fs::path& p) {
                         lumerith::testing::write_zip(p.string(),
                                                      lumerith::testing::shared_slide_pptx(20000, MB, "lorem"));
                     }});
    return files;
}

// The ull suffix makes the shift 64 bits wide; 3 << 30 does not fit in an int.
constexpr std::uint64_t TEXT_SIZE = 3ull << 30;

std::vector<HostileFile> big_text_files() {
    std::vector<HostileFile> files;
    files.push_back({"sparse_3gb.txt", "3 GB of zero bytes, one line, sparse on disk", [](const fs::path& p) {
                         // Creates the empty file and closes it at the end of the statement, since
                         // resizing needs a file that exists. The added bytes read as zeros.
                         std::ofstream(p, std::ios::binary).flush();
                         fs::resize_file(p, TEXT_SIZE);
                     }});
    files.push_back(
        {"log_3gb.txt", "3 GB of log lines, the keyword on every millionth", [](const fs::path& p) {
             std::ofstream out(p, std::ios::binary);
             std::string block;
             std::uint64_t written = 0;
             unsigned long long line = 0;
             char buf[160];
             // Written in blocks of a little over 8 MB, so the file ends on a complete line and
             // exceeds 3 GB by less than one block.
             while (written < TEXT_SIZE) {
                 block.clear();
                 while (block.size() < 8 * MB) {
                     const int n = std::snprintf(
                         buf, sizeof buf,
                         "2026-12-01 09:%02llu:%02llu.%03llu INFO worker-%llu request %llu handled in %llu ms%s\n",
                         line / 60000 % 60, line / 1000 % 60, line % 1000, line % 8, line, line * 7 % 97,
                         line % 1000000 == 999999 ? " 鍵" : "");
                     block.append(buf, static_cast<std::size_t>(n));
                     ++line;
                 }
                 out.write(block.data(), static_cast<std::streamsize>(block.size()));
                 written += block.size();
             }
         }});
    return files;
}

// ---- measuring in child processes ----

struct Measured {
    double seconds = 0;      // wall clock
    double cpu_seconds = 0;  // user and system time of the child
    // Taken from ru_maxrss, which Linux gives in kilobytes; the printing code divides by 1024 for
    // MB.
    long peak_rss_kb = 0;
    std::string report;  // what the child printed
};

// Runs `work` in a child process; its stdout and stderr come back as `report`.
Measured in_child(const std::function<std::string()>& work) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    // The clock starts before the fork, so the wall time includes starting and ending the child.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(out[0]);
        // Messages printed to stderr during the search land in the pipe ahead of the result line,
        // so a report may have more than one line.
        dup2(out[1], STDERR_FILENO);
        std::string line;
        // An exception becomes the report, which sets a search that threw apart from a child that
        // crashed. It also must not travel up into the child's copy of main.
        try {
            line = work();
        } catch (const std::exception& e) {
            line = std::string("escaped: ") + e.what();
        }
        line += "\n";
        if (write(out[1], line.data(), line.size()) < 0) _exit(2);
        // Ends without flushing the stdio buffers. The child inherited a copy of whatever the
        // parent had printed but not yet flushed, and a normal exit could print that a second
        // time.
        _exit(0);
    }
    // While the parent holds its own copy of the write end open, reading would not reach the end
    // of the pipe and the loop below would hang.
    close(out[1]);
    std::string report;
    char buf[4096];
    // The pipe is emptied before waiting for the child. The other way round, a child with more
    // output than the pipe holds would block in writing while the parent blocks in waiting.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    // Gives the usage of this one child. The total over all children would keep the highest peak
    // so far and hide the figures of later, smaller files.
    wait4(pid, &status, 0, &usage);
    Measured m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peak_rss_kb = usage.ru_maxrss;
    m.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.report = report;
    // Covers a child killed by a signal, for instance when memory runs out, as well as one that
    // could not write its report.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m.report += "  [child ended abnormally]";
    return m;
}

// The width counts bytes and includes the dots: at 200, a longer text keeps its first 197. It must
// be at least 3, or the subtraction wraps around.
std::string one_line(std::string s, std::size_t width) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    if (s.size() > width) s = s.substr(0, width - 3) + "...";
    return s;
}

std::string describe(const FileOutcome& r) {
    return std::to_string(r.records.size()) + " records" + (r.failure ? ", reported unreadable" : "");
}

// Every keyword of the search at once, as a search with several keywords in
// OR mode reads a file.
FileOutcome search_all(const std::string& path, const std::vector<std::string>& keywords) {
    return lumerith::search_file(path, keywords, {.rule = {true, false}});
}

}  // namespace

int main(int argc, char** argv) {
    bool keep = false;
    std::vector<std::string> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep") {
            keep = true;
        } else {
            chosen.push_back(arg);
        }
    }
    auto is_chosen = [&](const std::string& name) {
        // With no names on the command line all files are chosen.
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };

    // The six X's are replaced in place, so the string must be writable, and they must stand at
    // its end.
    std::string tmpl = (fs::temp_directory_path() / "lumerith-hostile-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    std::printf("Generating hostile files in %s ...\n", dir.c_str());
    std::vector<HostileFile> files = hostile_files();
    // Done before the loop, so that gigabytes are not generated for files nobody asked for.
    std::erase_if(files, [&](const HostileFile& f) { return !is_chosen(f.name); });
    for (const HostileFile& f : files) {
        const auto t0 = std::chrono::steady_clock::now();
        f.make(dir / f.name);
        std::printf("  %-22s %8.2f MB on disk, made in %.1f s\n", f.name.c_str(),
                    static_cast<double>(fs::file_size(dir / f.name)) / MB,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }

    // The baseline for the figures below: a forked child starts with the memory of its parent, so
    // this much of each peak is not the file's doing.
    const Measured idle = in_child([] { return std::string(); });
    std::printf("\nA child that searches nothing peaks at %.1f MB.\n\n", idle.peak_rss_kb / 1024.0);
    std::printf("%-22s %8s %8s %12s  %s\n", "file", "wall s", "CPU s", "peak RSS MB", "outcome");
    // Both spellings are searched at once, because huge_images.pdf holds the second one and the
    // Office files hold the first.
    const std::vector<std::string> keywords{KEYWORD, "key"};
    for (const HostileFile& f : files) {
        const std::string path = (dir / f.name).string();
        const Measured m = in_child([&] { return describe(search_all(path, keywords)); });
        std::printf("%-22s %8.2f %8.2f %12.1f  %s\n", f.name.c_str(), m.seconds, m.cpu_seconds, m.peak_rss_kb / 1024.0,
                    f.what.c_str());
        std::printf("%-22s %s\n", "", one_line(m.report, 200).c_str());
    }

    // The worker runs to its end inside the child, and the queue is read afterwards, so all rows
    // are in memory together and count towards the peak. The cancel flag stays false throughout.
    const Measured all = in_child([&] {
        lumerith::ResultQueue queue;
        std::atomic<bool> cancel{false};
        lumerith::run_search_worker(keywords, lumerith::SearchMode::any_keyword,
                                    lumerith::collect_files({dir.string()}), queue, cancel);
        long long rows = 0;
        lumerith::SearchDone done;
        for (const lumerith::SearchMessage& m : queue.take_all()) {
            if (m.tag == lumerith::SearchMessage::Tag::row) ++rows;
            if (m.tag == lumerith::SearchMessage::Tag::done) done = m.done;
        }
        return "RESULT " + std::to_string(done.total_files) + " files, " + std::to_string(done.matched_files) +
               " with hits, " + std::to_string(done.failed_files) + " unreadable, " + std::to_string(rows) + " rows";
    });
    // Messages from stderr may precede the result, so its mark is looked for and its 7 characters
    // are skipped. Without the mark, as after a crash, the whole report is printed.
    const std::size_t at = all.report.find("RESULT ");
    std::printf("\nWhole folder through the search worker: %.2f s wall, %.2f s CPU, peak RSS %.1f MB: %s\n",
                all.seconds, all.cpu_seconds, all.peak_rss_kb / 1024.0,
                at == std::string::npos ? all.report.c_str() : all.report.c_str() + at + 7);

    // Text files larger than the memory a search may take: read as a stream,
    // so the peak stays that of a small file. Kept out of the folder above,
    // whose time they would swamp.
    const fs::path big = dir / "text";
    fs::create_directories(big);
    std::vector<HostileFile> texts = big_text_files();
    std::erase_if(texts, [&](const HostileFile& f) { return !is_chosen(f.name); });
    std::printf("\n%-22s %8s %8s %12s  %s\n", "text file", "wall s", "CPU s", "peak RSS MB", "outcome");
    for (const HostileFile& f : texts) {
        // Each text file is made just before its search and removed right after it, so that
        // without --keep no more than one of them takes up disk space at a time.
        f.make(big / f.name);
        const std::string path = (big / f.name).string();
        const Measured m = in_child([&] { return describe(search_all(path, keywords)); });
        std::printf("%-22s %8.2f %8.2f %12.1f  %s\n", f.name.c_str(), m.seconds, m.cpu_seconds, m.peak_rss_kb / 1024.0,
                    f.what.c_str());
        std::printf("%-22s %s\n", "", one_line(m.report, 200).c_str());
        if (!keep) fs::remove(big / f.name);
    }

    if (keep) {
        std::printf("Files kept in %s\n", dir.c_str());
    } else {
        fs::remove_all(dir);
    }
    return 0;
}

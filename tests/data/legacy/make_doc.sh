#!/bin/sh
# Writes the Word 97-2003 fixtures of this folder: each .docx twin is written
# here from its XML, then a real writer (LibreOffice, headless) saves it as
# .doc; tests/data/real_ja.docx is saved the same way. The tests read both
# files of each pair and expect the same rows. Run it from anywhere; it needs
# python3 with olefile and soffice, which `make test` does not.
set -eu
# python3 with olefile (Debian: python3-olefile).
python=${PYTHON:-python3}
here=$(cd "$(dirname "$0")" && pwd)
data=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" - "$here" <<'PY'
import sys, zipfile
out = sys.argv[1]
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

def esc(t):
    return t.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')

def run(t): return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % esc(t)
def p(*runs): return '<w:p>%s</w:p>' % ''.join(runs)
def tp(t): return p(run(t)) if t else '<w:p/>'
def cell(*paras): return '<w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr>%s</w:tc>' % ''.join(paras)
def table(rows, cols=2):
    grid = ''.join('<w:gridCol w:w="2000"/>' for _ in range(cols))
    return '<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>%s</w:tblGrid>%s</w:tbl>' % (
        grid, ''.join('<w:tr>%s</w:tr>' % ''.join(r) for r in rows))
def field(code, result):
    return ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">%s</w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>%s<w:r><w:fldChar w:fldCharType="end"/></w:r>') % (esc(code), result)
def comment_anchor(i, t):
    return ('<w:commentRangeStart w:id="%d"/>%s<w:commentRangeEnd w:id="%d"/>'
            '<w:r><w:commentReference w:id="%d"/></w:r>') % (i, run(t), i, i)

def write(name, body, comments=None):
    ct = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>')
    rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
            '</Relationships>')
    drels = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    entries = []
    if comments:
        ct += '<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>'
        drels += '<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>'
        c = DECL + '<w:comments %s>' % W
        for i, paras in enumerate(comments):
            c += '<w:comment w:id="%d" w:author="tester" w:initials="t">%s</w:comment>' % (i, ''.join(tp(x) for x in paras))
        entries.append(('word/comments.xml', c + '</w:comments>'))
    ct += '</Types>'
    drels += '</Relationships>'
    doc = DECL + '<w:document %s><w:body>%s<w:sectPr/></w:body></w:document>' % (W, body)
    with zipfile.ZipFile('%s/%s.docx' % (out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', DECL + ct)
        z.writestr('_rels/.rels', DECL + rels)
        z.writestr('word/document.xml', doc)
        z.writestr('word/_rels/document.xml.rels', DECL + drels)
        for n, b in entries:
            z.writestr(n, b)

# Paragraphs and the characters that stand for something else in the old format.
write('doc_paragraphs',
      tp('見積書 第一版') + '<w:p/>' + tp('Résumé – “quoted” € price, naïve') +
      p(run('タブ'), '<w:r><w:tab/></w:r>', run('の後'), '<w:r><w:br/></w:r>', run('改行の後')) +
      p(run('C'), '<w:r><w:noBreakHyphen/></w:r>', run('D'), '<w:r><w:softHyphen/></w:r>', run('E')) +
      tp('A\u00a0B 不可分') +
      p(run('リンクは'), field(' HYPERLINK "http://example.com/鍵" ', run('鍵の結果')), run('です')) +
      p(run('頁 '), field(' PAGE ', run('1')), run(' の外')) +
      tp('最後の段落 invoice'))

# Tables: cells are paragraphs, a nested table, an empty cell, a cell of two paragraphs.
write('doc_tables',
      tp('表の前') +
      table([[cell(tp('品目')), cell(tp('数量'))],
             [cell(tp('見積書の用紙'), tp('二段落目')), cell(tp(''))],
             [cell(table([[cell(tp('入れ子の鍵')), cell(tp('入れ子二'))]]), tp('外のセル')), cell(tp('鍵鍵'))]]) +
      tp('表の後 鍵'))

# Tracked changes: deleted text is no text, inserted text is; a deleted
# paragraph still takes its number.
DEL = '<w:del w:id="%d" w:author="tester" w:date="2020-01-01T00:00:00Z"><w:r><w:delText xml:space="preserve">%s</w:delText></w:r></w:del>'
INS = '<w:ins w:id="%d" w:author="tester" w:date="2020-01-01T00:00:00Z">%s</w:ins>'
write('doc_revisions',
      p(run('残る'), DEL % (1, '消えた鍵'), run('本文')) +
      p(INS % (2, run('加えた鍵')), run('と元')) +
      p(DEL % (3, '段落ごと消えた鍵')) +
      tp('最後の鍵'))

# Comments: one record for all of them; an ampersand as the part writes it.
write('doc_comments',
      p(comment_anchor(0, '注記付き'), run(' 本文')) + tp('二段落') + p(comment_anchor(1, 'R&D 部門')),
      comments=[['最初のコメント 鍵'], ['R&D の確認', '二行目の鍵']])
PY

for f in "$here"/doc_*.docx "$data/real_ja.docx"; do
    soffice --headless -env:UserInstallation=file://"$work"/lo --convert-to doc:"MS Word 97" --outdir "$work" "$f" >/dev/null
done
for f in "$work"/*.doc; do
    cp "$f" "$here/$(basename "$f")"
done

# Hand-made from doc_paragraphs.doc, its streams rewritten in place (same
# sizes): a fast-saved copy whose text lies in three pieces out of order, one
# of them 8-bit, and the damaged and locked ones.
"$python" - "$here" <<'PY'
import shutil, struct, sys, olefile
here = sys.argv[1]
src = here + '/doc_paragraphs.doc'

def streams(path):
    o = olefile.OleFileIO(path)
    table = '1Table' if struct.unpack_from('<H', o.openstream('WordDocument').read(), 0x0A)[0] & 0x0200 else '0Table'
    wd, tb = bytearray(o.openstream('WordDocument').read()), bytearray(o.openstream(table).read())
    o.close()
    return wd, tb, table

def save(name, wd, tb, table):
    path = '%s/%s' % (here, name)
    shutil.copy(src, path)
    o = olefile.OleFileIO(path, write_mode=True)
    o.write_stream('WordDocument', bytes(wd))
    o.write_stream(table, bytes(tb))
    o.close()

PAIR = lambda k: 154 + 8 * k
CLX = PAIR(33)

def pieces(wd, tb):
    fc_clx, lcb_clx = struct.unpack_from('<II', wd, CLX)
    assert tb[fc_clx] == 2 and lcb_clx == 21, 'one piece expected'
    cp_end, = struct.unpack_from('<I', tb, fc_clx + 9)
    fc, = struct.unpack_from('<I', tb, fc_clx + 13 + 2)
    return fc_clx, cp_end, fc

# Fast-saved: [last piece][8-bit piece][first piece], listed in text order.
wd, tb, table = streams(src)
fc_clx, n, fc = pieces(wd, tb)
assert not fc & 0x40000000
text = wd[fc:fc + 2 * n].decode('utf-16le')
start = text.index('Résumé')
end = text.index('\r', start) + 1
parts = [text[:start], text[start:end], text[end:]]
b0, b1, b2 = parts[0].encode('utf-16le'), parts[1].encode('cp1252'), parts[2].encode('utf-16le')
region = b2 + b1 + b0
wd[fc:fc + 2 * n] = region + bytes(2 * n - len(region))
cps = [0, start, end, n]
fcs = [fc + len(b2) + len(b1), ((fc + len(b2)) * 2) | 0x40000000, fc]
clx = b'\x02' + struct.pack('<I', 4 * 4 + 3 * 8) + struct.pack('<4I', *cps)
for f in fcs:
    clx += struct.pack('<HIH', 0, f, 0)
tb[fc_clx:fc_clx + len(clx)] = clx
struct.pack_into('<I', wd, CLX + 4, len(clx))
struct.pack_into('<H', wd, 0x0A, struct.unpack_from('<H', wd, 0x0A)[0] | 0x0004)
save('fast_saved.doc', wd, tb, table)

def variant(name, change):
    wd, tb, table = streams(src)
    change(wd, tb)
    save(name, wd, tb, table)

def flag(bits):
    return lambda wd, tb: struct.pack_into('<H', wd, 0x0A, struct.unpack_from('<H', wd, 0x0A)[0] | bits)
variant('hostile_encrypted.doc', flag(0x0100))
variant('hostile_no_table_stream.doc', lambda wd, tb: struct.pack_into('<H', wd, 0x0A, struct.unpack_from('<H', wd, 0x0A)[0] & ~0x0200))
def rename_word_stream(path):
    data = open(src, 'rb').read()
    name = 'WordDocument'.encode('utf-16le')
    assert data.count(name) == 1
    open(path, 'wb').write(data.replace(name, 'WordDocumenX'.encode('utf-16le')))
rename_word_stream(here + '/hostile_no_word_stream.doc')
variant('hostile_word95.doc', lambda wd, tb: struct.pack_into('<H', wd, 2, 104))
variant('hostile_lying_ccp_text.doc', lambda wd, tb: struct.pack_into('<I', wd, 64 + 12, 100000))
variant('hostile_cut_piece_table.doc', lambda wd, tb: struct.pack_into('<I', wd, CLX + 4, 12))
def past_end(wd, tb):
    fc_clx, n, fc = pieces(wd, tb)
    struct.pack_into('<I', tb, fc_clx + 13 + 2, len(wd) - 10)
variant('hostile_piece_past_end.doc', past_end)
PY
ls -l "$here"

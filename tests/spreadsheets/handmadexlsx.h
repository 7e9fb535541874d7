/*
 * Builds a small .xlsx file for spreadsheet tests. writeZip stores named parts in a zip through
 * minizip and checks each call with Qt Test macros, so a failure fails the calling test.
 * writeHandMadeWorkbook passes it the XML constants below: a workbook listing two sheets, their
 * relationships, a shared string table, styles with custom number formats, and the two sheets.
 */
#pragma once
#include <QtTest>
#include <zip.h>

// Writes a workbook part by part, as a spreadsheet program lays it out.
inline void writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &parts)
{
    // APPEND_STATUS_CREATE makes a new archive at path. The path is encoded with the file system's
    // encoding, so names such as 燃料.xlsx work.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    for (const auto &[name, bytes] : parts) {
        // A zeroed zip_fileinfo leaves each entry's date and attributes at zero.
        zip_fileinfo info{};
        // Each part is deflated at the default level under its UTF-8 name, in the order given.
        QCOMPARE(zipOpenNewFileInZip(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION),
                 ZIP_OK);
        // The size is cast to unsigned, so each part must stay below 4 GB.
        QCOMPARE(zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory; the archive cannot be read without it.
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// A hand-made workbook of two sheets. The second has a title merged across the columns
// above its header, shared and inline texts, a rich text with a phonetic run, dates as
// numbers with a date style and as text, money as text, an empty row and a formula.
inline const char *const kWorkbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="说明" sheetId="1" r:id="rId1"/><sheet name="燃料" sheetId="2" r:id="rId2"/></sheets></workbook>)";

// The two targets are written differently, one relative to xl/ and one absolute from the package
// root, so a reader must resolve both to the sheet parts.
inline const char *const kRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
</Relationships>)";

// The t="s" cells index these strings from 0. Index 4 is split into two runs followed by a
// phonetic run and reads as 京A12345. Index 7 holds an escaped carriage return before a real line
// break.
inline const char *const kStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="8" uniqueCount="8">
<si><t>燃料费用明细</t></si><si><t>车牌</t></si><si><t>日期</t></si><si><t>金额</t></si>
<si><r><t>京A</t></r><r><rPr><b/></rPr><t xml:space="preserve">12345</t></r><rPh sb="0" eb="1"><t>キョウ</t></rPh></si>
<si><t>￥1,234.50</t></si><si><t>备注</t></si><si><t>第一行_x000D_
第二行</t></si></sst>)";

// A cell's s attribute indexes cellXfs: 1 uses built-in format 14 (a date), 2 and 3 use the custom
// formats 164 and 165 defined here, and 4 uses built-in format 22 (a date and time).
inline const char *const kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>
<numFmt numFmtId="165" formatCode="&quot;￥&quot;#,##0.00;[Red]\-&quot;￥&quot;#,##0.00"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>
<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="22"/></cellXfs>
</styleSheet>)";

// Neither the row nor its cells carry an r reference, so their positions follow from their order.
inline const char *const kSheet1 = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row><c t="inlineStr"><is><t>只是说明</t></is></c><c><v>7</v></c></row></sheetData></worksheet>)";

// Row 4 has a styled cell with no value, row 5 is absent, and row 6 skips column D. The title in
// A1 is merged across A1:D1, and B1 to D1 stay empty.
inline const char *const kSheet2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="0"/><c r="C1"/><c r="D1"/></row>
<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="s"><v>2</v></c><c r="C2" t="s"><v>3</v></c><c r="D2" t="s"><v>6</v></c></row>
<row r="3"><c r="A3" t="s"><v>4</v></c><c r="B3" s="1"><v>45292</v></c><c r="C3" t="s"><v>5</v></c><c r="D3" t="inlineStr"><is><t>现金</t></is></c></row>
<row r="4"><c r="A4" s="1"/></row>
<row r="6"><c r="A6" t="str"><f>"京"&amp;"B2"</f><v>京B2</v></c><c r="B6" t="inlineStr"><is><t>2024-02-03</t></is></c><c r="C6" s="3"><v>99.5</v></c><c r="E6" s="4"><v>45292.5</v></c><c r="F6" s="2"><v>45323</v></c></row>
<row r="7"><c r="A7" t="inlineStr"><is><t>京B2</t></is></c><c r="D7" t="s"><v>7</v></c></row>
</sheetData><mergeCells count="1"><mergeCell ref="A1:D1"/></mergeCells></worksheet>)";


// The hand-made workbook written to path.
inline void writeHandMadeWorkbook(const QString &path)
{
    // [Content_Types].xml holds only an empty Types element.
    writeZip(path, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                    {QStringLiteral("xl/workbook.xml"), kWorkbook},
                    {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels},
                    {QStringLiteral("xl/sharedStrings.xml"), kStrings},
                    {QStringLiteral("xl/styles.xml"), kStyles},
                    {QStringLiteral("xl/worksheets/sheet1.xml"), kSheet1},
                    {QStringLiteral("xl/worksheets/sheet2.xml"), kSheet2}});
}

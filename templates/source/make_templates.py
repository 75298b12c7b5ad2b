#!/usr/bin/env python3
"""Makes the default ticket workbooks of the station.

Each ticket is described below as its page, columns, rows and cells; the
script writes one flat OpenDocument spreadsheet per ticket into a temporary
folder and has the office convert it to .xlsx in templates/. Run it after a
change here and commit the .xlsx files:

    templates/source/make_templates.py

The cells the program fills are left empty; the cells it appends to hold the
label the value follows. Rows and columns are counted from 1.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)
FONT = "Noto Sans CJK SC"
COMPANY = "水泥有限公司"

# Tickets of the first weighing: three narrow columns, the QR block in rows 15-20.
NARROW = dict(page=("148mm", "210mm"), columns=["26mm", "50mm", "14mm"], area="A1:C20", row="7mm")
# Stock bills of the second weighing: eight columns, one goods table.
WIDE = dict(page=("210mm", "148mm"), columns=["12mm", "34mm", "28mm", "22mm", "14mm", "22mm", "24mm", "32mm"],
            area="A1:H15", row="7mm")


def first_weighing(kind, labels, note=""):
    cells = {(1, 1): ("title", COMPANY, 3), (2, 1): ("subtitle", kind, 3)}
    for row, text in labels.items():
        cells[(row, 1)] = ("label", text, 1)
        cells[(row, 2)] = ("value", "", 1)
    if note:
        cells[(14, 1)] = ("note", note, 3)
    return dict(NARROW, cells=cells, heights={15: "9mm", 16: "9mm", 17: "9mm", 18: "9mm", 19: "9mm", 20: "9mm"})


def stock_bill(kind, head, time_label):
    cells = {(1, 1): ("title", COMPANY, 8), (2, 1): ("subtitle", kind, 8)}
    for (row, col), text in head.items():
        cells[(row, col)] = ("label", text, 1)
    for col, text in enumerate(["序号", "物料名称", "规格型号", "批号", "单位", "数量", "备注", ""], start=1):
        cells[(7, col)] = ("head", text, 1)
    for row in (8, 9, 10):
        for col in range(1, 9):
            cells[(row, col)] = ("grid", "", 1)
    cells[(11, 1)] = ("label", "合计数量：", 2)
    cells[(12, 1)] = ("label", "过磅重量(吨)", 2)
    cells[(12, 4)] = ("label", "皮重：", 1)
    cells[(12, 7)] = ("label", "毛重：", 1)
    cells[(13, 1)] = ("label", "制单：", 1)
    cells[(13, 4)] = ("label", "司机：", 1)
    cells[(13, 7)] = ("label", "仓管：", 1)
    cells[(15, 6)] = ("label", time_label, 1)
    return dict(WIDE, cells=cells, heights={})


TICKETS = {
    "01装货单": first_weighing("装货单", {
        3: "单据编号：", 4: "车牌号：", 5: "物料名称：", 6: "规格型号：", 7: "数量：", 8: "客户编码：",
        9: "客户名称：", 10: "区域编码：", 11: "提货单号：", 12: "单据日期：", 13: "打印时间："},
        note="请凭此单扫码装车"),
    "03卸货单": first_weighing("卸货单", {
        3: "单据编号：", 4: "车牌号：", 5: "供应商：", 6: "毛重(吨)：", 7: "过磅地磅：", 9: "物料名称：",
        13: "打印时间："}),
    "02销售出库单": stock_bill("销售出库单", {
        (3, 1): "客户编码：", (3, 7): "单据编号：", (4, 1): "客户名称：", (4, 4): "收货单位：",
        (5, 1): "车牌号：", (5, 7): "销售区域：", (6, 7): "出库单号："}, "出库时间："),
    "04采购入库单": stock_bill("采购入库单", {
        (3, 1): "供应商编码：", (3, 7): "单据编号：", (4, 1): "供应商名称：", (5, 1): "车牌号：",
        (5, 7): "入库单号："}, "入库时间："),
}

STYLES = {
    "title": ('fo:font-size="14pt" style:font-size-asian="14pt" fo:font-weight="bold" style:font-weight-asian="bold"',
              "center", ""),
    "subtitle": ('fo:font-size="12pt" style:font-size-asian="12pt" fo:font-weight="bold" style:font-weight-asian="bold"',
                 "center", ""),
    "label": ("", "start", ""),
    "value": ("", "start", 'style:shrink-to-fit="true"'),
    "note": ('fo:font-size="9pt" style:font-size-asian="9pt"', "center", ""),
    "head": ('fo:font-weight="bold" style:font-weight-asian="bold"', "center", 'fo:border="0.5pt solid #000000"'),
    "grid": ("", "center", 'fo:border="0.5pt solid #000000" style:shrink-to-fit="true"'),
}


def column_letter(n):
    return chr(ord("A") + n - 1)


def document(name, t):
    width, height = t["page"]
    rows = max(r for r, _ in t["cells"]) if t["cells"] else 1
    last_row = int(t["area"].split(":")[1][1:])
    rows = max(rows, last_row)
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
           'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
           'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
           'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
           'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
           'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">',
           f'<office:font-face-decls><style:font-face style:name="{FONT}" svg:font-family="&apos;{FONT}&apos;"/>'
           '</office:font-face-decls>',
           '<office:styles><style:default-style style:family="table-cell">'
           f'<style:text-properties style:font-name="{FONT}" style:font-name-asian="{FONT}" '
           'fo:font-size="10pt" style:font-size-asian="10pt"/></style:default-style>'
           '<style:style style:name="Default" style:family="table-cell"/></office:styles>',
           '<office:automatic-styles>']
    for i, w in enumerate(t["columns"], start=1):
        out.append(f'<style:style style:name="co{i}" style:family="table-column">'
                   f'<style:table-column-properties style:column-width="{w}"/></style:style>')
    row_heights = sorted(set([t["row"]] + list(t["heights"].values())))
    for i, h in enumerate(row_heights, start=1):
        out.append(f'<style:style style:name="ro{i}" style:family="table-row"><style:table-row-properties '
                   f'style:row-height="{h}" style:use-optimal-row-height="false"/></style:style>')
    for key, (text_props, align, cell_props) in STYLES.items():
        out.append(f'<style:style style:name="ce_{key}" style:family="table-cell" style:parent-style-name="Default">'
                   f'<style:table-cell-properties style:vertical-align="middle" {cell_props}/>'
                   f'<style:paragraph-properties fo:text-align="{align}"/>'
                   f'<style:text-properties {text_props}/></style:style>')
    out.append(f'<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="{width}" '
               f'fo:page-height="{height}" fo:margin-top="8mm" fo:margin-bottom="8mm" fo:margin-left="8mm" '
               'fo:margin-right="8mm" style:scale-to-pages="1" style:print="objects charts drawings"/>'
               '<style:header-style/><style:footer-style/></style:page-layout>')
    out.append('<style:style style:name="ta1" style:family="table" style:master-page-name="mp1">'
               '<style:table-properties table:display="true"/></style:style>')
    out.append('</office:automatic-styles><office:master-styles><style:master-page style:name="mp1" '
               'style:page-layout-name="pm1"><style:header style:display="false"/>'
               '<style:footer style:display="false"/></style:master-page></office:master-styles>')
    first, last = t["area"].split(":")
    out.append('<office:body><office:spreadsheet>'
               f'<table:table table:name="Sheet1" table:style-name="ta1" '
               f'table:print-ranges="Sheet1.{first}:Sheet1.{last}">')
    for i in range(1, len(t["columns"]) + 1):
        out.append(f'<table:table-column table:style-name="co{i}"/>')
    ncols = len(t["columns"])
    for r in range(1, rows + 1):
        h = t["heights"].get(r, t["row"])
        out.append(f'<table:table-row table:style-name="ro{row_heights.index(h) + 1}">')
        c = 1
        while c <= ncols:
            cell = t["cells"].get((r, c))
            if cell is None:
                out.append('<table:table-cell/>')
                c += 1
                continue
            style, text, span = cell
            attrs = f'table:style-name="ce_{style}"'
            if span > 1:
                attrs += f' table:number-columns-spanned="{span}" table:number-rows-spanned="1"'
            if text:
                out.append(f'<table:table-cell {attrs} office:value-type="string"><text:p>{escape(text)}</text:p>'
                           '</table:table-cell>')
            else:
                out.append(f'<table:table-cell {attrs}/>')
            if span > 1:
                out.append(f'<table:covered-table-cell table:number-columns-repeated="{span - 1}"/>')
            c += span
        out.append('</table:table-row>')
    out.append('</table:table></office:spreadsheet></office:body></office:document>')
    return "\n".join(out)


def main():
    soffice = shutil.which("soffice") or "/usr/lib/libreoffice/program/soffice"
    with tempfile.TemporaryDirectory() as tmp:
        sources = []
        for name, t in TICKETS.items():
            path = os.path.join(tmp, name + ".fods")
            with open(path, "w", encoding="utf-8") as f:
                f.write(document(name, t))
            sources.append(path)
        profile = "file://" + os.path.join(tmp, "profile")
        subprocess.run([soffice, "--headless", "--norestore", f"-env:UserInstallation={profile}",
                        "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", OUT] + sources,
                       check=True, stdout=subprocess.DEVNULL)
    for name in TICKETS:
        if not os.path.isfile(os.path.join(OUT, name + ".xlsx")):
            sys.exit(f"{name}.xlsx was not made")


if __name__ == "__main__":
    main()

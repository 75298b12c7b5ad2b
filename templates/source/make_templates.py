#!/usr/bin/env python3
"""Makes the default ticket workbooks of the station.

Each ticket is described below as its page, columns, rows and cells; the
script writes one flat OpenDocument spreadsheet per ticket into a temporary
folder and has the office convert it to .xlsx in templates/. Run it after a
change here and commit the .xlsx files:

    templates/source/make_templates.py             # every workbook
    templates/source/make_templates.py 进场过磅单  # only the ones named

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

# Tickets of the card, transfer and ship flows. Each is a list of label rows
# on columns of its own; a value cell follows every label.
SLIM = "3mm"  # rows a ticket leaves as the template has them, kept low


def transfer_ticket(kind, columns, labels, last_row, qr=None, slim=(), extra=None, values=None, area_cols=None):
    """labels: {(row, col): text}, each followed by a value cell in col + 1
    (spanning `values` columns when given for that cell); qr: (first, last)
    rows of the QR block (9 mm each); slim: rows kept low; extra: further
    cells {(row, col): (style, text, span[, rowspan])}."""
    ncols = len(columns)
    cells = {(1, 1): ("title", COMPANY, ncols), (2, 1): ("subtitle", kind, ncols)}
    for (row, col), text in labels.items():
        cells[(row, col)] = ("label", text, 1)
        if col + 1 <= ncols:
            cells[(row, col + 1)] = ("value", "", (values or {}).get((row, col), 1))
    cells.update(extra or {})
    heights = {r: SLIM for r in slim}
    if qr:
        heights.update({r: "9mm" for r in range(qr[0], qr[1] + 1)})
    last = chr(ord("A") + (area_cols or ncols) - 1)
    page = ("148mm", "210mm")
    return dict(page=page, columns=columns, area=f"A1:{last}{last_row}", row="7mm", cells=cells, heights=heights)


NARROW3 = ["26mm", "50mm", "14mm"]
PAIRS4 = ["22mm", "36mm", "22mm", "36mm"]     # label, value, label, value
PAIRS5 = ["22mm", "36mm", "4mm", "22mm", "34mm"]  # label, value, gap, label, value
GRID6 = ["20mm", "26mm", "18mm", "20mm", "26mm", "18mm"]
QR_NOTE = "请妥善保管此单"

FIRST_WEIGHING = {3: "称重序号：", 4: "车牌号：", 5: "进场时间：", 6: "毛重：", 7: "地磅：", 13: "打印时间："}


def gross_ticket(kind, more=None, qr=True, hidden_note=False):
    labels = {(r, 1): t for r, t in FIRST_WEIGHING.items()}
    labels.update({(r, 1): t for r, t in (more or {}).items()})
    extra = {}
    if hidden_note:
        # Rows 15-20 are always hidden on these tickets: the template's note stays unprinted.
        extra[(15, 1)] = ("note", QR_NOTE, 3)
    slim = [r for r in range(8, 13) if (r, 1) not in labels]
    return transfer_ticket(kind, NARROW3, labels, 20, qr=(15, 20) if qr or hidden_note else None, slim=slim,
                           extra=extra)


def full_ship_ticket(kind, party):
    labels = {(3, 1): "送货单号：", (4, 1): "进场时间：", (5, 1): "船号车号：", (6, 1): party,
              (6, 4): "卸货地点：", (7, 1): "货物名称：", (8, 1): "毛重：", (8, 4): "净重：", (9, 1): "皮重：",
              (9, 4): "扣杂：", (10, 1): "备注：", (11, 1): "地磅："}
    return transfer_ticket(kind, PAIRS5, labels, 25, qr=(20, 25), slim=range(12, 20),
                           values={(5, 1): 4, (7, 1): 4, (10, 1): 4, (11, 1): 4})


def pickup_ticket(kind, business, delivered, order, party):
    labels = {(3, 1): "称重序号：", (4, 1): "出场时间：", (6, 1): "车(船)号：", (7, 1): "物料名称：",
              (8, 1): "毛重：", (9, 1): "皮重：", (10, 1): "净重：", (11, 1): delivered, (12, 1): "地磅：",
              (13, 1): order, (14, 1): party, (16, 1): "打印时间："}
    extra = {(5, 1): ("label", "业务类型：", 1), (5, 2): ("value", business, 1),
             (15, 1): ("label", "司机签字：", 1)}
    return transfer_ticket(kind, NARROW3, labels, 16, extra=extra)


def scrap_rows(last_label_5_9):
    return {(3, 1): "送货单号：", (4, 1): "进厂时间：", (5, 1): "发货单位：", (5, 4): "车牌号：",
            (6, 1): "货物名称：", (6, 4): "规格：", (7, 1): "毛重：", (7, 4): "净重：", (8, 1): "皮重：",
            (8, 4): "扣杂：", (9, 1): "卸货地点：", (9, 4): last_label_5_9}


def iron_slip():
    labels = scrap_rows("60以上：")
    extra = {}
    for col, text in enumerate(["等级", "比例", "调价", "等级", "比例", "调价"], start=1):
        extra[(11, col)] = ("head", text, 1)
    for row in range(12, 20):
        for col in range(1, 7):
            extra[(row, col)] = ("grid", "", 1)
    extra[(20, 1)] = ("label", "调价：", 2)
    extra[(20, 3)] = ("value", "", 1)
    extra[(20, 4)] = ("label", "合计调价：", 2)
    extra[(20, 6)] = ("value", "", 1)
    labels[(21, 1)] = "评铁备注："
    labels[(22, 1)] = "司磅员："
    return transfer_ticket("废钢评铁单", GRID6, labels, 22, slim=[10], extra=extra,
                           values={(3, 1): 2, (4, 1): 2, (21, 1): 5, (22, 1): 2})


TRANSFER_TICKETS = {
    "进场过磅单": gross_ticket("进场过磅单"),
    "出场过磅单": transfer_ticket("出场过磅单", NARROW3, {
        (3, 1): "称重序号：", (4, 1): "出场时间：", (6, 1): "车牌号：", (8, 1): "毛重：", (9, 1): "皮重：",
        (10, 1): "净重：", (11, 1): "地磅：", (12, 1): "备注：", (13, 1): "打印时间："}, 13, slim=[5, 7]),
    "内转毛重单": gross_ticket("内转毛重单", {8: "皮重："}),
    "内转过磅单": transfer_ticket("内转过磅单", PAIRS4, {
        (3, 1): "称重单号：", (4, 1): "进场时间：", (5, 1): "车牌号：", (5, 3): "装货地点：", (6, 1): "货物名称：",
        (6, 3): "净重：", (7, 1): "毛重：", (7, 3): "皮重：", (8, 1): "净重：", (9, 1): "供应：", (10, 1): "扣杂：",
        (10, 3): "卸货地点：", (11, 1): "备注：", (12, 1): "地磅：", (13, 1): "打印时间："}, 20, qr=(15, 20),
        values={(3, 1): 3, (4, 1): 3, (9, 1): 3, (11, 1): 3, (12, 1): 3, (13, 1): 3}),
    "车毛重单": transfer_ticket("车毛重单", ["24mm", "44mm", "20mm", "20mm", "20mm"], {
        (3, 1): "称重序号：", (4, 1): "车牌号：", (5, 1): "发货单位：", (6, 1): "毛重(吨)：", (7, 1): "地磅：",
        (9, 1): "送货单号：", (13, 1): "打印时间："}, 20, qr=(15, 20), slim=[8, 10, 11, 12],
        extra={(4, 3): ("value", "", 3, 4)}),
    "船毛重单": gross_ticket("船毛重单", {8: "皮重："}),
    "船过磅单": full_ship_ticket("船过磅单", "发货单位："),
    "销售收料单": transfer_ticket("销售收料单", ["20mm", "34mm", "16mm", "22mm", "28mm"], {
        (3, 1): "订单号：", (4, 1): "进场时间：", (5, 1): "入库仓库：", (5, 4): "车牌号：", (6, 1): "供应商：",
        (7, 1): "物料名称：", (8, 1): "毛重：", (8, 4): "净重：", (9, 1): "皮重：", (9, 4): "扣重：",
        (10, 1): "数量：", (10, 3): "摘要：", (11, 1): "备注：", (12, 1): "地磅：", (14, 1): "打印时间："}, 14,
        slim=[13], values={(3, 1): 4, (6, 1): 4, (7, 1): 4, (10, 3): 2, (11, 1): 4, (12, 1): 4, (14, 1): 4}),
    "销售提货单": pickup_ticket("销售提货单", "销售提货", "已提数量：", "提货单号：", "客户名称："),
    "仓库调拨单": pickup_ticket("仓库调拨单", "仓库调拨", "已调数量：", "调拨单号：", "调出仓库："),
    "复检过磅单": transfer_ticket("复检过磅单", NARROW3, {
        (3, 1): "称重序号：", (4, 1): "复检时间：", (6, 1): "车牌号：", (8, 1): "毛重：", (9, 1): "皮重：",
        (10, 1): "净重：", (11, 1): "地磅：", (12, 1): "备注：", (13, 1): "打印时间："}, 13, slim=[5, 7]),
    "废不锈钢单": transfer_ticket("废不锈钢过磅单", PAIRS5, {**scrap_rows("备注："), (10, 1): "司磅员："}, 10),
    "废钢评铁单": iron_slip(),
    "班次皮重": transfer_ticket("班次皮重", NARROW3, {
        (3, 1): "班次日期：", (4, 1): "班次：", (5, 1): "车牌号：", (6, 1): "皮重：", (7, 1): "地磅：",
        (9, 1): "打印时间："}, 9, slim=[8]),
    "外船毛重单": gross_ticket("外船毛重单", {8: "船号：", 9: "提示："}, qr=False, hidden_note=True),
    "内船毛重单": gross_ticket("船毛重单", {8: "船号："}, qr=False, hidden_note=True),
    "外船过磅单": full_ship_ticket("船过磅单", "发货单位："),
    "内船过磅单": full_ship_ticket("船过磅单", "供应商："),
    "发料过磅单": transfer_ticket("发料过磅单", PAIRS5, {
        (3, 1): "称重单号：", (4, 1): "进场时间：", (5, 1): "车牌号：", (6, 1): "装货地点：", (6, 4): "卸货地点：",
        (7, 1): "货物名称：", (8, 1): "毛重：", (8, 4): "净重：", (9, 1): "皮重：", (9, 4): "扣杂：",
        (10, 1): "备注：", (11, 1): "地磅：", (12, 1): "打印时间："}, 25, qr=(20, 25), slim=range(13, 20),
        extra={(20, 1): ("note", QR_NOTE, 5)},
        values={(3, 1): 4, (4, 1): 4, (5, 1): 4, (7, 1): 4, (10, 1): 4, (11, 1): 4, (12, 1): 4}),
}
TICKETS.update(TRANSFER_TICKETS)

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
    covered = set()
    for (r, c), cell in t["cells"].items():
        span, down = cell[2], (cell[3] if len(cell) > 3 else 1)
        for rr in range(r + 1, r + down):
            for cc in range(c, c + span):
                covered.add((rr, cc))
    for r in range(1, rows + 1):
        h = t["heights"].get(r, t["row"])
        out.append(f'<table:table-row table:style-name="ro{row_heights.index(h) + 1}">')
        c = 1
        while c <= ncols:
            if (r, c) in covered:
                out.append('<table:covered-table-cell/>')
                c += 1
                continue
            cell = t["cells"].get((r, c))
            if cell is None:
                out.append('<table:table-cell/>')
                c += 1
                continue
            style, text, span = cell[:3]
            down = cell[3] if len(cell) > 3 else 1
            attrs = f'table:style-name="ce_{style}"'
            if span > 1 or down > 1:
                attrs += f' table:number-columns-spanned="{span}" table:number-rows-spanned="{down}"'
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
    # Only the named workbooks when names are given (the others stay as committed).
    names = sys.argv[1:] or list(TICKETS)
    unknown = [n for n in names if n not in TICKETS]
    if unknown:
        sys.exit("no such ticket: " + ", ".join(unknown))
    soffice = shutil.which("soffice") or "/usr/lib/libreoffice/program/soffice"
    with tempfile.TemporaryDirectory() as tmp:
        sources = []
        for name in names:
            t = TICKETS[name]
            path = os.path.join(tmp, name + ".fods")
            with open(path, "w", encoding="utf-8") as f:
                f.write(document(name, t))
            sources.append(path)
        profile = "file://" + os.path.join(tmp, "profile")
        subprocess.run([soffice, "--headless", "--norestore", f"-env:UserInstallation={profile}",
                        "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", OUT] + sources,
                       check=True, stdout=subprocess.DEVNULL)
    for name in names:
        if not os.path.isfile(os.path.join(OUT, name + ".xlsx")):
            sys.exit(f"{name}.xlsx was not made")


if __name__ == "__main__":
    main()

"""Reads the report workbooks back with openpyxl and checks what a user sees in them.

Usage: check_workbook.py FIXTURE_WRITER. The writer program is run into a temporary folder and
the workbooks it leaves there are checked cell by cell.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

import openpyxl

PAGE, CARD, HEADER, ROW_A, ROW_B = "0D0D0D", "141414", "1A1400", "0F0F0F", "171717"
GOLD, GOLD_DIM, WHITE, DIM = "C8A84B", "7A6022", "E8E8E8", "4A4A4A"
WIN, LOSS, FALLBK, AMBI, BE = "27AE60", "C0392B", "E67E22", "5B8CDB", "B48EAD"
# libxlsxwriter stores a width of w characters as the width Excel itself writes for it.
WIDTH_PADDING = 0.7109375
SHEETS = ["Dashboard", "Trades", "Equity", "Monthly", "Messages", "TP levels", "Hours & weekdays"]
# The Trades sheet's columns after the message.
ANALYSIS_HEADERS = ["R multiple", "MFE (pts)", "MAE (pts)", "Duration (min)", "Exit price"]

FOLDER = None
ALL_WORKBOOKS = ("edges.xlsx", "plain.xlsx", "no_tp.xlsx", "twenty.xlsx", "many.xlsx",
                 "undecided.xlsx", "breakeven.xlsx", "continued.xlsx", "gap.xlsx")
# continued.xlsx is written with sheets of 8 rows.
CONTINUED_SHEETS = ["Dashboard", "Trades", "Trades (2)", "Trades (3)", "Equity", "Equity (2)",
                    "Monthly", "Messages", "Messages (2)", "Messages (3)", "TP levels",
                    "Hours & weekdays"]


def rgb(color):
    return color.rgb[-6:] if color is not None and color.type == "rgb" else None


def fill_of(style_owner):
    fill = style_owner.fill
    return rgb(fill.fgColor) if fill.fill_type == "solid" else None


def edge(side):
    """(style, colour) of one cell edge, or None when the edge is not drawn."""
    return (side.style, rgb(side.color)) if side.style else None


def luminance(color):
    channels = [int(color[i:i + 2], 16) / 255 for i in (0, 2, 4)]
    linear = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast(a, b):
    """The contrast ratio of two RGB colours, as the accessibility guidelines define it."""
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def raw_style(workbook, path, sheet_no, ref):
    """Font, fill and border of a cell as stored, also for cells inside a merged range."""
    with zipfile.ZipFile(path) as archive:
        xml = archive.read(f"xl/worksheets/sheet{sheet_no}.xml").decode()
    index = int(re.search(rf'<c r="{ref}" s="(\d+)"', xml).group(1))
    style = workbook._cell_styles[index]
    return (workbook._fonts[style.fontId], workbook._fills[style.fillId],
            workbook._borders[style.borderId])


def panel_rows(dash):
    """(label, value, note) of every row of the Dashboard's analysis panel (columns H to J)."""
    rows = []
    for row in range(6, dash.max_row + 1):
        label = dash.cell(row, 8).value
        if label:
            rows.append((label.strip(), dash.cell(row, 9).value or None,
                         (dash.cell(row, 10).value or "").strip() or None))
    return rows


class Workbook(unittest.TestCase):
    name = None

    @classmethod
    def setUpClass(cls):
        cls.path = os.path.join(FOLDER, cls.name)
        cls.wb = openpyxl.load_workbook(cls.path)
        cls.dash = cls.wb["Dashboard"]
        cls.trades = cls.wb["Trades"]

    def row_of(self, label):
        for row in range(1, self.dash.max_row + 1):
            if self.dash.cell(row, 2).value == "  " + label:
                return row
        self.fail(f"no Dashboard row {label!r}")

    def labels(self):
        return [self.dash.cell(r, 2).value for r in range(1, self.dash.max_row + 1)]

    def assert_font(self, cell, color, bold, size):
        self.assertEqual((rgb(cell.font.color), bool(cell.font.b), cell.font.sz, cell.font.name),
                         (color, bold, size, "Arial"), cell.coordinate)
        self.assertFalse(cell.font.i, cell.coordinate)

    def assert_kv(self, label, value, bar, color, shaded, bottom=("thin", "222222")):
        row = self.row_of(label)
        b, c, d = (self.dash.cell(row, col) for col in (2, 3, 4))
        fill = ROW_B if shaded else ROW_A
        self.assertEqual((c.value, d.value or ""), (value, bar), label)
        self.assertEqual(self.dash.row_dimensions[row].height, 18)
        self.assert_font(b, DIM, False, 9)
        self.assert_font(c, color, True, 10)
        self.assert_font(d, color, True, 10)
        self.assertEqual([fill_of(x) for x in (b, c, d)], [fill] * 3, label)
        self.assertEqual([x.alignment.horizontal for x in (b, c, d)], ["left", "right", "left"])
        self.assertEqual({x.alignment.vertical for x in (b, c, d)}, {"center"})
        self.assertEqual([edge(x.border.top) for x in (b, c, d)], [("thin", "222222")] * 3)
        self.assertEqual([edge(x.border.bottom) for x in (b, c, d)], [bottom] * 3, label)
        self.assertEqual([edge(x.border.left) for x in (b, c, d)],
                         [("thin", GOLD_DIM), None, None])
        self.assertEqual([edge(x.border.right) for x in (b, c, d)],
                         [None, None, ("thin", GOLD_DIM)])
        self.assertEqual([fill_of(self.dash.cell(row, col)) for col in (1, 5)], [PAGE, PAGE])

    def assert_trade_row(self, row, values, fill, accent, columns=9):
        cells = [self.trades.cell(row, col) for col in range(1, columns + 1)]
        self.assertEqual([c.value for c in cells], values, f"Trades row {row}")
        for col, cell in enumerate(cells, start=1):
            accented = col in (3, 9, 10)
            self.assert_font(cell, accent if accented else WHITE, col == 3, 9)
            self.assertEqual(fill_of(cell), fill, cell.coordinate)
            self.assertEqual((cell.alignment.horizontal, cell.alignment.vertical),
                             ("center", "center"))
            self.assertEqual(edge(cell.border.left), ("thin", GOLD_DIM if col == 1 else "2A2A2A"))
            self.assertEqual(edge(cell.border.right),
                             ("thin", GOLD_DIM if col == columns else "2A2A2A"))
            self.assertEqual(edge(cell.border.top), ("thin", "1E1E1E"))
        self.assertIsNone(self.trades.row_dimensions[row].height)


class EveryWorkbook(unittest.TestCase):
    def test_folder_holds_only_the_reports(self):
        self.assertEqual(sorted(os.listdir(FOLDER)), sorted(ALL_WORKBOOKS))

    def test_sheets_views_and_widths(self):
        for name in ALL_WORKBOOKS:
            with self.subTest(name):
                wb = openpyxl.load_workbook(os.path.join(FOLDER, name))
                self.assertEqual(wb.sheetnames,
                                 CONTINUED_SHEETS if name == "continued.xlsx" else SHEETS)
                self.assertEqual(wb.active.title, "Dashboard")
                for ws in wb.worksheets:
                    # An absent attribute reads as None, and then the lines and headings show.
                    self.assertIs(ws.sheet_view.showGridLines, False, ws.title)
                    self.assertIs(ws.sheet_view.showRowColHeaders, False, ws.title)
                self.assertEqual(wb["Trades"].freeze_panes, "A3")
                self.assertIsNone(wb["Dashboard"].freeze_panes)
                for ws, widths in ((wb["Dashboard"], [5, 34, 20, 30, 5]),
                                   (wb["Trades"], [20, 7, 13, 11, 11, 7, 11, 8, 16])):
                    got = [ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width
                           for i in range(len(widths))]
                    self.assertEqual([w - WIDTH_PADDING for w in got], widths, ws.title)


class EdgesWorkbook(Workbook):
    name = "edges.xlsx"

    def test_layout_row_by_row(self):
        hdr = lambda t: "  " + t
        expected = [None, "◈  ORVEX  ·  GOLD SIGNAL BACKTESTER", "Group: Gold Room",
                    "Period: all → today   |   Close at: TP3   |   CSV: UTC+0", None,
                    hdr("MESSAGE AUDIT"), hdr("Messages analyzed"), hdr("Deleted messages"), None,
                    hdr("TRADE OVERVIEW"), hdr("Total decisive trades"), hdr("Wins"),
                    hdr("Losses"), hdr("Ambiguous  (TP & SL same candle)"),
                    hdr("Fallback TP used"), None,
                    hdr("PERFORMANCE"), hdr("Win Rate"), hdr("Avg Risk / Reward"),
                    hdr("Profit Factor"), hdr("Expectancy"), None,
                    hdr("POINTS  (XAUUSD)"), hdr("Avg win / trade"), hdr("Avg loss / trade"),
                    hdr("Total gains"), hdr("Total losses"), hdr("Net total"),
                    hdr("Max Drawdown"), None,
                    hdr("STREAKS"), hdr("Longest win streak"), hdr("Longest loss streak"), None,
                    hdr("TP HIT RATES  (independent — how often each TP was reached before SL)"),
                    hdr("TP1  (7/10 signals with ≥TP1)"), hdr("TP2  (1/4 signals with ≥TP2)"),
                    hdr("TP3  (0/2 signals with ≥TP3)"), None, hdr("Last TP  (9/20 signals)"),
                    None, None, None, None, None, None]
        self.assertEqual(self.labels(), expected)
        heights = [self.dash.row_dimensions[r].height for r in range(1, len(expected) + 1)]
        self.assertEqual(heights[:6], [16, 34, 20, 16, 10, 22])
        self.assertEqual(heights[8], 4)
        self.assertEqual(heights[40:], [24, None, None, None, None, None])

    def test_title_rows_and_merges(self):
        merged = sorted(str(r) for r in self.dash.merged_cells.ranges)
        self.assertEqual(merged, sorted(f"B{r}:D{r}" for r in (2, 3, 4, 6, 10, 17, 23, 31, 35)))
        for row, color, bold, size in ((2, GOLD, True, 16), (3, WHITE, False, 11),
                                       (4, GOLD_DIM, False, 9)):
            b = self.dash.cell(row, 2)
            self.assert_font(b, color, bold, size)
            self.assertEqual((fill_of(b), b.alignment.horizontal), (CARD, "center"))
            self.assertEqual([fill_of(self.dash.cell(row, c)) for c in (1, 5)], [PAGE, PAGE])

    def test_section_header_edges(self):
        b = self.dash["B10"]
        self.assert_font(b, GOLD, True, 9)
        self.assertEqual((fill_of(b), b.alignment.horizontal), (HEADER, "left"))
        medium = ("medium", GOLD)
        self.assertEqual([edge(b.border.left), edge(b.border.top), edge(b.border.bottom)],
                         [medium] * 3)
        for ref, left, right in (("C10", None, None), ("D10", None, medium)):
            _, fill, border = raw_style(self.wb, self.path, 1, ref)
            self.assertEqual(rgb(fill.fgColor), HEADER, ref)
            self.assertEqual([edge(border.top), edge(border.bottom)], [medium, medium], ref)
            self.assertEqual([edge(border.left), edge(border.right)], [left, right], ref)
        self.assertEqual([fill_of(self.dash[r]) for r in ("A10", "E10")], [PAGE, PAGE])

    def test_divider_carries_only_the_card_sides(self):
        row = 9
        cells = [self.dash.cell(row, c) for c in range(1, 6)]
        self.assertEqual([fill_of(c) for c in cells], [PAGE] * 5)
        self.assertEqual([(edge(c.border.left), edge(c.border.right)) for c in cells],
                         [(None, None), (("thin", GOLD_DIM), None), (None, None),
                          (None, ("thin", GOLD_DIM)), (None, None)])
        self.assertEqual({edge(c.border.top) for c in cells} | {edge(c.border.bottom) for c in cells},
                         {None})

    def test_values_and_colours(self):
        full, light = "█", "░"
        cases = [
            ("Messages analyzed", "12,345", "", WHITE, False),
            ("Deleted messages", "1,234  (10.1%)", full * 2 + light * 19, LOSS, True),
            ("Total decisive trades", "4", "", WHITE, False),
            ("Wins", "2", "", WIN, True),
            ("Losses", "2", "", LOSS, False),
            ("Ambiguous  (TP & SL same candle)", "1", "→ use tick / 1s data to resolve", AMBI,
             True),
            ("Fallback TP used", "1", "", FALLBK, False),
            ("Win Rate", "50.0%", full * 10 + light * 11, WIN, False),
            ("Avg Risk / Reward", "--", "", WHITE, True),
            ("Profit Factor", "∞", "", WIN, False),
            ("Expectancy", "+0.00 pts", "", WIN, True),
            ("Avg win / trade", "+4.00 pts", "", WIN, False),
            ("Avg loss / trade", "-3.25 pts", "", LOSS, True),
            ("Total gains", "+0.00 pts", "", WIN, False),
            ("Total losses", "0.00 pts", "", LOSS, True),
            ("Net total", "-1.50 pts", "", LOSS, False),
            ("Max Drawdown", "3.25 pts", "", LOSS, True),
            ("Longest win streak", "2x", "", WIN, False),
            ("Longest loss streak", "1x", "", LOSS, True),
            ("TP1  (7/10 signals with ≥TP1)", "70.0%", full * 15 + light * 6, WIN, False),
            ("TP2  (1/4 signals with ≥TP2)", "25.0%", full * 5 + light * 16, LOSS, True),
            ("TP3  (0/2 signals with ≥TP3)", "0.0%", light * 21, LOSS, False),
        ]
        for case in cases:
            with self.subTest(case[0]):
                self.assert_kv(*case)

    def test_last_tp_row_after_a_divider(self):
        row = self.row_of("Last TP  (9/20 signals)")
        self.assertEqual(self.dash.row_dimensions[row - 1].height, 4)
        self.assert_kv("Last TP  (9/20 signals)", "45.0%", "█" * 9 + "░" * 12, LOSS, False,
                       bottom=("thin", GOLD_DIM))

    def test_page_runs_five_rows_below_the_closing_spacer(self):
        spacer = self.row_of("Last TP  (9/20 signals)") + 1
        self.assertEqual(self.dash.row_dimensions[spacer].height, 24)
        for row in range(spacer, spacer + 6):
            self.assertEqual([fill_of(self.dash.cell(row, c)) for c in range(1, 6)], [PAGE] * 5)
        self.assertEqual([fill_of(self.dash.cell(spacer + 6, c)) for c in range(1, 6)],
                         [None] * 5)
        self.assertIsNone(self.dash.cell(1, 6).fill.fill_type)

    def test_banner_and_column_headers(self):
        t = self.trades
        self.assertEqual([str(r) for r in t.merged_cells.ranges],
                         ["A1:I1", "B10:C10", "D10:E10", "F10:G10", "H10:I10"])
        self.assertEqual(t["A1"].value, "◈  ORVEX  ·  TRADES  |  Gold Room  |  TP3  |  CSV UTC+0")
        self.assertEqual(t.row_dimensions[1].height, 28)
        self.assert_font(t["A1"], GOLD, True, 11)
        self.assertEqual((fill_of(t["A1"]), t["A1"].alignment.horizontal), ("0A0800", "center"))
        for col in "ABCDEFGHI":
            _, fill, border = raw_style(self.wb, self.path, 2, f"{col}1")
            self.assertEqual((rgb(fill.fgColor), edge(border.bottom)), ("0A0800", ("medium", GOLD)))
        headers = ["Date / Time (UTC)", "Dir", "Result", "Entry", "TP Used", "TP #", "SL", "R:R",
                   "PnL (pts)"]
        self.assertEqual([t.cell(2, c).value for c in range(1, 10)], headers)
        self.assertIsNone(t.row_dimensions[2].height)
        for c in range(1, 10):
            cell = t.cell(2, c)
            self.assert_font(cell, GOLD, True, 9)
            self.assertEqual((fill_of(cell), cell.alignment.horizontal), ("0A0A0A", "center"))
            self.assertEqual([edge(cell.border.top), edge(cell.border.bottom),
                              edge(cell.border.left), edge(cell.border.right)],
                             [("medium", GOLD)] * 2 + [("thin", "333333")] * 2)

    def test_the_four_row_kinds(self):
        buy = ["BUY", 2031.5, 2036.5, "TP2", 2026.25]
        sell = ["SELL", 2031.5, 2026.5, "TP2", 2036.75]

        def row(time, side, label, rr, pnl):
            return [time, side[0], label, *side[1:], rr, pnl]

        cases = [
            (3, row("2024-01-02 09:15 UTC", buy, "✔ WIN", "1.50", 5), "0D2318", WIN),
            (4, row("2024-01-02 11:40 UTC", sell, "✔ WIN", "--", 3.25), "1A1000", WIN),
            (5, row("2024-01-03 08:05 UTC", buy, "⟐ AMBIGUOUS", "2.00", "W:+12.50 / L:-8.00"),
             "0A0F1F", AMBI),
            (6, row("2024-01-03 14:30 UTC", sell, "✘ LOSS", "--", -6.5), "1F0A0A", LOSS),
            (7, row("2024-01-04 10:00 UTC", buy, "✘ LOSS", "1.00", 0), "1F0A0A", LOSS),
            (8, row("2024-01-05 16:45 UTC", sell, "✔ WIN", "1.25", 4.75), "0D2318", WIN),
        ]
        for r, values, fill, accent in cases:
            with self.subTest(row=r):
                self.assert_trade_row(r, values, fill, accent)
        self.assertEqual([self.trades.cell(r, 4).data_type for r in range(3, 9)], ["n"] * 6)
        self.assertEqual([self.trades.cell(r, 9).data_type for r in range(3, 9)],
                         ["n", "n", "s", "n", "n", "n"])

    def test_analysis_columns_after_the_message(self):
        t = self.trades
        self.assertEqual([t.cell(2, c).value for c in range(12, 17)], ANALYSIS_HEADERS)
        self.assertEqual([t.column_dimensions[c].width - WIDTH_PADDING for c in "LMNOP"],
                         [11, 11, 11, 14, 11])
        rows = [[t.cell(r, c).value for c in range(12, 17)] for r in range(3, 9)]
        self.assertEqual(rows, [[0.95, 6.25, 2.5, 89, 2036.5], [0.62, 6.25, 2.5, 89, 2026.5],
                                ["--", 6.25, 2.5, 89, "--"], [-1.24, 6.25, 2.5, 89, 2036.75],
                                [0, 6.25, 2.5, 89, 2026.25], [0.9, 6.25, 2.5, 89, 2026.5]])
        # Gold-dim lines close the table, the message and the row.
        self.assertEqual([edge(t.cell(3, c).border.right)[1] for c in (9, 11, 16)], [GOLD_DIM] * 3)
        self.assertEqual(edge(t.cell(8, 16).border.bottom), ("medium", GOLD))

    def test_closing_rule_under_the_last_trade(self):
        for col in range(1, 10):
            self.assertEqual(edge(self.trades.cell(7, col).border.bottom), ("thin", "1E1E1E"))
            self.assertEqual(edge(self.trades.cell(8, col).border.bottom), ("medium", GOLD))
        # One free row, then the legend.
        self.assertEqual([self.trades.cell(9, col).value for col in range(1, 12)], [None] * 11)
        self.assertEqual(self.trades.max_row, 10)


class PlainWorkbook(Workbook):
    name = "plain.xlsx"

    def test_period_line(self):
        self.assertEqual(self.dash["B4"].value,
                         "Period: 2024-01-01 → 2024-03-31   |   Close at: TP1   |   CSV: UTC-3")

    def test_overview_has_three_rows_without_optional_rows(self):
        labels = self.labels()
        start = labels.index("  TRADE OVERVIEW")
        self.assertEqual(labels[start + 1:start + 5],
                         ["  Total decisive trades", "  Wins", "  Losses", None])
        self.assertEqual(self.dash.row_dimensions[start + 5].height, 4)  # rows count from 1

    def test_threshold_colours(self):
        self.assert_kv("Deleted messages", "200  (10.0%)", "██" + "░" * 19, FALLBK, True)
        self.assert_kv("Win Rate", "49.0%", "██████████" + "░" * 11, LOSS, False)
        self.assert_kv("Avg Risk / Reward", "--", "", WHITE, True)
        self.assert_kv("Profit Factor", "0.99", "", LOSS, False)
        self.assert_kv("Expectancy", "-0.25 pts", "", LOSS, True)

    def test_missing_tp_level_and_no_last_tp(self):
        labels = self.labels()
        start = labels.index(
            "  TP HIT RATES  (independent — how often each TP was reached before SL)")
        self.assertEqual(labels[start + 1:start + 3],
                         ["  TP1  (49/100 signals with ≥TP1)", "  TP3  (5/10 signals with ≥TP3)"])
        self.assert_kv("TP3  (5/10 signals with ≥TP3)", "50.0%", "█" * 10 + "░" * 11, WIN, False)
        self.assertEqual(self.dash.row_dimensions[start + 4].height, 24)  # rows count from 1
        self.assertNotIn("Last TP", " ".join(filter(None, labels)))

    def test_trades_without_records(self):
        t = self.trades
        self.assertEqual(t.max_row, 2)
        self.assertEqual(t["A1"].value, "◈  ORVEX  ·  TRADES  |  Signals  |  TP1  |  CSV UTC-3")
        self.assertEqual({edge(t.cell(2, c).border.bottom) for c in range(1, 10)},
                         {("medium", GOLD)})


class NoTpWorkbook(Workbook):
    name = "no_tp.xlsx"

    def test_streaks_divider_followed_by_closing_spacer(self):
        labels = self.labels()
        loss_streak = labels.index("  Longest loss streak") + 1
        self.assertEqual(labels[loss_streak:], [None] * 7)
        self.assertEqual([self.dash.row_dimensions[loss_streak + i].height for i in (1, 2)],
                         [4, 24])
        self.assertEqual(self.dash.max_row, loss_streak + 7)

    def test_values(self):
        self.assertTrue(self.dash["B4"].value.endswith("Close at: TP10   |   CSV: UTC+2"))
        self.assert_kv("Deleted messages", "0  (5.0%)", "█" + "░" * 20, WIN, True)
        self.assert_kv("Profit Factor", "1.00", "", WIN, False)
        self.assert_kv("Avg Risk / Reward", "1.50", "", WHITE, True)

    def test_closing_rule_sits_under_row_five(self):
        self.assert_trade_row(5, ["2024-02-01 11:00 UTC", "BUY", "✔ WIN", 2031.5, 2036.5, "TP2",
                                  2026.25, "2.00", 2.5], "1A1000", WIN)
        for row, bottom in ((3, ("thin", "1E1E1E")), (4, ("thin", "1E1E1E")),
                            (5, ("medium", GOLD))):
            self.assertEqual({edge(self.trades.cell(row, c).border.bottom) for c in range(1, 10)},
                             {bottom}, row)


class BasicGroupWorkbook(Workbook):
    name = "undecided.xlsx"

    def test_deleted_messages_not_estimated(self):
        self.assert_kv("Deleted messages", "n/a", "", DIM, True)


class BreakevenWorkbook(Workbook):
    name = "breakeven.xlsx"

    def test_be_row_has_a_look_of_its_own_and_money_follows_the_points(self):
        t = self.trades
        self.assertEqual([t["J2"].value, t["K2"].value, t["L2"].value],
                         ["PnL (money)", "Closed (UTC)", "Message"])
        self.assertEqual([t.column_dimensions[c].width - WIDTH_PADDING for c in "JKL"],
                         [14, 20, 60])
        self.assertIn("A1:J1", [str(r) for r in t.merged_cells.ranges])
        self.assertEqual(t.auto_filter.ref, "A2:Q6")
        self.assertEqual([t.cell(2, c).value for c in range(13, 18)], ANALYSIS_HEADERS)
        self.assertEqual([t.cell(4, c).value for c in range(13, 18)],
                         [0.1, 6.25, 2.5, 89, 2036.75])
        self.assert_trade_row(3, ["2024-05-02 09:00 UTC", "BUY", "✔ WIN", 2031.5, 2036.5, "TP2",
                                  2026.25, "1.50", 5, 95.24], "0D2318", WIN, 10)
        self.assert_trade_row(4, ["2024-05-02 10:00 UTC", "SELL", "◆ BE", 2031.5, 2026.5, "TP2",
                                  2036.75, "1.00", 0.5, 9.52], "17101A", BE, 10)
        self.assert_trade_row(5, ["2024-05-02 11:00 UTC", "BUY", "✘ LOSS", 2031.5, 2036.5, "TP2",
                                  2026.25, "2.00", -5.25, -100], "1F0A0A", LOSS, 10)
        self.assert_trade_row(6, ["2024-05-02 12:00 UTC", "SELL", "⟐ AMBIGUOUS", 2031.5, 2026.5,
                                  "TP2", 2036.75, "2.00", "W:+12.50 / L:-8.00", "--"], "0A0F1F",
                              AMBI, 10)
        self.assertEqual(t["K4"].value, "2024-05-02 11:30 UTC")
        self.assertEqual(edge(t["L4"].border.right), ("thin", GOLD_DIM))
        legend = [t.cell(8, col).value for col in range(1, 12)]
        self.assertEqual(legend[9], "◆ BE")

    def test_trade_management_in_the_panel_and_the_card_as_without_options(self):
        self.assertNotIn("  TRADE MANAGEMENT", self.labels())
        panel = panel_rows(self.dash)
        labels = [label for label, _, _ in panel]
        block = labels.index("TRADE MANAGEMENT")
        self.assertEqual(panel[block + 1:block + 8],
                         [("Option in force", "spread 0.25 pts (bid/ask)", None),
                          ("Option in force", "break-even after TP1", None),
                          ("Option in force", "risk 1.00% of 10000.00 per trade", None),
                          ("MONEY", None, None), ("Net result", "+4.76", None),
                          ("Return on balance", "0.0%", None),
                          ("Account drawdown (money)", "-100.00", None)])
        row = next(r for r in range(1, self.dash.max_row + 1)
                   if self.dash.cell(r, 9).value == "spread 0.25 pts (bid/ask)")
        # A long option runs on over the empty note column instead of being cut at the label.
        self.assertEqual(self.dash.cell(row, 9).alignment.horizontal, "left")
        self.assertIn(self.dash.cell(row, 10).value, (None, ""))
        self.assertIn(("Break-even trades  (BE)", "1  (+0.50 pts)", None), panel)
        self.assertIn(("Win Rate incl. BE", "33.3%", "█" * 7 + "░" * 14), panel)

    def test_break_even_is_decided_with_its_points_on_equity_and_monthly(self):
        equity = self.wb["Equity"]
        self.assertEqual([equity.cell(r, 4).value for r in range(4, 7)], ["WIN", "BE", "LOSS"])
        self.assertEqual([equity.cell(r, 5).value for r in range(4, 7)], [5, 0.5, -5.25])
        self.assertEqual([rgb(equity.cell(r, 4).font.color) for r in range(4, 7)],
                         [WIN, BE, LOSS])
        monthly = self.wb["Monthly"]
        self.assertEqual([monthly.cell(3, c).value for c in range(1, 9)],
                         ["2024-05", 3, 1, 1, 1, 1, 0.5, 1 / 3])


class AnalysisPanel(unittest.TestCase):
    """The figures beyond the card's, beside the Dashboard's card."""

    def test_beside_the_card_in_its_rows(self):
        for name in ALL_WORKBOOKS:
            with self.subTest(name):
                dash = openpyxl.load_workbook(os.path.join(FOLDER, name))["Dashboard"]
                # Column F is the blank gap; the panel writes no row the card has not.
                self.assertEqual({fill_of(dash.cell(r, 6)) for r in range(1, dash.max_row + 1)},
                                 {None})
                self.assertEqual(dash["H2"].value, "  ◈  ANALYSIS")
                self.assertEqual([dash.column_dimensions[c].width - WIDTH_PADDING
                                  for c in "FGHIJK"], [2, 3, 32, 22, 30, 3])
                self.assertEqual({fill_of(dash.cell(r, c)) for r in range(1, dash.max_row + 1)
                                  for c in (7, 11)}, {PAGE})

    def test_readable_on_its_fills(self):
        for name in ALL_WORKBOOKS:
            dash = openpyxl.load_workbook(os.path.join(FOLDER, name))["Dashboard"]
            for row in range(1, dash.max_row + 1):
                for col in (8, 9, 10):
                    cell = dash.cell(row, col)
                    if cell.value and cell.value.strip("█░ "):
                        with self.subTest(name=name, cell=cell.coordinate):
                            self.assertGreaterEqual(
                                contrast(rgb(cell.font.color), fill_of(cell)), 4.5, cell.value)

    def test_figures_and_the_two_drawdowns(self):
        dash = openpyxl.load_workbook(os.path.join(FOLDER, "twenty.xlsx"))["Dashboard"]
        panel = panel_rows(dash)
        for row in [("Decided trades", "16", None), ("Break-even trades  (BE)", "0  (+0.00 pts)", None),
                    ("Win Rate, 95% interval", "50.0% – 90.0%", "Wilson, of 16 decisive"),
                    ("Expectancy in R", "+0.420 R", "per decided trade"),
                    ("Account drawdown", "-11.50 pts", None),
                    ("Max Drawdown  (message order)", "11.00 pts", None),
                    ("Account: trades by close time, from 0.  Max Drawdown: by message, from trade 1.",
                     None, None)]:
            self.assertIn(row, panel)
        labels = [label for label, _, _ in panel]
        self.assertEqual([label for label in labels if label.isupper()],
                         ["DECIDED TRADES  (BE INCLUDED)", "CONFIDENCE AND R", "ACCOUNT DRAWDOWN"])
        # Each section opens beside one of the card's sections.
        for row in range(6, dash.max_row + 1):
            if (dash.cell(row, 8).value or "").strip().isupper():
                self.assertEqual(dash.row_dimensions[row].height, 22, row)
        plain = panel_rows(openpyxl.load_workbook(os.path.join(FOLDER, "plain.xlsx"))["Dashboard"])
        self.assertIn(("Win Rate, 95% interval", "--", "Wilson, of 100 decisive"), plain)


class TpLevelsSheet(unittest.TestCase):
    def test_one_row_per_number_with_the_best_and_the_runs_own_marked(self):
        ws = openpyxl.load_workbook(os.path.join(FOLDER, "twenty.xlsx"))["TP levels"]
        self.assertEqual([c.value for c in ws[2]],
                         ["TP", "Decided", "Wins", "Losses", "BE", "Ambiguous", "Win rate",
                          "Win rate incl. BE", "Net (pts)", "Profit factor", "Expectancy (pts)",
                          "Max Drawdown (pts)", "Mark"])
        rows = [[c.value for c in row] for row in ws.iter_rows(min_row=3)]
        self.assertEqual(rows, [
            ["TP1", 10, 10, 0, 0, 4, 1, 1, 40, "∞", 4, 0, None],
            ["TP2", 16, 12, 4, 0, 4, 0.75, 0.75, 53.6, 3.41, 3.35, -11, "this run"],
            ["TP3", 16, 9, 5, 1, 4, 0.6, 0.5625, 60.25, 2.1, 3.77, -16.5, "◆ best net"],
        ])
        self.assertEqual([bool(ws.cell(r, 1).font.b) for r in (3, 4, 5)], [False, False, True])
        self.assertEqual(ws["G3"].number_format, "0.0%")
        self.assertEqual(ws.print_title_rows, "$1:$2")


class HoursSheet(unittest.TestCase):
    """The hours and weekdays checked against the Trades sheet of the same workbook."""

    def test_groups_match_the_trades_by_message_time(self):
        import datetime
        wb = openpyxl.load_workbook(os.path.join(FOLDER, "twenty.xlsx"))
        t, ws = wb["Trades"], wb["Hours & weekdays"]
        trades = [(datetime.datetime.strptime(t.cell(r, 1).value, "%Y-%m-%d %H:%M UTC"),
                   t.cell(r, 3).value, t.cell(r, 9).value) for r in range(3, 23)]

        def figures(members):
            decided = [m for m in members if m[1] != "⟐ AMBIGUOUS"]
            wins = sum(m[1] == "✔ WIN" for m in decided)
            rate = wins / len(decided) if decided else 0
            return [len(decided), wins, len(decided) - wins, 0, rate, rate,
                    sum(m[2] for m in decided)]

        self.assertEqual([ws.cell(r, 1).value for r in (3, 26)], ["00:00", "23:00"])
        for hour in range(24):
            got = [ws.cell(3 + hour, c).value for c in range(2, 9)]
            want = figures([m for m in trades if m[0].hour == hour])
            self.assertEqual(got[:6], want[:6], hour)
            self.assertAlmostEqual(got[6], want[6], places=9)
        days = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
        for k, name in enumerate(days):
            got = [ws.cell(3 + k, c).value for c in range(10, 18)]
            want = figures([m for m in trades if m[0].weekday() == k])
            self.assertEqual(got[0], name)
            self.assertEqual(got[1:7], want[:6], name)
            self.assertAlmostEqual(got[7], want[6], places=9)
        self.assertIsNone(ws.cell(3, 9).value)
        self.assertEqual([edge(ws.cell(3, c).border.left) for c in (1, 10)],
                         [("thin", GOLD_DIM)] * 2)


class ManyWorkbook(Workbook):
    name = "many.xlsx"

    def test_every_row_in_order_with_the_rule_under_the_last(self):
        t = self.trades
        self.assertEqual(t.max_row, 5004)  # the legend follows a free row
        self.assertEqual([t.cell(r, 4).value for r in range(3, 5003)], list(range(5000)))
        self.assertEqual(t["B3"].value, "BUY")
        self.assertIsNone(t["I4"].value)  # a PnL that is not a number
        self.assertEqual(fill_of(t["I4"]), "1F0A0A")
        self.assertEqual(t["A1"].value,
                         "◈  ORVEX  ·  TRADES  |  R&D <desk>  |  TP2  |  CSV UTC+0")
        self.assertEqual(self.dash["B3"].value, "Group: R&D <desk>")
        self.assert_trade_row(5002, ["2024-04-01 10:00 UTC", "BUY", "✘ LOSS", 4999, 2036.5,
                                     "TP2", 2026.25, "1.00", -1], "1F0A0A", LOSS)
        self.assertEqual(edge(t.cell(5002, 5).border.bottom), ("medium", GOLD))
        self.assertEqual(edge(t.cell(5001, 5).border.bottom), ("thin", "1E1E1E"))

    def test_equity_rows_in_order_over_several_chunks(self):
        # Written a chunk of rows at a time side by side: every row once, in order, the rule
        # under the last.
        e = self.wb["Equity"]
        numbers = [e.cell(r, 1).value for r in range(3, e.max_row + 1)]
        self.assertGreater(len(numbers), 4096)
        self.assertEqual(numbers, list(range(len(numbers))))
        self.assertEqual(edge(e.cell(e.max_row, 1).border.bottom), ("medium", GOLD))
        self.assertEqual(edge(e.cell(e.max_row - 1, 1).border.bottom), ("thin", "1E1E1E"))


def ref_of(data_source):
    return (data_source.numRef or data_source.strRef).f


def chart_refs(ws):
    """(chart type, categories, values) of every chart on the sheet, in insertion order."""
    return [(type(chart).__name__, ref_of(chart.series[0].cat), ref_of(chart.series[0].val))
            for chart in ws._charts]


class PrintSettings(unittest.TestCase):
    def test_landscape_one_page_wide_with_repeated_headers(self):
        for name in ALL_WORKBOOKS:
            wb = openpyxl.load_workbook(os.path.join(FOLDER, name))
            for ws in wb.worksheets:
                with self.subTest(name=name, sheet=ws.title):
                    self.assertEqual(ws.page_setup.orientation, "landscape")
                    self.assertTrue(ws.sheet_properties.pageSetUpPr.fitToPage)
                    # An absent fitToWidth or fitToHeight means 1 page.
                    self.assertIn(ws.page_setup.fitToWidth, (None, 1))
                    if ws.title == "Dashboard":
                        self.assertIn(ws.page_setup.fitToHeight, (None, 1))
                        self.assertIsNone(ws.print_title_rows)
                    else:
                        self.assertEqual(ws.page_setup.fitToHeight, 0)
                        self.assertEqual(ws.print_title_rows, "$1:$2")

    def test_trades_autofilter_spans_header_and_rows(self):
        for name, last in (("edges.xlsx", 8), ("plain.xlsx", 2), ("twenty.xlsx", 22),
                           ("many.xlsx", 5002)):
            with self.subTest(name):
                wb = openpyxl.load_workbook(os.path.join(FOLDER, name))
                self.assertEqual(wb["Trades"].auto_filter.ref, f"A2:P{last}")


class AddedSheets(unittest.TestCase):
    """The Equity and Monthly sheets checked against the Trades sheet of the same workbook."""

    @classmethod
    def setUpClass(cls):
        cls.path = os.path.join(FOLDER, "twenty.xlsx")
        cls.wb = openpyxl.load_workbook(cls.path)
        t = cls.wb["Trades"]
        cls.trades = [dict(msg=t.cell(r, 1).value, side=t.cell(r, 2).value,
                           label=t.cell(r, 3).value, pnl=t.cell(r, 9).value,
                           closed=t.cell(r, 10).value, text=t.cell(r, 11).value)
                      for r in range(3, 23)]
        for trade in cls.trades:
            trade["kind"] = {"✔ WIN": "WIN", "✘ LOSS": "LOSS"}.get(trade["label"], "AMBIGUOUS")

    def test_trades_close_time_and_message_columns(self):
        t = self.wb["Trades"]
        self.assertEqual([t["J2"].value, t["K2"].value], ["Closed (UTC)", "Message"])
        self.assertEqual([t.column_dimensions[c].width - WIDTH_PADDING for c in "JK"], [20, 60])
        self.assertEqual(self.trades[1]["closed"], "2023-11-24 10:37 UTC")
        self.assertEqual(self.trades[0]["text"],
                         "XAUUSD BUY NOW @ 2031.5 TP1 2036.5 TP2 2041.5 SL 2026.25 #signal0")
        long_text = self.trades[7]["text"]
        self.assertEqual((len(long_text), long_text[-1]), (91, "…"))
        self.assertEqual((fill_of(t["K10"]), edge(t["K10"].border.right)),
                         (fill_of(t["A10"]), ("thin", GOLD_DIM)))
        self.assertEqual(t["K10"].alignment.horizontal, "left")
        self.assertEqual(edge(t["K22"].border.bottom), ("medium", GOLD))

    def test_legend_under_the_table(self):
        t = self.wb["Trades"]
        self.assertEqual(t["A24"].value, "Row colours:")
        cells = [t[ref] for ref in ("B24", "D24", "F24", "H24")]
        self.assertEqual([(c.value, fill_of(c), rgb(c.font.color)) for c in cells],
                         [("✔ WIN", "0D2318", WIN), ("✔ WIN  ·  fallback TP", "1A1000", WIN),
                          ("✘ LOSS", "1F0A0A", LOSS), ("⟐ AMBIGUOUS", "0A0F1F", AMBI)])

    def test_equity_running_sums_follow_the_trades_by_close_from_zero(self):
        decided = sorted((t for t in self.trades if t["kind"] != "AMBIGUOUS"),
                         key=lambda t: (t["closed"], t["msg"]))
        e = self.wb["Equity"]
        self.assertEqual(e.max_row, 3 + len(decided))
        self.assertEqual(e["H2"].value, "Account drawdown (pts)")
        self.assertEqual([e.cell(3, c).value for c in range(1, 9)],
                         [0, "start", None, None, None, 0, 0, 0])
        cumulative, peak = 0.0, 0.0
        for row, trade in enumerate(decided, start=4):
            cumulative += trade["pnl"]
            peak = max(peak, cumulative)
            got = [e.cell(row, c).value for c in range(1, 9)]
            self.assertEqual(got[:5], [row - 3, trade["closed"], trade["side"], trade["kind"],
                                       trade["pnl"]], row)
            for value, expected in zip(got[5:], (cumulative, peak, cumulative - peak)):
                self.assertAlmostEqual(value, expected, places=9, msg=row)
        self.assertEqual(min(e.cell(r, 8).value for r in range(3, e.max_row + 1)), -11)
        self.assertEqual(edge(e.cell(e.max_row, 1).border.bottom), ("medium", GOLD))
        self.assertEqual(fill_of(e["A1"]), "0A0800")

    def test_monthly_rows_match_a_grouping_of_the_trades(self):
        groups = {}
        for trade in self.trades:
            groups.setdefault(trade["closed"][:7], []).append(trade)
        first, last = min(groups), max(groups)
        months = []
        y, m = int(first[:4]), int(first[5:])
        while f"{y:04d}-{m:02d}" <= last:
            months.append(f"{y:04d}-{m:02d}")
            y, m = (y + 1, 1) if m == 12 else (y, m + 1)
        years = sorted({month[:4] for month in months})
        labels = months + [f"{year} total" for year in years] + ["Total"]
        ws = self.wb["Monthly"]
        self.assertEqual([ws.cell(r, 1).value for r in range(3, ws.max_row + 1)
                          if ws.cell(r, 1).value], labels)
        self.assertIn("2024-01", months)  # a month without trades still has its row

        def figures(trades):
            decided = [t for t in trades if t["kind"] != "AMBIGUOUS"]
            wins = sum(t["kind"] == "WIN" for t in decided)
            rate = wins / len(decided) if decided else 0
            return (len(decided), wins, len(decided) - wins, 0,
                    sum(t["kind"] == "AMBIGUOUS" for t in trades), rate, rate,
                    sum(t["pnl"] for t in decided))

        def side(trades, name):
            n, wins, losses, _, _, rate, _, net = figures([t for t in trades if t["side"] == name])
            return (n, wins, losses, rate, net)

        for row, label in enumerate(labels, start=3):
            members = [t for t in self.trades if label == "Total" or t["closed"].startswith(
                label.split(" ")[0])]
            got = [ws.cell(row, c).value for c in range(1, 23)]
            with self.subTest(label):
                pnls = [t["pnl"] for t in members if t["kind"] != "AMBIGUOUS"]
                self.assertEqual(tuple(got[1:9]), figures(members))
                self.assertEqual(got[10:12], [max(pnls), min(pnls)] if pnls else ["--", "--"])
                self.assertEqual(tuple(got[12:17]), side(members, "BUY"))
                self.assertEqual(tuple(got[17:22]), side(members, "SELL"))
        self.assertEqual([ws.cell(2, c).value for c in range(5, 9)],
                         ["BE", "Ambiguous", "Win rate", "Win rate incl. BE"])
        self.assertAlmostEqual(ws["J3"].value,
                               sum(t["pnl"] for t in groups["2023-11"] if t["pnl"] > 0) / 5.5)
        self.assertEqual([ws.cell(5, c).font.color.rgb[-6:] for c in (1, 2)], ["5A5A5A"] * 2)

    def test_charts_draw_the_equity_and_monthly_ranges(self):
        last = self.wb["Equity"].max_row
        self.assertEqual(chart_refs(self.wb["Equity"]),
                         [("LineChart", f"Equity!$A$3:$A${last}", f"Equity!$F$3:$F${last}"),
                          ("AreaChart", f"Equity!$A$3:$A${last}", f"Equity!$H$3:$H${last}")])
        months = sum(1 for r in range(3, 30) if re.fullmatch(
            r"\d{4}-\d\d", str(self.wb["Monthly"].cell(r, 1).value)))
        self.assertEqual(chart_refs(self.wb["Monthly"]),
                         [("BarChart", f"Monthly!$A$3:$A${2 + months}",
                           f"Monthly!$I$3:$I${2 + months}")])
        # A bar per month, red for a month that lost.
        nets = [self.wb["Monthly"].cell(r, 9).value for r in range(3, 3 + months)]
        points = self.wb["Monthly"]._charts[0].series[0].dPt
        self.assertEqual([p.spPr.solidFill.srgbClr for p in points],
                         [LOSS if net < 0 else GOLD for net in nets])
        self.assertIn(LOSS, [p.spPr.solidFill.srgbClr for p in points])
        with zipfile.ZipFile(self.path) as archive:
            charts = sorted(n for n in archive.namelist() if n.startswith("xl/charts/chart"))
            self.assertEqual(len(charts), 3)
            for name in charts:
                xml = archive.read(name).decode()
                self.assertIn('<a:srgbClr val="0D0D0D"/>', xml, name)  # the dark page


class MessagesSheet(unittest.TestCase):
    """Every message of the period with its verdict, under an AutoFilter."""

    @classmethod
    def setUpClass(cls):
        cls.ws = openpyxl.load_workbook(os.path.join(FOLDER, "edges.xlsx"))["Messages"]

    def test_rows_in_the_order_read(self):
        ws = self.ws
        self.assertEqual(ws["A1"].value,
                         "◈  ORVEX  ·  MESSAGES  |  Gold Room  |  TP3  |  every message of the period")
        self.assertEqual([c.value for c in ws[2]],
                         ["Date / Time (UTC)", "Message ID", "Verdict", "Result", "Reason", "Dir",
                          "Entry", "SL", "TPs", "Edited", "Message", "Forwarded from"])
        rows = [[c.value for c in row] for row in ws.iter_rows(min_row=3, max_col=10)]
        self.assertEqual(rows, [
            ["2024-01-02 09:15 UTC", 7001, "trade", "WIN", None, "BUY", 2031.5, 2026.25,
             "2036.50 / 2041.50", "✎ edited"],
            ["2024-01-02 09:20 UTC", 7002, "no text", None, None, None, None, None, None, None],
            ["2024-01-02 10:00 UTC", 7003, "no signal", None, None, None, None, None, None, None],
            ["2024-01-03 08:05 UTC", 7004, "not evaluable", None, "stop on the wrong side", "SELL",
             None, 2020, "2010.00", None],
            ["2024-01-09 12:00 UTC", 7005, "no price data", None, None, "BUY", 2040, 2035,
             "2045.00", None],
            ["2024-01-09 12:30 UTC", 7006, "trade", "AMBIGUOUS", None, "SELL", 2040, 2045,
             "2035.00", None],
            ["2024-01-10 08:00 UTC", 7007, "forwarded", None, None, "BUY", 2050, 2045,
             "2055.00", None],
        ])
        self.assertEqual([ws.cell(r, 12).value for r in range(3, 10)],
                         [None] * 5 + ["Bullion Desk", "(name hidden)"])
        self.assertEqual(ws["K3"].value, "XAUUSD BUY 2031.5 TP 2036.5 SL 2026.25")
        self.assertIsNone(ws["K4"].value)
        self.assertEqual((len(ws["K5"].value), ws["K5"].value[-1]), (121, "…"))
        self.assertEqual(ws.auto_filter.ref, "A2:L9")
        self.assertEqual(ws.freeze_panes, "A3")

    def test_verdict_colours_and_closing_rule(self):
        ws = self.ws
        colours = [rgb(ws.cell(r, 3).font.color) for r in range(3, 10)]
        self.assertEqual(colours, [WIN, DIM, WHITE, FALLBK, FALLBK, AMBI, GOLD])
        self.assertEqual(rgb(ws["J3"].font.color), GOLD)
        self.assertEqual(rgb(ws["L8"].font.color), GOLD)
        self.assertEqual(fill_of(ws["K4"]), ROW_A)
        self.assertEqual([edge(ws.cell(9, c).border.bottom) for c in (1, 12)],
                         [("medium", GOLD)] * 2)
        self.assertEqual(edge(ws["A8"].border.bottom), ("thin", "1E1E1E"))
        self.assertEqual(ws["G3"].number_format, "0.00")

    def test_without_messages_only_the_header_under_the_filter(self):
        ws = openpyxl.load_workbook(os.path.join(FOLDER, "plain.xlsx"))["Messages"]
        self.assertEqual((ws.max_row, ws.auto_filter.ref), (2, "A2:L2"))


class ContinuedSheets(unittest.TestCase):
    """Tables that pass a sheet's rows go on over further sheets, each a table of its own."""

    @classmethod
    def setUpClass(cls):
        cls.wb = openpyxl.load_workbook(os.path.join(FOLDER, "continued.xlsx"))

    def parts(self, title, names, per_sheet, total, col=1):
        """Each sheet's banner, headers, rows and closing rule; the values of column col in the
        rows of all sheets."""
        first = self.wb[title]
        values = []
        for k, name in enumerate(names):
            ws = self.wb[name]
            count = min(per_sheet, total - k * per_sheet)
            with self.subTest(sheet=name):
                self.assertEqual(ws["A1"].value, first["A1"].value)
                self.assertEqual([c.value for c in ws[2]], [c.value for c in first[2]])
                self.assertEqual(ws.freeze_panes, "A3")
                self.assertEqual(ws.print_title_rows, "$1:$2")
                self.assertIs(ws.sheet_view.showRowColHeaders, False)
                self.assertEqual(edge(ws.cell(2 + count, 1).border.bottom), ("medium", GOLD))
                if count > 1:
                    self.assertEqual(edge(ws.cell(1 + count, 1).border.bottom), ("thin", "1E1E1E"))
                values += [ws.cell(r, col).value for r in range(3, 3 + count)]
        return values

    def test_messages_in_order_over_three_sheets(self):
        names = ["Messages", "Messages (2)", "Messages (3)"]
        self.assertEqual(self.wb["Messages (3)"].max_row, 3)
        self.assertEqual(self.parts("Messages", names, 6, 13, col=2), list(range(100, 113)))
        self.assertEqual([self.wb[n].auto_filter.ref for n in names],
                         ["A2:L8", "A2:L8", "A2:L3"])

    def test_trades_with_the_legend_on_every_sheet(self):
        names = ["Trades", "Trades (2)", "Trades (3)"]
        self.assertEqual([self.wb[n].max_row for n in names], [8, 8, 5])
        self.assertEqual(self.parts("Trades", names, 4, 9, col=4), [2000 + i for i in range(9)])
        for name, legend_row in (("Trades", 8), ("Trades (3)", 5)):
            self.assertEqual(self.wb[name].cell(legend_row, 1).value, "Row colours:", name)

    def test_equity_numbers_run_on_and_the_charts_stay_on_the_first_sheet(self):
        # The start at 0 is the first of the ten rows.
        self.assertEqual(self.parts("Equity", ["Equity", "Equity (2)"], 6, 10), list(range(10)))
        self.assertEqual([c[1] for c in chart_refs(self.wb["Equity"])],
                         ["Equity!$A$3:$A$8", "Equity!$A$3:$A$8"])
        self.assertEqual(self.wb["Equity (2)"]._charts, [])


class HeldAcrossAGap(Workbook):
    """A trade open across a hole in the price data is marked in the Trades and Messages sheets."""
    name = "gap.xlsx"

    def test_the_note_column_comes_last_and_only_marked_trades_fill_it(self):
        t = self.trades
        self.assertEqual([t["K2"].value, t["P2"].value, t["Q2"].value],
                         ["Message", "Exit price", "Note"])
        self.assertEqual([t["Q3"].value, t["Q4"].value],
                         ["held across a gap in the price data", None])
        self.assertEqual(t.auto_filter.ref, "A2:Q4")
        self.assertEqual(t.column_dimensions["Q"].width - WIDTH_PADDING, 34)
        self.assertEqual(t["A1"].value,
                         "◈  ORVEX  ·  TRADES  |  Broker Feed  |  TP1  |  CSV Europe/Athens")

    def test_the_message_says_so_as_its_reason(self):
        m = self.wb["Messages"]
        self.assertEqual([m["C3"].value, m["D3"].value, m["E3"].value],
                         ["trade", "WIN", "held across a gap in the price data"])


class NoDecidedTrades(unittest.TestCase):
    def test_equity_and_monthly_say_so_without_charts(self):
        for name in ("plain.xlsx", "undecided.xlsx"):
            wb = openpyxl.load_workbook(os.path.join(FOLDER, name))
            for title, columns in (("Equity", 8), ("Monthly", 22), ("TP levels", 13)):
                ws = wb[title]
                with self.subTest(name=name, sheet=title):
                    self.assertEqual(ws["A3"].value, "No decided trades")
                    self.assertIn(f"A3:{openpyxl.utils.get_column_letter(columns)}3",
                                  [str(r) for r in ws.merged_cells.ranges])
                    self.assertEqual(ws.max_row, 3)
                    self.assertEqual(ws._charts, [])


def main():
    global FOLDER
    writer = sys.argv.pop(1)
    with tempfile.TemporaryDirectory() as folder:
        FOLDER = folder
        subprocess.run([writer, folder], check=True)
        result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

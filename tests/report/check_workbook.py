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

FOLDER = None


def rgb(color):
    return color.rgb[-6:] if color is not None and color.type == "rgb" else None


def fill_of(style_owner):
    fill = style_owner.fill
    return rgb(fill.fgColor) if fill.fill_type == "solid" else None


def edge(side):
    """(style, colour) of one cell edge, or None when the edge is not drawn."""
    return (side.style, rgb(side.color)) if side.style else None


def raw_style(workbook, path, sheet_no, ref):
    """Font, fill and border of a cell as stored, also for cells inside a merged range."""
    with zipfile.ZipFile(path) as archive:
        xml = archive.read(f"xl/worksheets/sheet{sheet_no}.xml").decode()
    index = int(re.search(rf'<c r="{ref}" s="(\d+)"', xml).group(1))
    style = workbook._cell_styles[index]
    return (workbook._fonts[style.fontId], workbook._fills[style.fillId],
            workbook._borders[style.borderId])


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
        self.assertEqual(sorted(os.listdir(FOLDER)),
                         ["breakeven.xlsx", "edges.xlsx", "many.xlsx", "no_tp.xlsx",
                          "plain.xlsx", "twenty.xlsx"])

    def test_sheets_views_and_widths(self):
        for name in ("edges.xlsx", "plain.xlsx", "no_tp.xlsx", "twenty.xlsx", "many.xlsx"):
            with self.subTest(name):
                wb = openpyxl.load_workbook(os.path.join(FOLDER, name))
                self.assertEqual(wb.sheetnames, ["Dashboard", "Trades"])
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
        self.assertEqual([str(r) for r in t.merged_cells.ranges], ["A1:I1"])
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

    def test_closing_rule_under_the_last_trade(self):
        for col in range(1, 10):
            self.assertEqual(edge(self.trades.cell(7, col).border.bottom), ("thin", "1E1E1E"))
            self.assertEqual(edge(self.trades.cell(8, col).border.bottom), ("medium", GOLD))
        self.assertEqual(self.trades.max_row, 8)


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


class BreakevenWorkbook(Workbook):
    name = "breakeven.xlsx"

    def test_be_row_has_a_look_of_its_own_and_money_follows_the_points(self):
        t = self.trades
        self.assertEqual(t["J2"].value, "PnL (money)")
        self.assertEqual(t.column_dimensions["J"].width - WIDTH_PADDING, 14)
        self.assertIn("A1:J1", [str(r) for r in t.merged_cells.ranges])
        self.assert_trade_row(3, ["2024-05-02 09:00 UTC", "BUY", "✔ WIN", 2031.5, 2036.5, "TP2",
                                  2026.25, "1.50", 5, 95.24], "0D2318", WIN, 10)
        self.assert_trade_row(4, ["2024-05-02 10:00 UTC", "SELL", "◆ BE", 2031.5, 2026.5, "TP2",
                                  2036.75, "1.00", 0.5, 9.52], "17101A", BE, 10)
        self.assert_trade_row(5, ["2024-05-02 11:00 UTC", "BUY", "✘ LOSS", 2031.5, 2036.5, "TP2",
                                  2026.25, "2.00", -5.25, -100], "1F0A0A", LOSS, 10)
        self.assert_trade_row(6, ["2024-05-02 12:00 UTC", "SELL", "⟐ AMBIGUOUS", 2031.5, 2026.5,
                                  "TP2", 2036.75, "2.00", "W:+12.50 / L:-8.00", "--"], "0A0F1F",
                              AMBI, 10)

    def test_trade_management_block_after_the_specified_rows(self):
        labels = self.labels()
        streaks = labels.index("  Longest loss streak")
        block = labels.index("  TRADE MANAGEMENT") if "  TRADE MANAGEMENT" in labels else None
        self.assertIsNotNone(block, labels)
        self.assertGreater(block, streaks)
        self.assert_kv("Option in force", "costs 0.25 pts/trade (spread 0.25 + commission 0.00)",
                       "", WHITE, False)
        first = self.row_of("Option in force")
        self.assertEqual([self.dash.cell(r, 3).value for r in range(first, first + 8)],
                         ["costs 0.25 pts/trade (spread 0.25 + commission 0.00)",
                          "break-even after TP1", "risk 1.00% of 10000.00 per trade",
                          "1  (+0.50 pts)", "33.3%", "+4.76", "0.0%", "-100.00"])
        self.assertEqual(self.dash.cell(first + 3, 2).value, "  Break-even trades  (BE)")
        self.assertEqual(self.dash.cell(first + 7, 2).value, "  Max Drawdown (money)")


class ManyWorkbook(Workbook):
    name = "many.xlsx"

    def test_every_row_in_order_with_the_rule_under_the_last(self):
        t = self.trades
        self.assertEqual(t.max_row, 5002)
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

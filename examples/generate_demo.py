#!/usr/bin/env python3
"""Writes the demo data: two Telegram Desktop chat exports and 1-minute gold candles covering them.

Deterministic: the same files come out on every run. Usage: examples/generate_demo.py
"""
import json
import random
from datetime import datetime, timedelta, timezone
from pathlib import Path

OUT = Path(__file__).resolve().parent / "demo"
START = datetime(2024, 3, 4, tzinfo=timezone.utc)  # a Monday
DAYS = 12  # up to Friday 2024-03-15, weekends without candles
rng = random.Random(20240304)


def candles():
    """One candle a minute on weekdays, a random walk around 2150."""
    rows, price = [], 2150.0
    for minute in range(DAYS * 24 * 60):
        t = START + timedelta(minutes=minute)
        if t.weekday() >= 5:
            continue
        open_ = price
        price = max(1900.0, price + rng.gauss(0.0, 0.45))
        close = round(price, 2)
        high = round(max(open_, close) + abs(rng.gauss(0.0, 0.25)), 2)
        low = round(min(open_, close) - abs(rng.gauss(0.0, 0.25)), 2)
        rows.append((t, round(open_, 2), high, low, close, rng.randint(5, 90)))
    return rows


def fmt(x):
    return f"{x:.2f}".rstrip("0").rstrip(".")


def signal_text(style, side, entry, tps, sl):
    """The signal in one of several channel styles."""
    word = "BUY" if side > 0 else "SELL"
    if style == 0:
        lines = [f"XAUUSD {word} {fmt(entry)}"] + [f"TP{i + 1} {fmt(t)}" for i, t in enumerate(tps)]
        return "\n".join(lines + [f"SL {fmt(sl)}"])
    if style == 1:
        tp_lines = "\n".join(f"\u2705 TP: {fmt(t)}" for t in tps)
        return f"GOLD {word} NOW @ {fmt(entry)}\n\n{tp_lines}\n\u274c SL: {fmt(sl)}"
    if style == 2:
        icon = "\U0001f7e2" if side > 0 else "\U0001f534"
        zone = f"{fmt(entry)}-{fmt(entry - 2 * side)}"
        tp_lines = "\n".join(f"Take profit {i + 1}: {fmt(t)}" for i, t in enumerate(tps))
        return f"{icon} {word} GOLD {zone}\n{tp_lines}\nStop loss: {fmt(sl)}"
    if style == 3:
        tp_part = " / ".join(f"tp {fmt(t)}" for t in tps)
        return f"#XAUUSD {word.lower()} now {fmt(entry)}\n{tp_part}\nsl {fmt(sl)}"
    tp_lines = "\n".join(f"Target {i + 1} \u27a1\ufe0f {fmt(t)}" for i, t in enumerate(tps))
    return f"Gold {word.lower()} now {fmt(entry)}\n{tp_lines}\nStop \u27a1\ufe0f {fmt(sl)}"


CHATTER = [
    "Good morning traders \u2600\ufe0f",
    "Market is volatile today, trade safe and use proper lot size.",
    "TP1 hit \u2705 +30 pips, move SL to entry",
    "US CPI at 13:30 UTC, careful with gold",
    "EURUSD BUY 1.0850\nTP 1.0880\nSL 1.0820",
    "Who is in profit today? \U0001f4b0",
    "Join our VIP channel for more signals",
    "Weekly result: +240 pips \U0001f525",
    "Close half and let the rest run",
    "GBPJPY sell 190.20 sl 190.80 tp 189.50",
]


def desk_signal(rng2, side, entry, tps, sl):
    """The second channel's style: a bell, limit orders now and then, the stop before the targets."""
    word = "BUY" if side > 0 else "SELL"
    kind = rng2.choice(["", "", " LIMIT"])
    tp_lines = "\n".join(f"TP{i + 1}: {fmt(t)}" for i, t in enumerate(tps))
    return f"\U0001f514 XAUUSD {word}{kind}\nEntry: {fmt(entry)}\nSL: {fmt(sl)}\n{tp_lines}"


DESK_CHATTER = [
    "Desk note: liquidity thin into the close.",
    "Gold holding the 2150 area, patience.",
    "No trades during NFP, stay flat.",
    "Signal closed manually, small profit.",
    "USOIL BUY 78.20 TP 79.00 SL 77.60",
]


def desk_export(rows):
    """A second channel over the same candles: fewer, larger signals, some edited afterwards."""
    rng2 = random.Random(20240305)
    by_time = {r[0]: r for r in rows}
    messages, msg_id = [], 100
    t = START + timedelta(hours=2)
    while len(messages) < 140 and t < START + timedelta(days=DAYS):
        t += timedelta(minutes=rng2.randint(40, 120))
        if t.weekday() >= 5:
            continue
        msg_id += 1
        msg = {"id": msg_id, "type": "message", "date": t.strftime("%Y-%m-%dT%H:%M:%S"),
               "date_unixtime": str(int(t.timestamp())), "from": "Bullion Desk"}
        if rng2.random() < 0.55 and t.replace(second=0) in by_time:
            side = rng2.choice([1, -1])
            entry = round(by_time[t.replace(second=0)][4])
            tps = [entry + side * d for d in (4, 8, 15)[: rng2.choice([2, 3])]]
            sl = entry - side * rng2.choice([6, 10])
            msg["text"] = desk_signal(rng2, side, entry, tps, sl)
            if rng2.random() < 0.15:
                edited = t + timedelta(minutes=rng2.randint(2, 30))
                msg["edited"] = edited.strftime("%Y-%m-%dT%H:%M:%S")
                msg["edited_unixtime"] = str(int(edited.timestamp()))
        else:
            msg["text"] = rng2.choice(DESK_CHATTER)
        messages.append(msg)
    return {"name": "Bullion Desk", "type": "public_channel", "id": 1234567891,
            "messages": messages}


def main():
    OUT.mkdir(exist_ok=True)
    rows = candles()
    by_time = {r[0]: r for r in rows}
    with open(OUT / "xauusd_m1.csv", "w", newline="\n") as f:
        f.write("datetime,open,high,low,close,volume\n")
        for t, o, h, lo, c, v in rows:
            f.write(f"{t:%Y-%m-%d %H:%M:%S},{o},{h},{lo},{c},{v}\n")

    messages, msg_id = [], 1
    messages.append({"id": msg_id, "type": "service", "date": START.strftime("%Y-%m-%dT%H:%M:%S"),
                     "date_unixtime": str(int(START.timestamp())), "actor": "Gold Room",
                     "action": "create_channel", "title": "Gold Room", "text": ""})
    t = START + timedelta(hours=1)
    while len(messages) < 320 and t < START + timedelta(days=DAYS):
        t += timedelta(minutes=rng.randint(15, 50))
        if t.weekday() >= 5:
            continue
        msg_id += rng.choice([1] * 15 + [2])  # now and then a deleted message
        msg = {"id": msg_id, "type": "message", "date": t.strftime("%Y-%m-%dT%H:%M:%S"),
               "date_unixtime": str(int(t.timestamp())), "from": "Gold Room"}
        roll = rng.random()
        if roll < 0.45 and t.replace(second=0) in by_time:
            side = rng.choice([1, -1])
            entry = round(by_time[t.replace(second=0)][4] * 2) / 2
            tps = [entry + side * d for d in (3, 6, 10)[: rng.choice([1, 2, 3, 3])]]
            sl = entry - side * rng.choice([5, 7, 9])
            text = signal_text(rng.randrange(5), side, entry, tps, sl)
            if rng.random() < 0.2:
                head, _, rest = text.partition("\n")
                msg["text"] = [{"type": "bold", "text": head}, "\n" + rest]
            else:
                msg["text"] = text
        elif roll < 0.55:
            msg["photo"] = "(File not included.)"
            msg["text"] = "" if rng.random() < 0.5 else "Chart update \U0001f4c8"
        else:
            msg["text"] = rng.choice(CHATTER)
        messages.append(msg)

    export = {"name": "Gold Room", "type": "public_channel", "id": 1234567890,
              "messages": messages}
    for name, content in (("result.json", export), ("bullion_desk.json", desk_export(rows))):
        with open(OUT / name, "w", encoding="utf-8", newline="\n") as f:
            json.dump(content, f, ensure_ascii=False, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The signal cascade in plain Python `re`, as the yardstick for `orvex-cli parse`.

Reads the same input as `orvex-cli parse` (one message per line: a JSON string or an object
with a string member "text") and writes one line per message: the signal as a JSON object with
the keys direction, entry (only when found), tp_list, sl, is_market and is_limit, or null.
Written for clarity, the way a careful Python programmer would write the cascade: compiled
patterns, tried in table order, nothing cached between messages.
"""

import json
import re
import sys

GOLD_PRICE_MIN = 200.0
GOLD_PRICE_MAX = 20000.0

I = re.IGNORECASE

# A price number: one to seven digits, optionally a "." or "," and more digits.
N = r"(\d{1,7}(?:[.,]\d+)?)"
SEP = r"[@:\-]"

SUPERSCRIPTS = str.maketrans("¹²³⁴⁵⁶⁷⁸⁹", "123456789")
SYMBOL_PAT = re.compile(r"xau[\s/\-]+usd", I)
SYMBOL_KEYWORDS = ("xauusd", "xau/usd", "xau usd", "gold", "xau")


def _pair(six):
    return six[:3] + r"[/\s\-]?" + six[3:]


_LIST_A_PAIRS = ["xagusd", "eurusd", "gbpusd", "usdjpy", "audusd", "usdcad", "usdchf",
                 "nzdusd", "eurjpy", "gbpjpy", "eurgbp", "audcad", "cadjpy", "btcusd", "ethusd"]
_LIST_A_WORDS = ["silver", "bitcoin", "ethereum", "nasdaq", "nas100", "us30", "us500", "dji",
                 "nq100", "crude", "oil", "wti", "brent", "usoil", "ukoil", "platinum",
                 "palladium", "copper", "natgas", "ng"]
_LIST_B_PAIRS = ["xagusd", "eurusd", "gbpusd", "usdjpy", "audusd", "usdcad"]
_LIST_B_WORDS = ["silver", "platinum", "palladium", "copper", "oil", "crude", "wti", "brent",
                 "bitcoin", "ethereum", "nasdaq", "nas100", "us30", "us500"]
_LIST_A = "|".join([_pair(p) for p in _LIST_A_PAIRS] + _LIST_A_WORDS)
_LIST_B = "|".join([_pair(p) for p in _LIST_B_PAIRS] + _LIST_B_WORDS)
_DIRECTION = r"(?:buy|sell|long|short)"
NON_GOLD_TRADE_PAT = re.compile(
    r"\b(?:" + _LIST_A + r")\b\s*[-:,]?\s*" + _DIRECTION
    + r"|" + _DIRECTION + r"\s+(?:" + _LIST_B + r")\b", I)


def _words(*words):
    return re.compile(r"\b(?:" + "|".join(words) + r")\b", I)


BUY_WORDS = _words("buy", "long", "bullish", "upside", "bull")
SELL_WORDS = _words("sell", "short", "bearish", "downside", "bear")
MARKET_WORDS = _words("now", "market", "instantly", "immediately", r"current\s*price")
LIMIT_WORDS = _words("limit", "pending", r"buy\s+limit", r"sell\s+limit", r"buy\s+stop",
                     r"sell\s+stop", r"pending\s+order", r"limit\s+order")
STOP_WORDS = _words("sl", "stop", "risk", "protect", "invalidation", "cut")

ENTRY_PATTERNS = [re.compile(p, I) for p in (
    r"entry\s*(?:price|point|level|zone|area|range)?\s*" + SEP + r"\s*" + N,
    r"enter\s*(?:at|@|around|near)?\s*" + SEP + r"?\s*" + N,
    r"[@＠]\s*" + N,
    r"price\s*" + SEP + r"\s*" + N,
    r"open\s*(?:price|at|@|around)?\s*" + SEP + r"?\s*" + N,
    r"(?:buy|sell)\s+(?:xauusd|gold)\s+now\s+" + N,
    r"(?:buy|sell)\s+(?:xauusd|gold)\s*[-:]\s*" + N,
    r"(?:xauusd|gold)\s*[-:]\s*(?:buy|sell)\s+" + N,
    r"(?:buy|sell)\s+(?:limit|stop|at|around|near)\s+" + N,
    r"(?:xauusd|gold)\s+(?:buy|sell)(?:\s+(?:limit|stop|now))?\s+" + N,
    r"(?:buy|sell)\s+" + N + r"(?=\s|\Z)",
    r"xauusd\s*[:\s]\s*" + N,
    r"key\s*(?:level|price|zone|area)\s*" + SEP + r"\s*" + N,
    r"(?:coiling|trading|sitting|holding|ranging)\s+(?:around|near|at)\s+" + N,
    r"(?:around|near|at)\s+" + N,
    r"current\s*(?:price|level)?\s*" + SEP + r"\s*" + N,
)]

ENTRY_ZONE_PAT = re.compile(
    r"entry\s*(?:zone|range|area)?\s*[:\s]+" + N + r"\s*[-–]\s*" + N, I)

TP_LINE_PAT = re.compile(
    r"\b(?:tp\d*|t\d+|take\s*profit|profit\s*(?:target|level|zone|area|point|objective)?"
    r"|goal|target|objective|aim|mark|exit\s*(?:price|target|level|zone)?"
    r"|close\s*(?:at|target|price)?|price\s*target|pt\d*|bullish\s*target|bearish\s*target"
    r"|first\s*(?:target|tp)|second\s*(?:target|tp)"
    r"|next\s*(?:target|level|resistance|support))\b", I)

TP_SKIP_PAT = re.compile(
    r"tp\d*\s*[:\-]\s*(?:open|free|tbd|n/a|na|-+|running|trailing|move|pip|pips)\s*", I)

EMOJI_TP_PATTERNS = [re.compile(marker + r"\D*" + N, I) for marker in (
    "\U0001F3F9", "\U0001F3AF", "\u2705", "\U0001F4B0", "\U0001F7E2", "\u2B06", "\u2B07",
    "\U0001F911")]

_REMARK = r"(?:\([^)]*\))?"
SL_PATTERNS = [re.compile(p, I) for p in (
    r"(?<!\w)sl\s*" + SEP + r"\s*" + N,
    r"(?:safe\s+)?stop[\s\-]*loss\s*" + _REMARK + r"\s*" + SEP + r"\s*" + N,
    r"stoploss\s*" + SEP + r"\s*" + N,
    r"(?:risk\s+zone|stop\s+level)\s*" + _REMARK + r"\s*" + SEP + r"\s*" + N,
    r"invalidation\s*(?:level|point|zone)?\s*" + SEP + r"\s*" + N,
    r"(?:protect(?:ion)?(?:\s+level)?|cut\s+(?:loss|at))\s*" + SEP + r"\s*" + N,
    r"sl\s+(?:level|zone|area|point)\s*" + SEP + r"\s*" + N,
    r"(?<!\w)stop\s*" + SEP + r"\s*" + N,
    r"(?<!\w)sl\s+" + N + r"(?=\s|\Z)",
    r"[\u26D4\U0001F6AB\U0001F534\u274C\U0001F6D1]\D*" + N,
    r"(?<!\w)(?:dl|al)\s+" + N,
    r"(?<!\w)sl(\d{4,})",
    r"stop\s*(?:price|@|at|around|near)\s*" + SEP + r"?\s*" + N,
    r"(?:risk|protect|cut)\s*" + SEP + r"\s*" + N,
    r"(?:stop|sl)\s+(?:below|above)\s+" + N,
    r"(?:below|above)\s+" + N + r"\s+(?:as\s+)?(?:stop|sl|support|resistance)",
)]

PIP_UNIT_PAT = re.compile(r"([+\-]?\s*\d+(?:[.,]\d+)?)\s*(?:pips|pip|points|point|pts|pt)", I)
DIGITS_PAT = re.compile(N)


def number(text):
    return float(text.replace(",", "."))


def in_gold_band(value):
    return GOLD_PRICE_MIN <= value <= GOLD_PRICE_MAX


def gold_nums_in_line(line):
    return [v for v in (number(t) for t in DIGITS_PAT.findall(line)) if in_gold_band(v)]


def extract_pip_value(line):
    m = PIP_UNIT_PAT.search(line)
    if not m:
        return None
    try:
        return float(m.group(1).replace(",", ".").replace(" ", ""))
    except ValueError:
        return None


def find_price(patterns, text):
    for pattern in patterns:
        m = pattern.search(text)
        if m:
            return number(m.group(1))
    return None


def parse_signal(message):
    text = SYMBOL_PAT.sub("xauusd", message.translate(SUPERSCRIPTS))
    lower = text.lower()
    if not any(k in lower for k in SYMBOL_KEYWORDS):
        return None
    if NON_GOLD_TRADE_PAT.search(lower):
        return None
    if BUY_WORDS.search(lower):
        direction = "BUY"
    elif SELL_WORDS.search(lower):
        direction = "SELL"
    else:
        return None
    buy = direction == "BUY"
    is_market = MARKET_WORDS.search(lower) is not None

    entry = find_price(ENTRY_PATTERNS, text)
    if entry is None:
        zone = ENTRY_ZONE_PAT.search(text)
        if zone:
            a, b = number(zone.group(1)), number(zone.group(2))
            entry = min(a, b) if buy else max(a, b)
    if entry is None:
        is_market = True

    lines = text.splitlines()
    tps = []
    for raw in lines:
        key = raw.lower().strip()
        if TP_SKIP_PAT.fullmatch(key) or not TP_LINE_PAT.search(key):
            continue
        nums = gold_nums_in_line(raw)
        if nums:
            tps.append(nums[0])
        elif entry is not None:
            pips = extract_pip_value(raw)
            if pips is not None:
                tp = entry + abs(pips) if buy else entry - abs(pips)
                if in_gold_band(tp):
                    tps.append(tp)
    if not tps:
        for pattern in EMOJI_TP_PATTERNS:
            m = pattern.search(text)
            if m and number(m.group(1)) != 0.0:
                tps.append(number(m.group(1)))
                break

    sl = find_price(SL_PATTERNS, text)
    if sl is None and entry is not None:
        for raw in lines:
            if not STOP_WORDS.search(raw.lower().strip()) or gold_nums_in_line(raw):
                continue
            pips = extract_pip_value(raw)
            if pips is not None:
                stop = entry - abs(pips) if buy else entry + abs(pips)
                if in_gold_band(stop):
                    sl = stop
                    break

    if not tps or sl is None:
        return None
    signal = {"direction": direction}
    if entry is not None:
        signal["entry"] = entry
    signal["tp_list"] = sorted(set(tps), reverse=not buy)
    signal["sl"] = sl
    signal["is_market"] = is_market
    signal["is_limit"] = LIMIT_WORDS.search(lower) is not None
    return signal


def main():
    out = sys.stdout
    for line in sys.stdin:
        if not line.strip():
            continue
        message = json.loads(line)
        text = message if isinstance(message, str) else message["text"]
        out.write(json.dumps(parse_signal(text), ensure_ascii=False, separators=(",", ":")))
        out.write("\n")


if __name__ == "__main__":
    main()

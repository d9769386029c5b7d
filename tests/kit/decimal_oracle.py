#!/usr/bin/env python3
"""Writes random decimal cases with the results Python's decimal module gives (38 digits, half away from zero).

Each line: operation, arguments and the expected text, separated by tabs. QVDecimalTest reads them.
Usage: decimal_oracle.py [--seed N] [--count N]
"""
import argparse
import random
from decimal import (Context, Decimal, ROUND_CEILING, ROUND_FLOOR, ROUND_HALF_EVEN, ROUND_HALF_UP,
                     DivisionByZero, InvalidOperation)

CTX = Context(prec=38, rounding=ROUND_HALF_UP, Emax=999999, Emin=-999999)
WIDE = Context(prec=1000, rounding=ROUND_HALF_EVEN, Emax=999999, Emin=-999999)
MODES = [ROUND_HALF_UP, ROUND_FLOOR, ROUND_CEILING, ROUND_HALF_EVEN]  # plain, down, up, bankers
INT64_MIN, INT64_MAX = -(1 << 63), (1 << 63) - 1


def text(d):
    if d is None:
        return "nil"
    if d.is_nan() or d.is_infinite():
        return "NaN"
    if d.is_zero():
        return "0"
    return format(d.normalize(CTX), "f")


def parse(s):
    return CTX.create_decimal(s)


def random_value(rng):
    kind = rng.randrange(9)
    sign = "-" if rng.random() < 0.4 else ""
    if kind == 0:  # an amount with two places
        cents = rng.randrange(0, 10**9)
        return f"{sign}{cents // 100}.{cents % 100:02d}"
    if kind == 1:  # a small integer, often a rate
        return f"{sign}{rng.randrange(0, 201)}"
    if kind == 2:  # a rate with one place
        return f"{rng.randrange(0, 30)}.{rng.randrange(10)}"
    if kind == 3:  # up to 38 digits anywhere in a moderate exponent range, in exponent form
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 39)))
        return f"{sign}{digits}E{rng.randrange(-25, 16)}"
    if kind == 4:  # the same in plain form
        digits = str(rng.randrange(1, 10**rng.randrange(1, 39)))
        places = rng.randrange(0, len(digits) + 3)
        if places >= len(digits):
            return f"{sign}0.{'0' * (places - len(digits))}{digits}"
        return f"{sign}{digits[:len(digits) - places]}.{digits[len(digits) - places:]}" if places else sign + digits
    if kind == 5:  # more than 38 digits: rounded when read
        digits = str(rng.randrange(10**38, 10**rng.randrange(39, 50)))
        return f"{sign}{digits[:-5]}.{digits[-5:]}"
    if kind == 6:  # halfway at the third place
        return f"{sign}{rng.randrange(0, 10000)}.{rng.randrange(0, 100):02d}5"
    if kind == 7:  # 38 nines and friends, where rounding carries
        return f"{sign}{'9' * rng.randrange(36, 41)}.{rng.choice(['5', '49', '4999', '50001'])}"
    return rng.choice(["0", "0.00", "1", "-1", "100", "0.5", "-0.5", "2.345", "-2.345", "19", "7", "-100"])


def wide_value(rng):
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 39)))
    return f"{rng.choice(['', '-'])}{digits}E{rng.randrange(-128, 90)}"


def saturate(value):
    return max(INT64_MIN, min(INT64_MAX, value))


def round_places(d, places, mode):
    if d.as_tuple().exponent >= -places:
        return d
    return d.quantize(Decimal(1).scaleb(-places), rounding=mode, context=CTX)


def div(a, b):
    if b.is_zero():
        return Decimal("NaN")
    return CTX.divide(a, b)


def case(rng):
    a_text, b_text = random_value(rng), random_value(rng)
    if rng.random() < 0.1:  # operands far apart, for sums and comparisons only (products would leave the range)
        a_text, b_text = wide_value(rng), wide_value(rng)
        a, b = parse(a_text), parse(b_text)
        op = rng.choice(["add", "sub", "cmp"])
        if op == "cmp":
            return [op, a_text, b_text, str((a > b) - (a < b))]
        return [op, a_text, b_text, text(CTX.add(a, b) if op == "add" else CTX.subtract(a, b))]
    if rng.random() < 0.05:  # a whole number scaled by a power of ten, such as cents to an amount
        value = rng.choice([rng.randrange(-10**6, 10**6), rng.randrange(INT64_MIN, INT64_MAX)]) * 10**rng.randrange(3)
        value = max(INT64_MIN, min(INT64_MAX, value))
        shift = rng.randrange(-5, 8)
        return ["fromint", str(value), str(shift), text(CTX.scaleb(Decimal(value), -shift))]
    a, b = parse(a_text), parse(b_text)
    op = rng.choice(["parse", "add", "sub", "mul", "div", "div", "cmp", "round", "round", "taxgross", "taxnet",
                     "netgross", "grossnet", "ratefromgross", "netfromtax", "key", "period", "int", "cents"])
    if op == "parse":
        return [op, a_text, text(a)]
    if op == "add":
        return [op, a_text, b_text, text(CTX.add(a, b))]
    if op == "sub":
        return [op, a_text, b_text, text(CTX.subtract(a, b))]
    if op == "mul":
        return [op, a_text, b_text, text(CTX.multiply(a, b))]
    if op == "div":
        return [op, a_text, b_text, text(div(a, b))]
    if op == "cmp":
        return [op, a_text, b_text, str((a > b) - (a < b))]
    if op == "round":
        places, mode = rng.randrange(-3, 7), rng.randrange(4)
        return [op, a_text, str(places), str(mode), text(round_places(a, places, MODES[mode]))]
    if op == "taxgross":  # gross ÷ (100 + rate) × rate
        s = CTX.add(Decimal(100), b)
        return [op, a_text, b_text, "nil" if s.is_zero() else text(CTX.multiply(div(a, s), b))]
    if op == "taxnet":
        return [op, a_text, b_text, text(div(CTX.multiply(a, b), Decimal(100)))]
    if op == "netgross":
        s = CTX.add(Decimal(100), b)
        return [op, a_text, b_text, "nil" if s.is_zero() else text(CTX.subtract(a, CTX.multiply(div(a, s), b)))]
    if op == "grossnet":
        return [op, a_text, b_text, text(CTX.add(a, div(CTX.multiply(a, b), Decimal(100))))]
    if op == "ratefromgross":
        d = CTX.subtract(a, b)
        return [op, a_text, b_text, "-1" if d.is_zero() else text(div(CTX.multiply(Decimal(100), b), d))]
    if op == "netfromtax":
        return [op, a_text, b_text, "nil" if b.is_zero() else text(div(CTX.multiply(Decimal(100), a), b))]
    if op == "key":
        return [op, a_text, text(round_places(CTX.multiply(a, Decimal(100)), 0, ROUND_HALF_UP))]
    if op == "period":
        q = a.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP, context=WIDE)
        result = format(q, "f")
        return [op, a_text, "0.00" if q.is_zero() else result]
    if op == "int":
        return [op, a_text, str(saturate(int(a)))]
    return [op, a_text, str(saturate(int(CTX.multiply(a, Decimal(100)))))]  # cents


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=20261212)
    parser.add_argument("--count", type=int, default=20000)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    lines = []
    for _ in range(args.count):
        lines.append("\t".join(case(rng)))
    print("\n".join(lines))


if __name__ == "__main__":
    main()

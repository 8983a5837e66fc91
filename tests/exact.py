"""Exact comparison of long outputs that reports at once where they part.

unittest's own message for two unequal lists is a full diff, which takes
minutes for the hundreds of thousands of writes of a long session."""


def _first_difference(got, expected):
    """The index of the first item or byte where the two differ."""
    step = 4096
    at = 0
    while at < min(len(got), len(expected)) and got[at:at + step] == expected[at:at + step]:
        at += step
    end = min(at + step, len(got), len(expected))
    return next((i for i in range(at, end) if got[i] != expected[i]), end)


def assert_same(test, got, expected, what="output"):
    """Fails `test` unless `got` equals `expected` (bytes, or a list of
    them), naming the first difference with a little context."""
    if got == expected:
        return
    at = _first_difference(got, expected)
    if isinstance(got, list):
        unit, before, after = "item", 2, 1
    else:
        unit, before, after = "byte", 60, 60
    test.fail(f"{what} first differs at {unit} {at}"
              f" (got {len(got)} {unit}s, expected {len(expected)}):\n"
              f"  got      {got[max(0, at - before):at + after + 1]!r}\n"
              f"  expected {expected[max(0, at - before):at + after + 1]!r}")

"""Cost per call of Cache's access paths, next to the same class written in
Python and to the bare dict operation they wrap.

    PYTHONPATH=build/release/pkg .venv/bin/python bench/bench_cache.py [--rounds N] [--number N]

Each round times every variant of a row back to back; the table shows the
median over rounds of the time per call and of the per-round ratios.
"""
import argparse
import statistics
import timeit

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache.qubacache import Cache


class PyCache:
    """Cache written in Python, for comparison."""

    def __init__(self):
        self.cache_default = {m: None for m in CacheType}
        self.cache = self.cache_default.copy()

    def get(self, type):
        if type is None:
            raise TypeError("Argument 'type' must not be None")
        return self.cache[type]

    def set(self, type, value):
        self.cache[type] = value

    def get_or_set_val(self, type, value):
        if self.cache[type] is None:
            self.cache[type] = value
        return self.cache[type]

    def get_or_exec(self, type, func):
        if type is None or func is None:
            raise TypeError("Argument must not be None")
        if self.cache[type] is None:
            self.cache[type] = func()
        return self.cache[type]

    def __getattr__(self, type):
        if type in CacheType.__members__:
            return self.cache[CacheType[type]]
        raise AttributeError(type)

    def __getitem__(self, key):
        if not isinstance(key, CacheType):
            raise TypeError("The key for cache access must be of type CacheType")
        return self.cache[key]


MEMBER = list(CacheType)[2]
NAME = MEMBER.name


def make_namespace(key):
    c, p = Cache(), PyCache()
    d = dict(c.cache)
    for target in (c, p):
        target.set(key, "value")
    d[key] = "value"

    def func():
        return "value"

    return {"c": c, "p": p, "d": d, "k": key, "v": "value", "f": func, "Cache": Cache}


# (row, Cache statement, Python class statement, dict statement)
ROWS = [
    ("get", "c.get(k)", "p.get(k)", "d.get(k)"),
    ("set", "c.set(k, v)", "p.set(k, v)", "d[k] = v"),
    ("get_or_set_val (hit)", "c.get_or_set_val(k, v)", "p.get_or_set_val(k, v)", "d.get(k)"),
    ("get_or_exec (hit)", "c.get_or_exec(k, f)", "p.get_or_exec(k, f)", "d.get(k)"),
]
MEMBER_ROWS = [
    ("subscription", "c[k]", "p[k]", "d[k]"),
    ("member name", f"c.{NAME}", f"p.{NAME}", "d[k]"),
]
# How the member-name path splits: the attribute form against a direct call of
# __getattr__ (the same work without the interpreter's dispatcher), and a name
# that is no member, which builds and discards an AttributeError.
HOOK_ROWS = [
    ("member name, attribute form", f"c.{NAME}"),
    ("member name, __getattr__ called directly", f"ga(c, {NAME!r})"),
    ("non-member name (AttributeError built)", "getattr(c, 'nope', None)"),
    ("method lookup + call (c.get)", "c.get(k)"),
]


def time_ns(stmt, ns, number):
    return timeit.Timer(stmt, globals=ns).timeit(number) / number * 1e9


def paired(stmts, ns, rounds, number):
    samples = [[] for _ in stmts]
    for _ in range(rounds):
        for i, stmt in enumerate(stmts):
            samples[i].append(time_ns(stmt, ns, number))
    return samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--number", type=int, default=100_000)
    args = parser.parse_args()

    header = f"{'operation':<24}{'key':<11}{'Cache':>9}{'Python':>9}{'dict':>9}{'Cache/dict':>12}{'Cache/Py':>10}"
    print("ns per call, median of", args.rounds, "rounds of", args.number, "calls")
    print(header)
    print("-" * len(header))
    for key_label, key, rows in (("str", "text", ROWS), ("CacheType", MEMBER, ROWS + MEMBER_ROWS)):
        ns = make_namespace(key)
        for _, *stmts in rows:  # warm-up: specialisation and caches settle first
            paired(stmts, ns, 1, args.number)
        for label, native, python, plain in rows:
            t_c, t_p, t_d = paired([native, python, plain], ns, args.rounds, args.number)
            to_dict = statistics.median(a / b for a, b in zip(t_c, t_d))
            to_py = statistics.median(a / b for a, b in zip(t_c, t_p))
            print(f"{label:<24}{key_label:<11}{statistics.median(t_c):>9.1f}{statistics.median(t_p):>9.1f}"
                  f"{statistics.median(t_d):>9.1f}{to_dict:>12.2f}{to_py:>10.2f}")

    print()
    print("member-name path of Cache (CacheType keys), ns per call")
    ns = make_namespace(MEMBER)
    ns["ga"] = Cache.__getattr__
    samples = paired([stmt for _, stmt in HOOK_ROWS], ns, args.rounds, args.number)
    for (label, _), times in zip(HOOK_ROWS, samples):
        print(f"  {label:<44}{statistics.median(times):>8.1f}")


if __name__ == "__main__":
    main()

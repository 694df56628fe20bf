#!/usr/bin/python3
"""Loads a workbook's active sheet into rows with openpyxl in read-only mode and
prints the best and the median time of five runs: the yardstick for bench_excel_statement.
Needs Debian's python3-openpyxl (/usr/bin/python3)."""
import statistics
import sys
import time

import openpyxl


def load(path):
    workbook = openpyxl.load_workbook(path, read_only=True, data_only=True)
    rows = list(workbook.active.iter_rows(values_only=True))
    workbook.close()
    return rows


times = []
for _ in range(5):
    start = time.perf_counter()
    rows = load(sys.argv[1])
    times.append(time.perf_counter() - start)
print("openpyxl read-only into rows: best %.3f s, median %.3f s of %d runs (%d rows)"
      % (min(times), statistics.median(times), len(times), len(rows)))

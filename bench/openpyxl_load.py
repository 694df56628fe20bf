#!/usr/bin/python3
"""Loads a workbook's active sheet into rows with openpyxl in read-only mode and
prints the median time of three runs: the yardstick for bench_excel_statement.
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
for _ in range(3):
    start = time.perf_counter()
    rows = load(sys.argv[1])
    times.append(time.perf_counter() - start)
print("openpyxl read-only into rows: median %.3f s of 3 runs (%d rows)" % (statistics.median(times), len(rows)))

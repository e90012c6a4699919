# Prints the sheet names and every non-empty cell of one sheet (the first unless a second argument
# gives its index) of an .xls file as JSON.
# xlrd's own warnings go to stderr, so a clean file leaves stderr empty.
import json
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], logfile=sys.stderr, verbosity=0)
sheet = book.sheet_by_index(int(sys.argv[2]) if len(sys.argv) > 2 else 0)
cells = []
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_EMPTY:
            continue
        kind = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number"}.get(cell.ctype, str(cell.ctype))
        cells.append([r, c, kind, cell.value])
print(json.dumps({"sheets": book.sheet_names(), "cells": cells}, ensure_ascii=False))

#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""The copy practice's results file read back as a spreadsheet reads it: by Python's csv module
with the byte-order mark (utf-8-sig), and by LibreOffice Calc's CSV import (soffice --headless
--convert-to ods, as UTF-8, the way a Chinese desktop in zh_CN.UTF-8 opens it). Every cell must
come back as the text the program meant, Chinese intact, and none as a formula.

    results_csv_readback.py SAMPLE_PROGRAM WORKDIR

Exits 77 after the csv module's reading when LibreOffice is not installed."""
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile
from xml.etree import ElementTree

sample, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
path = os.path.join(work, "抄收成绩.csv")
out = subprocess.run([sample, path], check=True, capture_output=True, text=True).stdout
copies = [json.loads(line) for line in out.splitlines()]
failures = []

raw = open(path, "rb").read()
if not raw.startswith(b"\xef\xbb\xbf"):
    failures.append("the file does not begin with a UTF-8 byte-order mark")
with open(path, newline="", encoding="utf-8-sig") as f:
    rows = list(csv.reader(f))
header, body = rows[0], rows[1:]
print("header:", header)
if header[0] != "round":
    failures.append("the first header cell reads %r" % header[0])
if len(body) != len(copies):
    failures.append("%d rounds read, %d written" % (len(body), len(copies)))
column = {name: k for k, name in enumerate(header)}


def meant(text):
    """What the cell holds: the text, kept from being a formula by a leading apostrophe."""
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") else text


for row, copy in zip(body, copies):
    print(row)
    if row[column["copied"]] != meant(copy):
        failures.append("round %s: copy read as %r, typed %r" % (row[0], row[column["copied"]], copy))
    if row[column["source"]] not in ("Koch 第 13 课", "随机组合"):
        failures.append("round %s: source read as %r" % (row[0], row[column["source"]]))
    for cell in row:
        if cell[:1] in ("=", "+", "-", "@", "\t", "\r"):
            failures.append("round %s: cell %r begins like a formula" % (row[0], cell))

soffice = shutil.which("soffice")
if soffice and not failures:
    profile = os.path.join(work, "lo-profile")
    result = subprocess.run(
        [soffice, "-env:UserInstallation=file://" + profile, "--headless",
         "--infilter=CSV:44,34,76", "--convert-to", "ods", "--outdir", work, path],
        capture_output=True, text=True, timeout=120)
    ods = os.path.splitext(path)[0] + ".ods"
    if result.returncode != 0 or not os.path.exists(ods):
        failures.append("LibreOffice did not convert the file: %s %s" % (result.stdout, result.stderr))
    else:
        content = zipfile.ZipFile(ods).read("content.xml").decode("utf-8")
        if "table:formula=" in content:
            failures.append("LibreOffice reads a cell as a formula: %s" % re.findall(
                r'table:formula="[^"]*"', content))
        ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
              "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
              "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
        def text_of(node):
            """A paragraph's text, its tabs, runs of blanks and line breaks as they stand."""
            parts = [node.text or ""]
            for child in node:
                tag = child.tag.split("}")[1]
                if tag == "tab":
                    parts.append("\t")
                elif tag == "s":
                    parts.append(" " * int(child.get("{%s}c" % ns["text"], "1")))
                elif tag == "line-break":
                    parts.append("\n")
                else:
                    parts.append(text_of(child))
                parts.append(child.tail or "")
            return "".join(parts)

        sheet = []
        for tr in ElementTree.fromstring(content).iter("{%s}table-row" % ns["table"]):
            cells = []
            for tc in tr.findall("table:table-cell", ns):
                repeat = int(tc.get("{%s}number-columns-repeated" % ns["table"], "1"))
                text = "\n".join(text_of(p) for p in tc.findall("text:p", ns))
                # A number is compared by its value (the sheet shows 16.9 as it likes).
                value = tc.get("{%s}value" % ns["office"])
                cells += [float(value) if value is not None else text] * min(repeat, 64)
            sheet.append(cells)
        print("LibreOffice:", sheet[0][:3], sheet[1][:3])
        for k, row in enumerate(rows):
            got = sheet[k][:len(row)]
            expected = [float(c) if isinstance(g, float) else c for g, c in zip(got, row)]
            if got != expected:
                failures.append("LibreOffice reads line %d as %r, the csv module as %r" % (k + 1, got, row))

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
if not soffice:
    print("SKIP: no LibreOffice (soffice) to read the file")
    sys.exit(77)
print("read back alike by the csv module and LibreOffice")

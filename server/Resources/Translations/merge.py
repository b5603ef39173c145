"""merge.py OUTPUT TABLE...: checks the UTF-8 translation tables and joins them into the Windows-1252 one that the server reads."""

import sys
from pathlib import Path

LANGUAGES = ["FRANCAIS", "ENGLISH", "ITALIANO", "ESPAÑOL", "PORTUGUÊS", "DEUTSCH", "NEERLANDAIS"]
MARKERS = {"<CRLF>": "\r\n", "<CR>": "\r", "<LF>": "\n", "<POINT_VIRGULE>": ";"}
AFFIXES = " !%&'+,-.0123456789:<=>?_"  # what CQVDico strips before it looks a text up


def find_fault(columns):
    if len(columns) > len(LANGUAGES):
        return "more than seven columns; write a semicolon as <POINT_VIRGULE>"
    key = columns[0]
    for marker, meaning in MARKERS.items():
        key = key.replace(marker, meaning)
    if not key or key != key.strip(AFFIXES):
        return f"this French text would never be found; leave out the blanks, digits and signs around {key.strip(AFFIXES)!r}"
    try:
        "".join(columns).encode("cp1252")
    except UnicodeEncodeError as error:
        return f"{error.object[error.start]!r} does not exist in Windows-1252"
    return None


def main(output, *tables):
    rows = {LANGUAGES[0]: LANGUAGES}
    faults = []
    for table in tables:
        for number, line in enumerate(Path(table).read_text(encoding="utf-8-sig").split("\n"), 1):
            if not line.strip("; ") or line.startswith("#"):
                continue
            columns = line.split(";")
            if fault := find_fault(columns):
                faults.append(f"{table}:{number}: {fault}")
                continue
            row = rows.setdefault(columns[0], [""] * len(LANGUAGES))
            for language, text in enumerate(columns):
                row[language] = row[language] or text
    if faults:
        sys.exit("\n".join(faults))
    Path(output).write_bytes("".join(";".join(row) + "\r\n" for row in rows.values()).encode("cp1252"))


if __name__ == "__main__":
    main(*sys.argv[1:])

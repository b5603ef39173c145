"""check.py [FILE...]: lists the French texts of the sources that the translation table lacks, and its incomplete rows."""

import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True
from merge import AFFIXES, LANGUAGES, MARKERS  # noqa: E402

TABLES = Path(__file__).resolve().parent
ROOT = TABLES.parents[2]
WINDOW_FOLDERS = ("Toolkit", "Dialogs", "MainWindow", "Pages", "Wizard")
EXEMPTION = "// not translated"
MARKED_DECLARATION = re.compile(r"// Translated on display\..*?;$", re.S | re.M)

TOKEN = re.compile(r"""//[^\n]*|/\*.*?\*/|\#include[^\n]*|R"(\w*)\(.*?\)\1"|(?<!\w)'(?:\\.|[^'\\\n])+'|u'.'"""
                   r"""|(?P<text>"(?:\\.|[^"\\\n])*"(?:\s*"(?:\\.|[^"\\\n])*")*)|(?P<call>\w*)\s*\(|(?P<close>\))""", re.S)
ESCAPES = {"n": "\n", "r": "\r", "t": "\t"}
TRANSLATING_CALLS = {"Translate", "TranslateToQt", "SetFrenchText", "ShowMessage", "AskQuestion"}
GATE_KIND = re.compile(r'''\{"CQVPorte[\w:]*",\s*"\w+",\s*"([^"]+)"\}''')  # class, keyword, label
DATA_CALLS = re.compile(r"QV_[A-Z]+|inherits|Request|GetModule|GetSetupValue|SetPlainText|FindEmbeddedResource|static_assert")
# A capitalised word, or any accent: names of controls, icons and keys have neither.
LOOKS_FRENCH = re.compile(r"^[A-Z](?:[a-z']+(?![A-Za-z_])| [a-z])|[À-ÿ]")


def find_shown_texts(source, is_window):
    """Yields (line number, key) for each literal that is handed to the dictionary, or in window code looks as if it will be."""
    for kind in GATE_KIND.finditer(source):
        yield source.count("\n", 0, kind.start()) + 1, kind[1].strip(AFFIXES)
    lines = source.split("\n")
    marked = [range(*declaration.span()) for declaration in MARKED_DECLARATION.finditer(source)]
    calls = []
    for token in TOKEN.finditer(source):
        if token["call"] is not None:
            calls.append(token["call"])
        elif token["close"] and calls:
            calls.pop()
        elif token["text"]:
            text = "".join(re.findall(r'"((?:\\.|[^"\\])*)"', token["text"]))
            key = re.sub(r"\\(.)", lambda escape: ESCAPES.get(escape[1], escape[1]), text).strip(AFFIXES)
            line = source.count("\n", 0, token.end())
            call = next((name for name in reversed(calls) if name), "")
            is_data = DATA_CALLS.fullmatch(call) or any(name.startswith("QV_") for name in calls)
            may_show = is_window or any(token.start() in span for span in marked)
            shown = call in TRANSLATING_CALLS or (may_show and not is_data and LOOKS_FRENCH.search(key))
            if shown and any(letter.isalpha() for letter in key) and EXEMPTION not in lines[line]:
                yield line + 1, key


def read_table():
    """For each French text, the languages that some file gives."""
    languages = {}
    for table in TABLES.glob("*.csv"):
        for line in table.read_text(encoding="utf-8-sig").split("\n"):
            if line.strip("; ") and not line.startswith("#"):
                columns = line.split(";")
                languages.setdefault(columns[0], set()).update(index for index, text in enumerate(columns) if text)
    return languages


def find_faults(files=()):
    table = read_table()
    faults = [f"incomplete row: {key}" for key, given in table.items() if len(given) < len(LANGUAGES)]
    for path in files or sorted(p for top in ("commonfiles", "server") for p in (ROOT / top).rglob("*") if p.suffix in (".h", ".cpp")):
        is_window = any(folder in path.parts for folder in WINDOW_FOLDERS)
        for line, key in find_shown_texts(path.read_text(encoding="utf-8"), is_window):
            for marker, meaning in MARKERS.items():
                key = key.replace(meaning, marker)
            if key not in table:
                faults.append(f"{path.name}:{line}: {key}")
    return faults


if __name__ == "__main__":
    sys.exit("\n".join(find_faults([Path(name).resolve() for name in sys.argv[1:]])) or 0)

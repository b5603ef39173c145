"""Every text that the server shows has a row in seven languages."""

import subprocess
import sys
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "server/Resources/Translations/check.py"


def check(*files):
    return subprocess.run([sys.executable, CHECK, *files], capture_output=True, encoding="utf-8", check=False)


def test_no_shown_text_is_missing_from_the_table():
    result = check()
    assert result.returncode == 0, "add these rows to server/Resources/Translations:\n" + result.stderr


def test_the_check_tells_shown_texts_from_names(tmp_path):
    page = tmp_path / "Pages/Page.cpp"
    page.parent.mkdir()
    page.write_text(
        """form.AddEdit("userName", "Mot de passe :"); // "Un commentaire"
           form.AddCheck("active", "Texte absent :");
           Translate(big ? "coupé "
                           "en deux" : Format("%d o", 1));
           QV_ERROR("system", "Only logged");
           combo->AddItem("Marque"); // not translated
        """, encoding="utf-8")
    found = [line for line in check(page).stderr.splitlines() if line.startswith("Page.cpp")]
    assert found == ["Page.cpp:2: Texte absent", "Page.cpp:4: coupé en deux"]

// Guards an action with a password. There is one try: a wrong password is reported and closes the prompt. Cancel, Escape and
// the close box end it without a word.
#pragma once

#include "Toolkit/QVDialog.h"

class CQVEdit;

class CQVDialPassword : public CQVDialog
{
public:
    explicit CQVDialPassword(QWidget* parent = nullptr);

    void SetPassword(std::string_view expected) { m_expected = expected; }

    // True at once when the expected password is empty.
    [[nodiscard]] static bool Ask(QWidget* parent, std::string_view expected);

private:
    void OnOKClicked();

    CQVEdit* m_typed;
    std::string m_expected;
};

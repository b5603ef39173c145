/*
 * Asks for a password in a modal prompt and turns the outcome into a yes or no: a match accepts,
 * everything else rejects.
 */
#include "Dialogs/QVDialPassword.h"

#include "System/ConstantTime.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"

CQVDialPassword::CQVDialPassword(QWidget* parent) : CQVDialog("Mot de passe", parent)
{
    Form form(this);
    form.AddLabel("Cette action nécessite la saisie du mot de passe :");
    m_typed = form.AddPassword("password");
    Form buttons = form.AddButtonRow();
    buttons.AddButton("ok", "OK", [this] { OnOKClicked(); })->setDefault(true);
    buttons.AddButton("cancel", "Annuler", [this] { reject(); });
    m_typed->setFocus();
}

bool CQVDialPassword::Ask(QWidget* parent, std::string_view expected)
{
    if (expected.empty())
        return true;
    CQVDialPassword prompt(parent);
    prompt.SetPassword(expected);
    return prompt.DoModal();
}

void CQVDialPassword::OnOKClicked()
{
    // Compared in constant time, so that the delay of the answer does not tell how much of the
    // typed text was right.
    if (EqualsInConstantTime(m_typed->GetText(), m_expected))
        return accept();
    ShowMessage(this, "Le mot de passe est invalide.");
    reject();
}

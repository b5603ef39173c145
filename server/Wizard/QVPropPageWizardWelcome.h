// The wizard's first step: the steps to come and a picture of a server linked to its devices. It gathers nothing.
// Used on the GUI thread alone, like every window.
#pragma once

#include "Wizard/QVWizardPage.h"

#include <QImage>

class CQVPropPageWizardWelcome final : public CQVWizardPage
{
public:
    static constexpr QSize kPictureSize{151, 98};

    CQVPropPageWizardWelcome();

    static QImage DrawPicture(); // with alpha, transparent around the drawing

private:
    QImage m_picture;
};

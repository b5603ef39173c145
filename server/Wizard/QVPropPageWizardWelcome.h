// The wizard's first step: the steps to come and a picture of a server linked to its devices, and why the wizard cannot go on
// while the machine has no network interface. It gathers nothing.
// Used on the GUI thread alone, like every window.
#pragma once

#include "Wizard/QVWizardPage.h"

#include <QImage>

class QLabel;

class CQVPropPageWizardWelcome final : public CQVWizardPage
{
public:
    static constexpr QSize kPictureSize{151, 98};

    CQVPropPageWizardWelcome();

    static QImage DrawPicture(); // with alpha, transparent around the drawing

    // Whether to say that the wizard can go no further, for want of a network interface.
    void ShowThatNoAdapterIsConnected(bool shown);

private:
    QImage m_picture;
    QLabel* m_noAdapter;
};

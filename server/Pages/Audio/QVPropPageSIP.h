// The page of a device's SIP call: its port, and whether it has an audio input and an audio output. A tick creates or deletes the
// object at once, once the operator has agreed to a deletion. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

class CQVFluxBasic;
class CQVSIPBasic;

class CQVPropPageSIP final : public CQVMyPropertyPage
{
public:
    CQVPropPageSIP();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;

private:
    void OnUsageClicked(QCheckBox& box, const CQVFluxBasic* object);

    CQVSIPBasic* m_call = nullptr;
    CQVEdit* m_port;
    QCheckBox* m_audioIn;
    QCheckBox* m_audioOut;
};

// Edits the name and the line settings of a serial port. It opens nothing and checks nothing. GUI thread only.
#pragma once

#include "Toolkit/Form.h"
#include "Toolkit/QVDialog.h"
#include "platform/Serial.h"

class CQVDialConfigCOM final : public CQVDialog
{
public:
    CQVDialConfigCOM(QWidget* parent, std::string_view portName, const platform::SerialSettings& settings);

    // Once accepted. A setting that its list does not offer comes back as it was given, unless the operator picked another.
    std::string GetPortName() const { return m_port->GetText(); }
    platform::SerialSettings GetSettings() const;

private:
    platform::SerialSettings m_given;
    CQVComboBox* m_port;
    CQVComboBox* m_speed;
    CQVComboBox* m_dataBits;
    CQVComboBox* m_parity;
    CQVComboBox* m_stopBits;
    QCheckBox* m_dtr;
    QCheckBox* m_rts;
};

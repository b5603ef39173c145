// The page of a till: its name, whether it is read from a serial line or listens on a TCP port, its ticket format, and whether
// its tickets are recorded. The port that "Port TCP" picks and the serial settings reach the till at once; the rest when the page
// is applied, after every check. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

class CQVListTicketCaisse;
class CQVTicketCaisse;

class CQVPropPageTicket final : public CQVMyPropertyPage
{
public:
    static constexpr uint16_t kFirstFreePort = 10000;

    explicit CQVPropPageTicket(CQVListTicketCaisse& tills);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    void ShowConnection();
    void OnConnectionClicked(bool tcp);
    uint16_t FindFreePort() const; // from kFirstFreePort on; 0 when there is none
    void OnSerialSettings();
    void OnRecordClicked();
    std::string_view FindRefusal() const; // empty when all is well

    CQVListTicketCaisse& m_tills;
    CQVTicketCaisse* m_till = nullptr;
    CQVEdit* m_name;
    QRadioButton* m_serial;
    QRadioButton* m_tcp;
    QWidget* m_serialSettings;
    QLabel* m_serialDevice; // the device that the serial port name stands for
    CQVEdit* m_port;
    CQVComboBox* m_protocol;
    QCheckBox* m_record;
};

// The pages of the links to alarm receiving centres: the list, which adds a link of the chosen protocol; one page a protocol; the
// chooser of event codes; and the page of an alert that reports to a centre. They write the live objects when applied. GUI thread
// only, while the server is stopped.
#pragma once

#include "Alarm/AlarmSettings.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Pages/Automaton/AlertGatePage.h"

class CQVAlarm;
class CQVListAlarm;

// "Evénement": the codes that a kind of centre understands. It has no cancel button: Escape and the close box choose nothing.
class CQVDialAlarmEvent final : public CQVDialog
{
public:
    explicit CQVDialAlarmEvent(QWidget* parent = nullptr);

    void SetCodeSet(int32_t type, int32_t format);        // before DoModal; an unknown pair lists nothing
    const std::string& GetCode() const { return m_code; } // empty unless a row was chosen with OK

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOK();

    int32_t m_type = -1;
    int32_t m_format = -1;
    std::string m_code;
    CQVListView* m_codes;
};

// Runs the chooser and answers the code picked, or nothing.
std::optional<std::string> ChooseEventCode(QWidget* parent, int32_t type, int32_t format);

class CQVPropPageCentraleAlarme final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageCentraleAlarme(CQVListAlarm& receivers);

    void SetObject(const CQVTreeObject& node) override;
    CQVObject* Add() override; // null for the root, which is no protocol

private:
    CQVListAlarm& m_receivers;
    QTreeWidget* m_types;
};

// What the three protocol pages share: name, address and port, then the fields of the protocol.
class ReceiverPage : public CQVMyPropertyPage
{
public:
    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

protected:
    ReceiverPage(CQVListAlarm& receivers, std::string_view title);

    virtual void FillOwn(const CQVAlarm& link) = 0;
    virtual std::string_view FindOwnRefusal() const = 0;
    virtual void StoreOwn(CQVAlarm& link) const = 0;

    std::optional<Form> m_fields; // the box of the protocol's own fields

private:
    std::string_view FindRefusal() const;

    CQVListAlarm& m_receivers;
    CQVAlarm* m_link = nullptr;
    CQVEdit* m_name;
    CQVEdit* m_address;
    CQVEdit* m_port;
};

class CQVPropPagePFIG final : public ReceiverPage
{
public:
    explicit CQVPropPagePFIG(CQVListAlarm& receivers);

private:
    void FillOwn(const CQVAlarm& link) override;
    std::string_view FindOwnRefusal() const override { return {}; }
    void StoreOwn(CQVAlarm& link) const override;

    CQVEdit* m_transmitterId;
};

class CQVPropPageSIA final : public ReceiverPage
{
public:
    explicit CQVPropPageSIA(CQVListAlarm& receivers);

private:
    void FillOwn(const CQVAlarm& link) override;
    std::string_view FindOwnRefusal() const override;
    void StoreOwn(CQVAlarm& link) const override;
    void EnablePeriods();
    void OnChooseCyclicCode();

    int64_t m_storedFormat = 0;
    CQVEdit* m_account;
    CQVComboBox* m_format;
    QCheckBox* m_supervised;
    CQVEdit* m_supervision;
    QCheckBox* m_tested;
    CQVEdit* m_cyclicCode;
    CQVEdit* m_cyclicPeriod;
    CQVEdit* m_attempts;
};

class CQVPropPageIMMIX final : public ReceiverPage
{
public:
    explicit CQVPropPageIMMIX(CQVListAlarm& receivers);

private:
    void FillOwn(const CQVAlarm& link) override;
    std::string_view FindOwnRefusal() const override;
    void StoreOwn(CQVAlarm& link) const override;

    CQVEdit* m_sNumber;
    CQVEdit* m_keepAlive;
    CQVEdit* m_keepAlivePort;
};

class CQVPropPageAlertTele final : public AlertGatePage<CQVPorteTELEALERT>
{
public:
    explicit CQVPropPageAlertTele(const TLogicModules& modules);

private:
    void FillOwn(const TLogicModules& modules, const CQVPorteTELEALERT& gate) override;
    std::string_view FindOwnRefusal() const override;
    void StoreOwn(CQVPorteTELEALERT& gate) override;
    const CQVAlarm* GetChosenLink() const; // null for none
    void ChooseCode(CQVEdit* field);

    ObjectChoice m_link;
    CQVEdit* m_zone;
    CQVEdit* m_setCode;
    CQVEdit* m_resetCode;
};

// The base of the two "Paramètres avancés" dialogs: a column for each of a device's two streams. A change is written into the
// device at once and the form is filled again from it, so Escape takes nothing back. The device is stopped meanwhile. GUI thread
// only.
#pragma once

#include "Periphs/QVPeriphBasic.h"
#include "Toolkit/Form.h"
#include "Toolkit/QVDialog.h"

class CQVMyApp;

class StreamsDialog : public CQVDialog
{
protected:
    StreamsDialog(CQVMyApp& app, CQVPeriphBasic& device, CQVGUID stream, QWidget* parent);

    // For the derived constructor, which ends with ShowValues. A control's name ends with its stream's number.
    Form AddGroup(int index, std::string_view title) { return m_columns[index].form->AddGroup(title); }
    void AddCodec(Form group, int index);
    void AddPort(Form group, int index);
    static std::string Name(std::string_view stem, int index) { return std::string(stem) + std::to_string(index + 1); }
    TAction SaveAndShow();
    void ShowValues();

    virtual bool OffersCodec(int index, std::string_view codec) const;
    virtual void ShowColumn(int index, bool active) = 0;                    // not active: the stream does not exist
    virtual void SaveColumn(int index, const std::string& chosenCodec) = 0; // of an active column

    static void ResetList(CQVComboBox* list, bool enabled);

    CQVPeriphBasic& m_device;

private:
    struct TColumn
    {
        std::optional<Form> form;
        CQVComboBox* codec = nullptr;
        CQVEdit* port = nullptr;
        bool active = false;
    };

    void SaveValues();
    TKeptBranch CaptureSettings() const;

    CQVMyApp& m_app;
    CQVGUID m_stream;
    std::array<TColumn, 2> m_columns;
    QCheckBox* m_useSecond;
    QCheckBox* m_rebuildSecond;
    bool m_busy = false;
    TKeptBranch m_shownSettings; // the device's settings as the dialog first showed them
    QObject m_alive;             // a field also loses the focus while the window is being destroyed
};

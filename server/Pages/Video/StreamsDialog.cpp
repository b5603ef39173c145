#include "Pages/Video/StreamsDialog.h"

#include "App/QVMyApp.h"
#include "Pages/PortValidator.h"
#include "Pages/Video/VideoStreams.h"

#include <QScopedValueRollback>

StreamsDialog::StreamsDialog(CQVMyApp& app, CQVPeriphBasic& device, CQVGUID stream, QWidget* parent)
    : CQVDialog("Paramètres avancés", parent), m_device(device), m_app(app), m_stream(stream)
{
    Form form(this);
    Form columns = form.AddRow();
    for (const int index : {0, 1})
    {
        m_columns[index].form = columns.AddGroup(kStreamTitles[index]);
        m_columns[index].form->GetWidget()->setMinimumWidth(330);
    }
    Form bottom = form.AddRow();
    m_useSecond = bottom.AddCheck("useSecond", "Utiliser un flux 2", SaveAndShow());
    m_rebuildSecond = bottom.AddCheck("rebuildSecond", "Reconstituer un flux 2", SaveAndShow());
    bottom.AddStretch();
    const auto saveAndClose = [this] {
        SaveValues();
        accept();
    };
    bottom.AddButton("ok", "OK", saveAndClose, "ok")->setDefault(true);
}

void StreamsDialog::AddCodec(Form group, int index)
{
    m_columns[index].codec = group.AddNameCombo(Name("codec", index), "Codec :", SaveAndShow());
}

void StreamsDialog::AddPort(Form group, int index)
{
    CQVEdit* port = m_columns[index].port = group.AddNumber(Name("port", index), "Port vidéo :");
    port->setValidator(MakeChild<PortValidator>(port));
    connect(port, &QLineEdit::editingFinished, &m_alive, SaveAndShow());
}

TAction StreamsDialog::SaveAndShow()
{
    return [this] {
        if (m_busy || !isVisible())
            return;
        const QScopedValueRollback busy(m_busy, true);
        SaveValues();
        ShowValues();
    };
}

void StreamsDialog::ResetList(CQVComboBox* list, bool enabled)
{
    list->clear();
    EnableField(list, enabled);
}

bool StreamsDialog::OffersCodec(int index, std::string_view codec) const
{
    return m_device.GetDescriptor().HasVideoCodec(index, codec);
}

// The device's whole configuration, as it would be saved.
TKeptBranch StreamsDialog::CaptureSettings() const
{
    CQVTVX tree;
    m_device.SaveConfig(tree);
    return tree.KeepBranch();
}

void StreamsDialog::ShowValues()
{
    m_device.ValidateSettings();
    if (!m_shownSettings)
        m_shownSettings = CaptureSettings();
    const bool usesSecond = m_device.UsesSecondStream();
    m_useSecond->setEnabled(m_device.GetDescriptor().video.streamCount >= 2);
    m_useSecond->setChecked(m_useSecond->isEnabled() && usesSecond);
    m_rebuildSecond->setEnabled(!usesSecond);
    m_rebuildSecond->setChecked(!usesSecond && m_device.RebuildsSecondStream());

    const CQVVideoBasic* first = m_app.FindVideo(m_stream);
    for (const int index : {0, 1})
    {
        TColumn& column = m_columns[index];
        column.active = first && (index == 0 || FindSecondStream(*first));
        ResetList(column.codec, column.active);
        for (const std::string_view codec : kVideoCodecs)
        {
            if (column.active && OffersCodec(index, codec))
                column.codec->AddItem(codec, GetCodecIndex(codec));
        }
        column.codec->SelectValue(GetCodecIndex(m_device.GetVideoSettings(index).codec));
        EnableField(column.port, column.active);
        column.port->SetText(column.active ? std::to_string(m_device.GetVideoPort(index)) : "");
        ShowColumn(index, column.active);
    }
}

void StreamsDialog::SaveValues()
{
    // Detection goes on without the camera's second stream, unless the operator then says otherwise.
    if (m_rebuildSecond->isEnabled())
        m_device.SetRebuildSecondStream(m_rebuildSecond->isChecked());
    else if (m_useSecond->isEnabled() && !m_useSecond->isChecked())
        m_device.SetRebuildSecondStream(true);
    if (m_useSecond->isEnabled())
        m_device.SetUseSecondStream(m_useSecond->isChecked());

    for (const int index : {0, 1})
    {
        const TColumn& column = m_columns[index];
        if (!column.active)
            continue;
        m_device.SetVideoPort(index, static_cast<uint16_t>(column.port->GetNumber()));
        const int32_t current = GetCodecIndex(m_device.GetVideoSettings(index).codec);
        const std::string codec = GetCodecName(static_cast<int32_t>(column.codec->GetValue(current)));
        SaveColumn(index, codec);
        m_device.SetStreamCodec(index, codec);
    }
    // Only a changed value leaves the profile that the device follows.
    if (!CaptureSettings()->HasSameContents(*m_shownSettings))
        m_device.SetProfileIndex(CQVPeriphBasic::kCustomProfile);
    m_app.RefreshAll();
}

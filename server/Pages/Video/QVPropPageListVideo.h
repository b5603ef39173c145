// The page "Vidéos": the main settings of several streams at once, limited to what all their devices can do, and the order of the
// devices. It starts no stream. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Pages/Video/VideoStreams.h"
#include "Periphs/QVPeriphBasic.h"
#include "Toolkit/QVPropertyGrid.h"

class CQVListPeriphBasic;
class QListWidget;

class CQVPropPageListVideo final : public CQVMyPropertyPage
{
public:
    CQVPropPageListVideo(const TVideoList& videos, CQVListPeriphBasic& devices);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;

private:
    using Streams = std::vector<CQVVideoBasic*>;

    // One number of the settings of the devices' first or second stream.
    struct TSettingItem
    {
        CQVComboBoxProperty* item;
        int index;
        int32_t TVideoSettings::*field;
    };

    Streams GetSelection() const;
    void ShowSelection();
    void AddStreamGroup(int index, const Streams& streams);
    void AddSetting(const TSettingItem& setting, const Streams& streams, const TCapabilityList& choices,
                    std::string (*describe)(int32_t));
    bool StoreDevice(CQVPeriphBasic& device) const; // true when its streams were replaced
    void OnSelChangeList();
    void MoveDevice(int step);

    const TVideoList& m_videos;
    CQVListPeriphBasic& m_devices;
    std::vector<CQVGUID> m_lines;
    std::vector<CQVGUID> m_selection;
    QListWidget* m_list;
    CQVPropertyGrid* m_grid;

    // The grid's items, made anew at each fill.
    CQVEditProperty* m_name = nullptr;
    CQVCheckBoxProperty* m_useSecond = nullptr;
    std::array<CQVComboBoxProperty*, 2> m_codecs{};
    std::vector<TSettingItem> m_settings;
};

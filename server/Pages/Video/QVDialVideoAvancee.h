// The stream settings of a camera that has a driver. Every choice comes from the device's capabilities for the stream and its
// codec. GUI thread only.
#pragma once

#include "Pages/Video/StreamsDialog.h"

class CQVPeriphONVIF;
class QButtonGroup;

class CQVDialVideoAvancee final : public StreamsDialog
{
public:
    CQVDialVideoAvancee(CQVMyApp& app, CQVPeriphBasic& device, CQVGUID stream, QWidget* parent = nullptr);

private:
    // Two radio buttons for one flag.
    struct TRadioPair
    {
        QRadioButton* yes = nullptr;
        QRadioButton* no = nullptr;
        QButtonGroup* group = nullptr;

        void Join();
        void Show(bool canYes, bool canNo, std::optional<bool> value) const;
    };

    struct TFields
    {
        CQVComboBox* resolution;
        CQVComboBox* quality;
        CQVComboBox* frameRate;
        CQVEdit* gov;
        CQVComboBox* maxBitRate;
        TRadioPair vbr;
        CQVComboBox* vbrQuality;
        CQVComboBox* cbrBitRate;
        TRadioPair frameRatePriority;
        CQVComboBox* connection;
    };

    void AddColumn(int index);
    bool OffersCodec(int index, std::string_view codec) const override;
    void ShowColumn(int index, bool active) override;
    void ShowRateControl(int index, const TVideoCodecCaps& caps);
    void ShowConnection(int index, bool active);
    void SaveColumn(int index, const std::string& chosenCodec) override;

    static void ShowChoices(CQVComboBox* list, const TCapabilityList& values, std::string (*describe)(int32_t), int32_t current);
    static void ShowBitRates(CQVComboBox* list, const TCapabilityList& values, TValueRange range, int32_t current);

    CQVPeriphONVIF* m_onvif; // the device, when it is one
    std::array<TFields, 2> m_fields;
};

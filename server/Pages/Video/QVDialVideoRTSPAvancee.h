// The stream settings of the generic camera: protocol, typed request, RTSP transport and keep-alive. GUI thread only.
#pragma once

#include "Pages/Video/StreamsDialog.h"

class CQVPeriphHTTPRTSP;

class CQVDialVideoRTSPAvancee final : public StreamsDialog
{
public:
    CQVDialVideoRTSPAvancee(CQVMyApp& app, CQVPeriphHTTPRTSP& camera, CQVGUID stream, QWidget* parent = nullptr);

private:
    struct TFields
    {
        CQVComboBox* protocol;
        CQVEdit* request;
        CQVComboBox* transport;
        CQVComboBox* keepAlive;
    };

    void ShowColumn(int index, bool active) override;
    void SaveColumn(int index, const std::string& chosenCodec) override;

    CQVPeriphHTTPRTSP& m_camera;
    std::array<TFields, 2> m_fields;
};

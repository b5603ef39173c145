// The screen-recorder program, which serves a computer's screen as an MJPEG camera. QVPeriphBasic.h has the owner and the
// threads.
#pragma once

#include "Periphs/QVPeriphModel.h"

class CQVPeriphTovuScreenRecorder : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x011d0001;

    CQVPeriphTovuScreenRecorder();

    std::string_view GetClassName() const override { return "CQVPeriphTovuScreenRecorder"; }
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};

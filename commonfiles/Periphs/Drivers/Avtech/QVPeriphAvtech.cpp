#include "Periphs/Drivers/Avtech/QVPeriphAvtech.h"

#include "Periphs/Drivers/Avtech/QVVideoDigitus.h"

CQVVideoBasic* CQVPeriphAvtech::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video = MakeStreamOfCodec<CQVVideoDigitus, CQVVideoDigitusMPEG4, CQVVideoDigitusH264>(codec);
    return Attach(std::move(video), listIndex);
}

/*
 * Chooses the stream class that fits the codec, then hands its ownership to the device under the
 * given list index.
 */
#include "Periphs/Drivers/Brickcom/QVPeriphBrickcom.h"

#include "Periphs/Drivers/Brickcom/QVVideoBrickcom.h"

// The stream keeps its class's channel number.
CQVVideoBasic* CQVPeriphBrickcom::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video =
        MakeStreamOfCodec<CQVVideoBrickcom, CQVVideoBrickcomMPEG4, CQVVideoBrickcomH264>(codec);
    return Attach(std::move(video), listIndex);
}

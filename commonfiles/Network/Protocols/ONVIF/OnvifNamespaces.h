// The URIs that SOAP, WS-Security, WS-Discovery and ONVIF assign. They are names: nothing is ever fetched from them.
// Constants, for any thread.
#pragma once

#include <string_view>

namespace onvif
{

inline constexpr std::string_view kSoapEnvelope = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kXmlSchema = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kXmlSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

inline constexpr std::string_view kSecurityExtensions =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr std::string_view kSecurityUtility =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr std::string_view kPasswordDigest =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
inline constexpr std::string_view kBase64Binary =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

inline constexpr std::string_view kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr std::string_view kDiscovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr std::string_view kDiscoveryTarget = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
inline constexpr std::string_view kHardwareScope = "onvif://www.onvif.org/hardware/";
inline constexpr std::string_view kNameScope = "onvif://www.onvif.org/name/";

inline constexpr std::string_view kSchema = "http://www.onvif.org/ver10/schema";
inline constexpr std::string_view kNetworkService = "http://www.onvif.org/ver10/network/wsdl";
inline constexpr std::string_view kDeviceService = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr std::string_view kDeviceIOService = "http://www.onvif.org/ver10/deviceIO/wsdl";
inline constexpr std::string_view kMediaService = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr std::string_view kPTZService = "http://www.onvif.org/ver20/ptz/wsdl";

struct TSpaces
{
    std::string_view panTilt;
    std::string_view zoom;
};

inline constexpr TSpaces kPositionSpaces{"http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace",
                                         "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace"};
inline constexpr TSpaces kTranslationSpaces{"http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationGenericSpace",
                                            "http://www.onvif.org/ver10/tptz/ZoomSpaces/TranslationGenericSpace"};
inline constexpr TSpaces kVelocitySpaces{"http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace",
                                         "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace"};
inline constexpr TSpaces kSpeedSpaces{"http://www.onvif.org/ver10/tptz/PanTiltSpaces/GenericSpeedSpace",
                                      "http://www.onvif.org/ver10/tptz/ZoomSpaces/ZoomGenericSpeedSpace"};

} // namespace onvif

/*
 * Builds and reads the port, address and login fields, and opens a device's web page. Addresses
 * travel as 32-bit numbers with the first part in the top byte; ParseDottedAddress and
 * FormatDottedAddress convert between these and text. A validator lets a half-typed address stand
 * in its field, so ReadAddressField checks the text again.
 */
#include "Pages/Devices/DeviceFields.h"

#include "Network/QVSocket.h"
#include "Pages/PortValidator.h"
#include "Pages/QVDialProgess.h"
#include "Toolkit/Prompts.h"

#include <QRegularExpression>
#include <QValidator>

namespace
{

constexpr uint32_t kWebProbeMs = 1000;

// Only tests that a connection to the HTTP port opens within kWebProbeMs; no request is made.
bool HasWebServer(uint32_t address)
{
    CQVSocket socket;
    return socket.Create() && socket.Connect(CQVHTTPClient::kHttpPort, FormatDottedAddress(address), kWebProbeMs);
}

// Each part is a decimal number up to 255 (leading zeros count for nothing), the first one within its range.
class AddressValidator final : public QValidator
{
public:
    AddressValidator(TFirstByteRange firstByte, QObject* parent) : QValidator(parent), m_firstByte(firstByte) {}

    State validate(QString& input, int& /*position*/) const override
    {
        // Matches any beginning of an address, even with empty parts, as in "10..5". Unlike $, \z
        // also refuses a trailing line break.
        static const QRegularExpression partial(ToQString(R"(^\d{0,3}(\.\d{0,3}){0,3}\z)"));
        if (!partial.match(input).hasMatch())
            return Invalid;
        const QStringList parts = input.split(QChar(u'.'));
        for (const QString& part : parts)
        {
            if (part.toUInt() > UINT8_MAX)
                return Invalid;
        }
        // Too high is final, since more digits cannot lower the number: for a host, 224 is refused
        // at once. Too low only counts as unfinished, below.
        if (!parts.front().isEmpty() && parts.front().toUInt() > m_firstByte.highest)
            return Invalid;
        return ParseDottedAddress(FromQString(input)) && parts.front().toUInt() >= m_firstByte.lowest ? Acceptable : Intermediate;
    }

    bool IsWithinRange(uint32_t address) const
    {
        const uint32_t first = address >> 24;
        return first >= m_firstByte.lowest && first <= m_firstByte.highest;
    }

private:
    TFirstByteRange m_firstByte;
};

} // namespace

CQVEdit* AddPortField(Form& form, Form::Text name, TAction onEdited)
{
    CQVEdit* field = form.AddNumber(name, "Port :", {}, std::move(onEdited));
    field->setValidator(MakeChild<PortValidator>(field));
    return field;
}

uint16_t ReadPortField(const CQVEdit& field)
{
    // An empty or unreadable text gives 0.
    return field.text().toUShort();
}

std::optional<uint32_t> ParseDottedAddress(std::string_view text)
{
    static const QRegularExpression pattern(ToQString(R"(^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})\z)"));
    const QRegularExpressionMatch match = pattern.match(ToQString(text));
    if (!match.hasMatch())
        return {};
    uint32_t address = 0;
    for (int field = 1; field <= 4; ++field)
    {
        // Read as decimal, so "010" is ten and not octal eight.
        const uint32_t number = match.captured(field).toUInt();
        if (number > UINT8_MAX)
            return {};
        address = address << 8 | number;
    }
    return address;
}

std::string FormatDottedAddress(uint32_t address)
{
    // The shift binds tighter than the mask, so each part is moved down first and then cut to
    // eight bits.
    const auto field = [address](int shift) { return std::to_string(address >> shift & UINT8_MAX); };
    return field(24) + '.' + field(16) + '.' + field(8) + '.' + field(0);
}

CQVEdit* AddAddressField(Form& form, Form::Text name, Form::Text label, TFirstByteRange firstByte)
{
    CQVEdit* field = form.AddEdit(name, label);
    field->setValidator(MakeChild<AddressValidator>(firstByte, field));
    return field;
}

uint32_t ReadAddressField(const CQVEdit& field)
{
    const std::optional<uint32_t> address = ParseDottedAddress(field.GetText());
    const auto* validator = dynamic_cast<const AddressValidator*>(field.validator());
    return address && (!validator || validator->IsWithinRange(*address)) ? *address : 0;
}

void LoginFields::AddTo(Form& form)
{
    m_useDefaults =
        form.AddCheck("defaultLogin", "Utiliser l'authentification par défaut", [this] { OnDefaultAuthentication(); });
    m_user = form.AddEdit("user", "Utilisateur :");
    m_password = form.AddPassword("password", "Mot de passe :");
    // Ticked only once both edits exist, because OnDefaultAuthentication disables and empties
    // them.
    m_useDefaults->setChecked(true);
    OnDefaultAuthentication();
}

void LoginFields::Write(const std::string& user, const std::string& password)
{
    m_useDefaults->setChecked(false);
    OnDefaultAuthentication();
    m_user->SetText(user);
    m_password->SetText(password);
}

void LoginFields::OnDefaultAuthentication()
{
    EnableLoginFields(m_user, m_password, !m_useDefaults->isChecked());
}

void EnableLoginFields(CQVEdit* user, CQVEdit* password, bool enabled)
{
    for (CQVEdit* field : {user, password})
    {
        EnableField(field, enabled);
        // Enabling again does not bring the texts back: ticking and unticking the default login
        // loses what was typed.
        if (!enabled)
            field->SetText({});
    }
}

// The texts came from the network, so nothing but a plain address reaches the browser.
void OpenDeviceHomePage(QWidget* parent, const CQVPeriphInstaller::TPeriph& record)
{
    std::optional<uint32_t> host = ParseDottedAddress(record.IPAddress);
    if (const auto linkLocal = ParseDottedAddress(record.LinkLocalAddress))
    {
        CQVDialProgess(parent, "Recherche des périphériques", "Recherche des périphériques sur le réseau...").Run([&] {
            // The link-local address wins only if it answers while the usual one is unreadable or
            // silent. If neither answers, a readable usual address is still opened.
            if (!(host && HasWebServer(*host)) && HasWebServer(*linkLocal))
                host = linkLocal;
        });
    }
    if (host)
        OpenWebAddress("http://" + FormatDottedAddress(*host)); // not translated
}

#include "support/Places.h"

#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace test
{
namespace
{

// tests/e2e/harness.py draws from the same range, with the same reservations.
constexpr int kFirstPort = 21000;
constexpr int kLastPort = 28999;

// The reservation is an abstract socket name, which the kernel releases when the process ends.
bool Reserve(int port)
{
    const std::string name = "tovu-test-port-" + std::to_string(port);
    sockaddr_un address{.sun_family = AF_UNIX};
    name.copy(address.sun_path + 1, name.size());
    const int reservation = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(reservation, reinterpret_cast<sockaddr*>(&address), offsetof(sockaddr_un, sun_path) + 1 + name.size()) == 0)
        return true;
    close(reservation);
    return false;
}

bool CanBind(int port, int type)
{
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port))};
    const int probe = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return bound;
}

} // namespace

TempDir::TempDir() : m_path((std::filesystem::temp_directory_path() / "tovu-test-XXXXXX").string()), m_owner(getpid())
{
    if (!mkdtemp(m_path.data()))
        throw std::runtime_error("cannot create " + m_path);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (m_owner == getpid())
        std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::MakeDirectory(std::string_view name) const
{
    const std::string path = Path(name);
    std::filesystem::create_directories(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

std::string SourcePath(std::string_view relative)
{
    return TOVU_SOURCE_DIR "/" + std::string(relative);
}

std::string ProgramPath(std::string_view name)
{
    return TOVU_BIN_DIR "/" + std::string(name);
}

std::string ReadFile(const std::string& path)
{
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return std::move(bytes).str();
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary);
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush())
        throw std::runtime_error("cannot write " + path);
}

uint16_t FreePort(int count)
{
    std::random_device random;
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const int first = std::uniform_int_distribution(kFirstPort, kLastPort - count)(random) & ~1;
        int port = first;
        while (port < first + count && Reserve(port) && CanBind(port, SOCK_STREAM) && CanBind(port, SOCK_DGRAM))
            ++port;
        if (port == first + count)
            return static_cast<uint16_t>(first);
    }
    throw std::runtime_error("no free port");
}

} // namespace test

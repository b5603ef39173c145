#include "support/Places.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test
{
namespace
{

// Ports are drawn from the range between this port and the system's ephemeral ports, so that no outgoing connection takes one
// between the draw and its use; tests/e2e/harness.py follows the same rule, with the same reservations. The range is shared by
// the tests of every program on the machine: when it is crowded, the system gives a port of its own.
constexpr int kFirstPort = 21000;
constexpr int kDrawsInRange = 200;
constexpr int kDrawsOfTheSystem = 200;
constexpr auto kCrowdedPause = std::chrono::milliseconds(50);
constexpr auto kPatience = std::chrono::seconds(60);

// A reservation is an abstract socket name, which the kernel releases when the process ends.
class Reservation
{
public:
    explicit Reservation(int port) : m_socket(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const std::string name = "tovu-test-port-" + std::to_string(port);
        sockaddr_un address{.sun_family = AF_UNIX};
        name.copy(address.sun_path + 1, name.size());
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0)
            Release();
    }
    ~Reservation() { Release(); }
    Reservation(Reservation&& other) noexcept : m_socket(std::exchange(other.m_socket, -1)) {}
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    bool IsHeld() const { return m_socket >= 0; }
    void Keep() { m_socket = -1; } // until the process ends

private:
    void Release()
    {
        if (m_socket >= 0)
            close(std::exchange(m_socket, -1));
    }

    int m_socket;
};

// Without SO_REUSEADDR, as some peers bind (socat, a plain Python socket): a port that connections of an earlier listener still
// hold in TIME_WAIT is not free for them.
bool CanBind(int port, int type)
{
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port))};
    const int probe = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return bound;
}

// All of them or none: a run that fails lets go of the reservations that it made on the way.
bool TakeRun(int first, int count)
{
    if (first <= 0 || first + count - 1 > UINT16_MAX)
        return false;
    std::vector<Reservation> run;
    for (int port = first; port < first + count; ++port)
    {
        if (!run.emplace_back(port).IsHeld() || !CanBind(port, SOCK_STREAM) || !CanBind(port, SOCK_DGRAM))
            return false;
    }
    for (Reservation& reservation : run)
        reservation.Keep();
    return true;
}

int FirstEphemeralPort()
{
    int first = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first;
    return first;
}

int PortOfTheSystem()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET};
    socklen_t size = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

} // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent)
    : m_path((std::filesystem::path(parent) / "tovu-test-XXXXXX").string()), m_owner(getpid())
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
    const int last = FirstEphemeralPort() - count;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    do
    {
        for (int draw = 0; draw < kDrawsInRange && last > kFirstPort; ++draw)
        {
            if (const int first = std::uniform_int_distribution(kFirstPort, last)(random) & ~1; TakeRun(first, count))
                return static_cast<uint16_t>(first);
        }
        for (int draw = 0; draw < kDrawsOfTheSystem; ++draw)
        {
            if (const int first = PortOfTheSystem() & ~1; TakeRun(first, count))
                return static_cast<uint16_t>(first);
        }
        std::this_thread::sleep_for(kCrowdedPause);
    } while (std::chrono::steady_clock::now() < deadline);
    throw std::runtime_error("no free port for a minute");
}

} // namespace test

// The simulated adapter's hostile modes, through its TCP port: each answers as the broken
// adapter it stands for, so that the program's tests can rely on them.

#include <chrono>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/adapter_process.h"

namespace {
using Clock = std::chrono::steady_clock;

/// A TCP client of the adapter that notes when each byte came.
class Client {
public:
    explicit Client(const AdapterProcess& adapter)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(std::stoi(adapter.TcpPort())));
        connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { close(fd); }
    void Send(const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    /// What comes within `ms`, up to `limit` bytes; the time from the call to the first byte
    /// and the longest gap between reads in `first_ms` and `gap_ms`.
    std::string Receive(int ms, size_t limit = 1 << 20, double* first_ms = nullptr,
                        double* gap_ms = nullptr)
    {
        std::string got;
        const auto start = Clock::now();
        auto last = start;
        const auto end = start + std::chrono::milliseconds(ms);
        while (got.size() < limit && Clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            const auto now = Clock::now();
            if (got.empty() && first_ms)
                *first_ms = std::chrono::duration<double, std::milli>(now - start).count();
            else if (gap_ms)
                *gap_ms = std::max(*gap_ms, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    bool connected = false;

private:
    int fd = -1;
};

const std::string version = "Prologix GPIB-USB Controller version 6.101";
} // namespace

TEST(HostileAdapter, EachModeAnswersAsTheBrokenAdapterItStandsFor)
{
    {
        AdapterProcess sound;
        ASSERT_TRUE(sound.Running());
        Client host(sound);
        ASSERT_TRUE(host.connected);
        host.Send("++ver\n");
        EXPECT_EQ(host.Receive(500), version + "\r\n");
    }
    {
        // Mute: nothing, ever.
        AdapterProcess adapter({"--hostile", "mute"});
        Client host(adapter);
        host.Send("++ver\n++addr 5\n*IDN?\n++read eoi\n");
        EXPECT_EQ(host.Receive(700), "");
    }
    {
        // Late: the whole answer, but only after the delay.
        AdapterProcess adapter({"--hostile", "late", "--delay-ms", "400"});
        Client host(adapter);
        double first = -1;
        host.Send("++ver\n");
        EXPECT_EQ(host.Receive(1500, version.size() + 2, &first), version + "\r\n");
        EXPECT_GE(first, 350);
    }
    {
        // Byte by byte: the answer a byte at a time, the delay between bytes.
        AdapterProcess adapter({"--hostile", "byte-by-byte", "--delay-ms", "30"});
        Client host(adapter);
        double first = -1, gap = 0;
        host.Send("++ver\n");
        EXPECT_EQ(host.Receive(5000, version.size() + 2, &first, &gap), version + "\r\n");
        EXPECT_GE(gap, 20);
    }
    {
        // Cut: the first half of the answer and no line end.
        AdapterProcess adapter({"--hostile", "cut"});
        Client host(adapter);
        host.Send("++ver\n");
        EXPECT_EQ(host.Receive(500), version.substr(0, (version.size() + 2) / 2));
    }
    for (const char* mode : {"flood", "flood-version"}) {
        // Floods: far more than any answer, never a line end.
        AdapterProcess adapter({"--hostile", mode});
        Client host(adapter);
        host.Send("++ver\n");
        const std::string got = host.Receive(3000, 1 << 20);
        EXPECT_GE(got.size(), size_t(1) << 20) << mode;
        EXPECT_EQ(got.find_first_of("\r\n"), std::string::npos) << mode;
    }
    {
        // Flood on the version only: other commands are answered soundly first.
        AdapterProcess adapter({"--hostile", "flood-version"});
        Client host(adapter);
        host.Send("++addr 5\n*IDN?\n++read eoi\n");
        EXPECT_NE(host.Receive(500).find("\n"), std::string::npos);
    }
    {
        // Endless: the instrument's answer repeats, without a line end.
        AdapterProcess adapter({"--hostile", "endless"});
        Client host(adapter);
        host.Send("++ver\n");
        EXPECT_EQ(host.Receive(500), version + "\r\n");
        // The adapter's own answers stay sound: only the instrument's answer never ends.
        host.Send("++spoll 5\n");
        const std::string poll = host.Receive(500);
        ASSERT_FALSE(poll.empty());
        EXPECT_EQ(poll.back(), '\n');
        host.Send("++addr 5\n*IDN?\n++read eoi\n");
        const std::string got = host.Receive(3000, 1 << 18);
        EXPECT_GE(got.size(), size_t(1) << 18);
        EXPECT_EQ(got.find_first_of("\r\n"), std::string::npos);
    }
    {
        // Reset: the third line brings the banner, and the address set before is gone.
        AdapterProcess adapter({"--hostile", "reset"});
        Client host(adapter);
        host.Send("++addr 7\n");
        host.Send("++addr\n");
        EXPECT_EQ(host.Receive(500), "7\r\n");
        host.Send("++ver\n");
        EXPECT_EQ(host.Receive(500), version + "\r\n");
        host.Send("++addr\n");
        EXPECT_EQ(host.Receive(500), "10\r\n");
    }
}

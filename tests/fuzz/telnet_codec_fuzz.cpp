// Fuzz target: the Telnet codec on whatever a server sends, split anywhere.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says where the stream is cut in two reads.
    const size_t cut = size > 1 ? data[0] % size : 0;
    std::vector<char> bytes(data + 1, data + size);
    TelnetCodec codec;
    std::string replies = codec.Start();
    const size_t first = std::min(cut, bytes.size());
    size_t kept = codec.Decode(bytes.data(), first, replies);
    if (kept > first)
        std::abort();
    const size_t rest = bytes.size() - first;
    size_t more = codec.Decode(bytes.data() + first, rest, replies);
    if (more > rest)
        std::abort();
    // Commands sent whatever was agreed, and data encoded, never fail.
    std::string out;
    codec.SetBaudrate(115200, out);
    codec.SetParity(data[0] % 5, out);
    codec.SetControl(telnet::CONTROL_DTR_ON, out);
    codec.Encode(bytes.data(), bytes.size(), out);
    codec.TakeLineErrors();
    // Data sent through an encoder comes out of a decoder that agreed binary mode unchanged.
    TelnetCodec sender, receiver;
    std::string ignored = sender.Start();
    receiver.Start();
    std::string wire;
    const std::string agree = {char(telnet::IAC), char(telnet::WILL), char(telnet::OPT_BINARY),
                               char(telnet::IAC), char(telnet::DO), char(telnet::OPT_BINARY)};
    std::string tmp = agree;
    receiver.Decode(&tmp[0], tmp.size(), ignored);
    tmp = agree;
    sender.Decode(&tmp[0], tmp.size(), ignored);
    if (sender.BinaryOut() && receiver.BinaryIn()) {
        sender.Encode(bytes.data(), bytes.size(), wire);
        const size_t n = receiver.Decode(&wire[0], wire.size(), ignored);
        if (std::string(wire.data(), n) != std::string(bytes.begin(), bytes.end()))
            std::abort();
    }
    return 0;
}

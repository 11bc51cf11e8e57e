// Pads a shared library to a given size with bytes that deflate to about 45 %,
// as real machine code does, so the full-size payload costs what the product's
// does to unpack. Usage: pad <input> <output> <size in bytes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    std::ifstream in (argv[1], std::ios::binary);
    std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto target = std::strtoull (argv[3], nullptr, 10);

    if (! in || bytes.size() > target)
        return 1;

    // Runs of fresh pseudo-random bytes alternate with copies of earlier
    // padding: deflate pays in full for the first and almost nothing for the second.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };

    const auto paddingStart = bytes.size();
    bytes.reserve (target);

    while (bytes.size() < target)
    {
        for (int i = 0; i < 25 && bytes.size() < target; ++i)
            bytes.push_back ((unsigned char) next());

        const auto available = bytes.size() - paddingStart;
        const auto distance = 1 + next() % (available < 30000 ? available : 30000);

        for (int i = 0; i < 39 && bytes.size() < target; ++i)
            bytes.push_back (bytes[bytes.size() - distance]);
    }

    std::ofstream out (argv[2], std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return out.good() ? 0 : 1;
}

// Pads a shared library to a given size with real machine code: the bytes of the
// system's own shared libraries, in name order, cycled. The full-size payload then
// costs what the product's does to unpack, and deflates and inflates as real
// plug-ins do. Usage: pad <input> <output> <size in bytes> <library folder>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 5)
        return 2;

    std::ifstream in (argv[1], std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto target = std::strtoull (argv[3], nullptr, 10);

    if (! in || bytes.size() > target)
        return 1;

    std::vector<std::filesystem::path> libraries;

    for (const auto& entry : std::filesystem::directory_iterator (argv[4]))
        if (entry.is_regular_file() && ! entry.is_symlink() && entry.path().filename().string().find (".so") != std::string::npos)
            libraries.push_back (entry.path());

    std::sort (libraries.begin(), libraries.end());

    if (libraries.empty())
        return 1;

    bytes.reserve (target);

    for (size_t i = 0; bytes.size() < target; i = (i + 1) % libraries.size())
    {
        std::ifstream library (libraries[i], std::ios::binary);
        const std::vector<char> code ((std::istreambuf_iterator<char> (library)), std::istreambuf_iterator<char>());
        bytes.insert (bytes.end(), code.begin(), code.begin() + (std::ptrdiff_t) std::min<size_t> (code.size(), target - bytes.size()));
    }

    std::ofstream out (argv[2], std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    return out.good() ? 0 : 1;
}

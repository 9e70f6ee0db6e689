// Writes the fuzzers' binary seeds from their text form: each line of the input is a file name
// and its bytes in hex; lines starting with '#' are comments. Keeps the repository text only.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unhex SEEDS.hex OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "unhex: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string line;
    int written = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, hex;
        fields >> name >> hex;
        if (name.empty() || name.find('/') != std::string::npos || hex.size() % 2 != 0) {
            std::fprintf(stderr, "unhex: bad line for \"%s\"\n", name.c_str());
            return 1;
        }
        std::string bytes;
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = hexValue(hex[i]);
            const int lo = hexValue(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                std::fprintf(stderr, "unhex: bad hex digit in \"%s\"\n", name.c_str());
                return 1;
            }
            bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
        std::ofstream out(std::string(argv[2]) + "/" + name, std::ios::binary);
        out << bytes;
        if (!out) {
            std::fprintf(stderr, "unhex: cannot write %s\n", name.c_str());
            return 1;
        }
        ++written;
    }
    return written > 0 ? 0 : 1;
}

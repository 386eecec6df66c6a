// Runs every file of the fuzz corpus once through the fuzz entry point, so
// that an ordinary build checks the corpus: a crash or a trap fails the test.
//     zrptpipc_corpus_replay <folder>...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "zrptpipc/fuzz/fuzz_receive.h"

int main(int argc, char** argv) {
    std::size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            zrptpipc::fuzz::receive_any(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++files;
        }
    }
    std::printf("%zu corpus files replayed\n", files);
    return files != 0 ? 0 : 1;
}

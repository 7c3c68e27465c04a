// bgl-writer: a BGL scenery file from its JSON description (the format is
// told in bglwriter.h).
//
//   bgl-writer <description.json> <file.bgl>
//   bgl-writer --pieces <description.json>    lists the pieces laid out
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "bglwriter.h"

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::string(argv[1]) == "--pieces") {
            std::ifstream in(argv[2], std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            if (!in)
                throw twk::bglwriter::DescriptionError(std::string("cannot read ") + argv[2]);
            for (const auto& piece : twk::bglwriter::buildFromText(text.str()).pieces)
                std::printf("%8zu %8zu  %s\n", piece.offset, piece.size, piece.what.c_str());
            return 0;
        }
        if (argc != 3) {
            std::fprintf(stderr, "usage: bgl-writer <description.json> <file.bgl>\n"
                                 "       bgl-writer --pieces <description.json>\n");
            return 2;
        }
        twk::bglwriter::writeFile(argv[1], argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bgl-writer: %s\n", e.what());
        return 1;
    }
}

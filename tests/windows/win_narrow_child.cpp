// A console program with a narrow main, as edge is: the system hands it its arguments in the ANSI
// code page. It prints the file its first argument names, or "cannot open" and that argument.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2)
        return 1;
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::printf("cannot open %s\n", argv[1]);
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        std::fwrite(buffer, 1, got, stdout);
    std::fclose(file);
    return 0;
}

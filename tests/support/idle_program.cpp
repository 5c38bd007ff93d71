// A program of the build compiled and linked with the sanitizer build's sanitizers and marked
// as the build marks its programs (src/app/program_kind.cpp): the release script's tests read
// its mark and its ELF file as the sanitizer build's program has them. It does nothing.
int main() { return 0; }

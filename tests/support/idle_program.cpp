// A program that does nothing, for the release script's tests: built with the sanitizer build's
// sanitizers and marked as the build marks its programs (src/app/program_kind.cpp), and built
// without sanitizers or a mark; the tests read their ELF files as a build's programs have them.
int main() { return 0; }

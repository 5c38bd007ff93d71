// What this program file is, after a fixed word, where scripts/sign-release reads it. The build
// names the kind (tallymere_program_kind in CMakeLists.txt): "shipped" only in a program with
// neither the test hooks nor a sanitizer in it, the one program the script signs.
#ifndef TALLYMERE_PROGRAM_KIND
#error "the build names the kind of program (tallymere_program_kind in CMakeLists.txt)"
#endif
extern const char kProgramKindMarked[];
[[gnu::used]] const char kProgramKindMarked[] = "tallymere-program:" TALLYMERE_PROGRAM_KIND;

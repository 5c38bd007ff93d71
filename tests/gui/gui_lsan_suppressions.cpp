// Leaks the sanitizer build reports inside system libraries that the desktop tests load
// (font configuration caches, the script engine's process-wide tables). They are not the
// program's own and are suppressed; a leak in the program's code still fails.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n";
}

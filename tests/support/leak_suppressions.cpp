// What Mesa, LLVM, X, D-Bus and fontconfig keep until the process ends: the leak checker of the
// sanitizer builds is told to look past them in every test program that opens a window.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libX11\nleak:libxcb\n"
           "leak:libfontconfig\nleak:libdbus\nleak:libSDL2\n";
}

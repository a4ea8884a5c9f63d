// A module that carries resources and nothing else of note.
extern "C" __attribute__((visibility("default"))) int resmoduleMarker() { return 42; }

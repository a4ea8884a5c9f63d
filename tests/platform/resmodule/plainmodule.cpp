// A module without resources of its own that depends on one with resources.
extern "C" int resmoduleMarker();
extern "C" __attribute__((visibility("default"))) int plainmoduleMarker() { return resmoduleMarker() + 1; }

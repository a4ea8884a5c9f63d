// The app installer program (installer.h).
#include "appinstaller/installer.h"

int main(int argc, char** argv) { return appinstaller::run(argc, argv); }

// sys2txt: lists hall.sys, grp.sys, room.sys and log.sys of the current
// directory as hall.txt, grp.txt, room.txt and log.txt. It takes no arguments
// and reads no environment: the names are fixed.
#include "run.h"

int main() { return sys2txt::run_conversions(); }

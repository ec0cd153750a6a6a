// The zendril program: the window layer runs WINMAIN over Zendril's resources.
#include "catalogue_windows/resources/resources.h"
#include "catalogue_windows/winmain.h"

int main(int argc, char** argv) { return RunWindowProgram(argc, argv, ZendrilResources(), WINMAIN); }

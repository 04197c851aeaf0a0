#pragma once

// Parses the command line (--api-origin, --extra-ca), creates the application and its
// window, and runs the event loop.
int runApplication(int argc, char** argv);

#pragma once

// Puts a staged update in place, parses the command line (--api-origin, --extra-ca,
// --autostart), builds the application model and its frame, loads the windows and runs
// the event loop.
int runApplication(int argc, char** argv);

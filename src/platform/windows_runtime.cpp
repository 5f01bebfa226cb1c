// Start-up settings of the MinGW-w64 C runtime for both programs.

// Unquoted wildcard arguments are expanded by the runtime before main, in
// ascending order, as Windows users expect of a console program; MinGW-w64
// leaves this off unless the program asks for it here.
extern "C" {
int _dowildcard = -1; // NOLINT: the runtime's own name
}

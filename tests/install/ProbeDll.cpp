// A DLL that a test program loads from a folder of its own.
extern "C" __declspec(dllexport) int VexaProbeAnswer() { return 42; }

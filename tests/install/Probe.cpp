// Starts only where its DLL can be found; exits 0 when the DLL answers.
extern "C" __declspec(dllimport) int VexaProbeAnswer();

int main() { return VexaProbeAnswer() == 42 ? 0 : 1; }

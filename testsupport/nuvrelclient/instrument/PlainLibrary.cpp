// A library without the tester's export, for the batch test's refusal.
extern "C" __attribute__((visibility("default"))) int NvPlainLibraryVersion() {
    return 1;
}

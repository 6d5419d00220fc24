#pragma once

// The tester the CAD system's instrument library hands the selection window's batch test. The library
// exports "GetITester" (GetITesterProc); the tester inserts a method reply into the CAD system and says
// how that went. Plain C, so that a library built apart can provide it.
extern "C" {

struct NvTesterResult {
    int status;      // 0: inserted
    int errorNumber; // 0: no error
    char errorText[1024];
};

struct NvTester {
    // Inserts the method reply (its XML, UTF-8) whose model file is methodFile (UTF-8).
    void (*InsertReply)(NvTester* self, const char* responseXml, const char* methodFile,
                        NvTesterResult* result);
    // Frees the tester; it is not used afterwards.
    void (*Release)(NvTester* self);
};

typedef NvTester* (*GetITesterProc)(void);
}

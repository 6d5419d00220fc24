#pragma once

// The contract of the outside rich-text editor plug-in, a shared library in the program's plug-in
// folder with the C export "ShowBlobEditor". Shared by the program and the test plug-in.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The in/out RTF buffer. The plug-in reads `data`/`size` and, to change the text, calls `write`
// once with the new text (the program copies it; 1 = taken, 0 = refused, e.g. over the size cap).
typedef struct BlobEditorStream {
    const char* data;
    size_t size;
    void* context;
    int (*write)(void* context, const char* data, size_t size);
} BlobEditorStream;

// parentWindow: the native id of the program's main window (0 when none); caption and helpFile are
// UTF-8; readOnly 1 when the text must not be changed. Returns 1 when the user accepted the edit.
typedef int (*ShowBlobEditorFunction)(uintptr_t parentWindow, BlobEditorStream* stream, const char* caption,
                                      const char* helpFile, int readOnly);

#ifdef __cplusplus
}
#endif

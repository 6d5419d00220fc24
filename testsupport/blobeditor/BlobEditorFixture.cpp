// A stand-in for the outside rich-text editor. What it does is told by the environment, because the
// program loads and frees the library on every call:
//   VD_BLOBEDITOR_MODE   "accept" (1, text unchanged), "refuse" (0), "rewrite" (1 with the text of
//                        VD_BLOBEDITOR_TEXT), "huge" (1 with a text over the program's cap)
//   VD_BLOBEDITOR_RECORD a file the call's arguments are written to: read-only flag, caption, help
//                        file and the given text, one per line.
#include "Client/ui/BlobEditorAbi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef FIXTURE_NO_EXPORT
extern "C" __attribute__((visibility("default"))) int ShowBlobEditor(uintptr_t parentWindow,
                                                                     BlobEditorStream* stream,
                                                                     const char* caption,
                                                                     const char* helpFile, int readOnly) {
    if (const char* record = std::getenv("VD_BLOBEDITOR_RECORD")) {
        if (FILE* f = std::fopen(record, "wb")) {
            std::fprintf(f, "%d\n%s\n%s\n", readOnly, caption ? caption : "", helpFile ? helpFile : "");
            if (stream && stream->data)
                std::fwrite(stream->data, 1, stream->size, f);
            std::fclose(f);
        }
    }
    const char* mode = std::getenv("VD_BLOBEDITOR_MODE");
    const std::string m = mode ? mode : "accept";
    if (m == "refuse")
        return 0;
    if (m == "rewrite") {
        const char* text = std::getenv("VD_BLOBEDITOR_TEXT");
        if (!text || !stream->write(stream->context, text, std::strlen(text)))
            return 0;
    } else if (m == "huge") {
        const std::string text(65u * 1024u * 1024u, 'x');
        if (stream->write(stream->context, text.data(), text.size()))
            return 1;
        return 0; // refused by the program: the user's edit cannot be handed back
    }
    return 1;
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse() {
    return 0;
}
#endif

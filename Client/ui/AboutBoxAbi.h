#pragma once

// What the program and its About plug-in agree on. Plain types only: the plug-in is a library of its
// own and may be built apart from the program.

#include <cstdint>

// The plug-in's bare file name in the program's plug-in folder, and its export.
#define VD_ABOUT_LIBRARY "Extensions.so"
#define VD_ABOUT_EXPORT "exRunAboutDlg"

// The language and code page word the program passes: language 1049 in the high word, code page 1251
// in the low word.
constexpr std::uint32_t kAboutLanguage = 0x041904E3;

// instance: the program's application object (a QCoreApplication*); owner: the window the box belongs
// to (a QWidget*, may be null); name: "ABOUTLIB"; credits: the credits text, headings begun with "%b",
// lines separated by line feeds. Texts are UTF-16 and end with a zero; they live during the call only.
extern "C" {
typedef void (*TexRunAboutDlg)(void* instance, void* owner, std::uint32_t language, const char16_t* name,
                               const char16_t* credits);
}

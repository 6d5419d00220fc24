#pragma once

#include <QGuiApplication>

// Documents and images need a GUI application; the harnesses run without a display.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

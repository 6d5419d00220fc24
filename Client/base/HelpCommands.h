#pragma once

class QAction;
class QWidget;

// Enables or disables a help command as the window's own state asks, never enabling one that
// MarkHelpCommands marked for help pages that do not ship (a window that enables its commands again
// after a busy spell).
void SetHelpCommandEnabled(QWidget* command, bool enabled);
void SetHelpCommandEnabled(QAction* command, bool enabled);

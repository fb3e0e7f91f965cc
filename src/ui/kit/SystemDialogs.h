#pragma once

// The real dialogs: QMessageBox and QFileDialog, window-modal on their parent, opened with open().

#include "ui/kit/Dialogs.h"

class SystemDialogs : public Dialogs {
public:
    void alert(QWidget *parent, const Alert &alert, AlertDone done) override;
    void openFile(QWidget *parent, const FilePanel &panel, PathDone done) override;
    void openFolder(QWidget *parent, const FilePanel &panel, PathDone done) override;
    void saveFile(QWidget *parent, const FilePanel &panel, PathDone done) override;
};

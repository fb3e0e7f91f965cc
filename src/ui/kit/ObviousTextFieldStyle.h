#pragma once

// Frames any single-line text field in an ObviousFieldChrome.

class ObviousFieldChrome;
class QLineEdit;
class QWidget;

class ObviousTextFieldStyle {
public:
    // Puts `field` into a new chrome (the chrome becomes its parent) and returns the chrome, for
    // the host to place where the field would have gone.
    static ObviousFieldChrome *apply(QLineEdit *field, QWidget *parent = nullptr);
};

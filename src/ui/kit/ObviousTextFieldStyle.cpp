/*
 * Wraps a line edit in a new ObviousFieldChrome and returns the chrome.
 */
#include "ui/kit/ObviousTextFieldStyle.h"

#include "ui/kit/ObviousFieldChrome.h"

ObviousFieldChrome *ObviousTextFieldStyle::apply(QLineEdit *field, QWidget *parent)
{
    return new ObviousFieldChrome(field, parent);
}
